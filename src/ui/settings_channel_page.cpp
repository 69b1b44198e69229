/*
 * Builds the page that edits the current channel's playback state and keeps widgets and state in
 * step. The edit handlers write straight into the PlaybackPanel that the binder's holders point to
 * and then emit a window signal carrying a Sender value. In the other direction Refresh copies the
 * panel into the widgets with their signals blocked, so showing a channel does not count as
 * editing it. The constructor makes the widgets, then connects them, lays them out and shows the
 * panel, in that order. The compact layout rearranges the same widgets.
 */
#include "ui/settings_channel_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "channels/channel.h"
#include "guide/guide_name_match.h"
#include "playback/playback_panel.h"
#include "ui/flat_slider.h"
#include "ui/settings_binder.h"
#include "ui/settings_widgets.h"
#include "ui/settings_window.h"

namespace kvelo {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Contrast, brightness, hue, saturation and gamma.
constexpr std::array<const char*, 5> kSliderNames = {"Контраст", "Яркость", "Оттенок",
                                                     "Насыщенность", "Гамма"};
// Upper ends of the slider ranges. The constructor divides by them, so no entry may be 0. This
// table, the names, the neutral values and SliderFields share one index and must keep the same
// order.
constexpr std::array<int, 5> kSliderMaxima = {200, 200, 360, 300, 1000};
constexpr std::array<int, 5> kSliderNeutral = {100, 100, 0, 100, 100};
constexpr int kCompactListWidth = 200;

// A list whose entries are filled the first time it drops down.
class LazyComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Runs at every opening of the list, so the callback itself must remember whether it has filled
  // it; FillLogos does so with logosFilled_.
  std::function<void()> beforePopup;
  void showPopup() override {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
  }
};

// Gives pointers into the panel itself, in slider order, so that loops can read and write the
// picture values by slider index.
std::array<int*, 5> SliderFields(PlaybackPanel& panel) {
  return {&panel.contrast, &panel.brightness, &panel.hue, &panel.saturation, &panel.gamma};
}

// The audio-track entry texts: "None", " 1" … " 9", then the numbers option building adds
// as the engine reports more tracks.
QString TrackEntry(int index) {
  if (index == 0) return "None";
  if (index < kInitialAudioTrackEntries) return " " + QString::number(index);
  return QString::number(index);
}

// Leaves an equal text alone, because setText moves the cursor to the end and drops the selection
// and the undo history, which would disturb a user typing while Refresh runs.
void SetText(QLineEdit* field, const std::string& text) {
  if (field->text() != Q(text)) field->setText(Q(text));
}

void SetEditText(QComboBox* list, const std::string& text) {
  if (list->currentText() != Q(text)) list->setEditText(Q(text));
}

}  // namespace

// The keyed controls have to be made before Wire registers actions on them and LayOutAll places
// them, since Control gives null for a key without a control. The panel must already be set in the
// holders, because Refresh reads it at the end.
SettingsChannelPage::SettingsChannelPage(SettingsWindow& window, QWidget* parent)
    : QWidget(parent), window_(window) {
  SettingsBinder& b = window_.binder();
  nameLabel_ = Label("Название :");
  nameField_ = new QLineEdit(this);
  nameField_->setReadOnly(true);
  addressLabel_ = Label("Адрес :");
  addressField_ = new QLineEdit(this);
  addressField_->setReadOnly(true);
  separators_[0] = new SeparatorLine(this);
  for (size_t i = 0; i < sliders_.size(); ++i) {
    sliderLabels_[i] = Label(kSliderNames[i]);
    sliders_[i] = new FlatSlider(this);
    sliders_[i]->setMaximum(kSliderMaxima[i]);
    sliders_[i]->setCaption("#");
    // The neutral value is passed as a whole percentage of the range: 100 of 200 gives 50, 100 of
    // 300 gives 33 after integer division, 100 of 1000 gives 10, and hue's 0 stays 0. Dividing
    // first would lose the fraction and yield 0.
    sliders_[i]->setNeutralOffset(kSliderNeutral[i] * 100 / kSliderMaxima[i]);
    sliders_[i]->setFixedHeight(fontMetrics().height() + 4);
    QPalette look = sliders_[i]->palette();
    look.setColor(QPalette::WindowText, look.color(QPalette::Highlight));
    sliders_[i]->setPalette(look);
  }
  b.Create("cmn-deinterlace-on", this);
  deinterlaceLabel_ = Label("Деинтерлэйс");
  deinterlace_ = new QComboBox(this);
  for (std::string_view mode : kDeinterlaceModes) deinterlace_->addItem(Q(mode));
  b.Create("cmn-ratio-on", this);
  aspectLabel_ = Label("Соотношение");
  aspect_ = new QComboBox(this);
  aspect_->setEditable(true);
  for (std::string_view ratio : kAspectRatios) aspect_->addItem(Q(ratio));
  b.Create("cmn-cropping-on", this);
  crop_ = new QCheckBox(QString::fromUtf8("Обрезка кадра"), this);
  const int digitsWidth = fontMetrics().horizontalAdvance("0000") + 10;
  for (QLineEdit** field : {&cropX_, &cropY_}) {
    *field = new QLineEdit(this);
    (*field)->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), *field));
    (*field)->setFixedWidth(digitsWidth);
  }
  cropTimes_ = Label("x");
  cropPixels_ = Label("px");
  trackLabel_ = Label("Аудио дорожка");
  track_ = new QComboBox(this);
  // An entry's position is the track index stored in the panel, so entries may only be appended,
  // never sorted or removed.
  for (int i = 0; i < kInitialAudioTrackEntries; ++i) track_->addItem(TrackEntry(i));
  mono_ = new QCheckBox(QString::fromUtf8("Моно звук"), this);
  reset_ = new QPushButton(QString::fromUtf8("Сброс"), this);
  apply_ = new QPushButton(QString::fromUtf8("Применить"), this);
  apply_->setDefault(true);
  separators_[1] = new SeparatorLine(this);
  logoLabel_ = Label("Логотип канала");
  auto* logo = new LazyComboBox(this);
  logo->beforePopup = [this] { FillLogos(); };
  logo_ = logo;
  logo_->setEditable(true);
  // Pressing Enter in the field must not add the typed text as an entry, since ProposeNames takes
  // the entries as the known names. The guide list is set up the same way.
  logo_->setInsertPolicy(QComboBox::NoInsert);
  guideLabel_ = Label("Файл телепрограммы");
  guide_ = new QComboBox(this);
  guide_->setEditable(true);
  guide_->setInsertPolicy(QComboBox::NoInsert);
  for (QComboBox* list : {logo_, guide_}) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(8);
  }
  search_ = new QPushButton(QString::fromUtf8("Поиск"), this);
  shiftLabel_ = Label("Поправка времени");
  shift_ = new ShiftSpin(this);
  shiftUnit_ = Label("часов");
  // This control is in neither layout and is hidden from the start, but it exists as the key's
  // control, so a change made through it still reaches the action that Wire registers.
  b.Create("zoom", this)->hide();
  cropTimer_.setSingleShot(true);
  cropTimer_.setInterval(300);
  Wire();
  LayOutAll();
  Refresh();
}

PlaybackPanel& SettingsChannelPage::Panel() const { return *window_.binder().holders().playback; }

QLabel* SettingsChannelPage::Label(const char* text) {
  return new QLabel(QString::fromUtf8(text), this);
}

void SettingsChannelPage::Wire() {
  // Both references lead to the window and its binder, not to local objects, so lambdas that
  // capture w by reference stay valid after Wire returns. The slider index is captured by value
  // because the loop variable is gone by then.
  SettingsWindow& w = window_;
  SettingsBinder& b = w.binder();
  for (size_t i = 0; i < sliders_.size(); ++i) {
    connect(sliders_[i], &FlatSlider::clicked, this, [this, &w, i](int position) {
      *SliderFields(Panel())[i] = position;
      emit w.applySettings(Sender::kNone);
    });
    connect(sliders_[i], &FlatSlider::middleClicked, this, [this, &w, i] {
      sliders_[i]->setPosition(kSliderNeutral[i]);
      *SliderFields(Panel())[i] = kSliderNeutral[i];
      emit w.applySettings(Sender::kNone);
    });
  }
  connect(deinterlace_, &QComboBox::activated, this, [this, &w](int index) {
    Panel().deinterlace = index;
    emit w.applySettingsNow(Sender::kDeinterlaceList);
  });
  // A chosen entry opens the stream anew; typed text is applied as it is typed.
  connect(aspect_, &QComboBox::activated, this, [this, &w](int) {
    Panel().aspect = aspect_->currentText().toStdString();
    emit w.applySettingsNow(Sender::kAspectControl);
  });
  // textEdited is silent when code sets the text. Each keystroke applies the text at once and
  // starts the 300 ms anew: edits at 0 and 200 ms give two immediate applies and one more at 500
  // ms.
  connect(aspect_->lineEdit(), &QLineEdit::textEdited, this, [this, &w](const QString& text) {
    Panel().aspect = text.toStdString();
    emit w.applySettings(Sender::kAspectControl);
    cropTimer_.start();
  });
  // toggled also fires for changes made by code, which is why Refresh blocks the box and sets the
  // enabled state of the two fields itself.
  connect(crop_, &QCheckBox::toggled, this, [this, &w](bool on) {
    Panel().crop = on;
    cropX_->setEnabled(on);
    cropY_->setEnabled(on);
    emit w.applySettings(Sender::kCropCheckbox);
  });
  connect(cropX_, &QLineEdit::textEdited, this, [this, &w](const QString& text) {
    Panel().cropX = text.toStdString();
    emit w.applySettings(Sender::kNone);
    cropTimer_.start();
  });
  connect(cropY_, &QLineEdit::textEdited, this, [this, &w](const QString& text) {
    Panel().cropY = text.toStdString();
    emit w.applySettings(Sender::kNone);
    cropTimer_.start();
  });
  connect(&cropTimer_, &QTimer::timeout, this,
          [&w] { emit w.applySettings(Sender::kCropCheckbox); });
  connect(track_, &QComboBox::activated, this, [this, &w](int index) {
    Panel().audioTrackIndex = index;
    emit w.applySettings(Sender::kAudioTrackList);
  });
  connect(mono_, &QCheckBox::toggled, this, [this, &w](bool on) {
    Panel().mono = on;
    emit w.applySettings(Sender::kMonoCheckbox);
  });
  connect(reset_, &QPushButton::clicked, this, [this, &w] {
    // All slider values are in the panel before the one signal goes out, so the options are
    // applied once and not per slider. Crop, aspect and audio keep their values.
    SetSliders(kSliderNeutral);
    emit w.applySettings(Sender::kNone);
  });
  connect(apply_, &QPushButton::clicked, this, [&w] { emit w.applySettingsNow(Sender::kNone); });
  connect(logo_, &QComboBox::currentTextChanged, this, [this, &w](const QString& text) {
    // currentTextChanged also reports changes made by code, so a text equal to the panel's ends
    // here without another apply.
    if (Panel().logo == text.toStdString()) return;
    Panel().logo = text.toStdString();
    emit w.applySettings(Sender::kNone);
  });
  connect(guide_, &QComboBox::currentTextChanged, this, [this, &w](const QString& text) {
    if (Panel().guideId == text.toStdString()) return;
    Panel().guideId = text.toStdString();
    emit w.applySettings(Sender::kGuideId);
  });
  connect(search_, &QPushButton::clicked, this, [&w] { w.ProposeGuideName(); });
  connect(shift_, &QSpinBox::valueChanged, this, [this, &w](int hours) {
    Panel().guideShift = hours;
    emit w.applySettings(Sender::kGuideShift);
  });
  b.OnChange("cmn-deinterlace-on",
             [&w] { emit w.commonSettingChanged(CommonSetting::kDeinterlace); });
  b.OnChange("cmn-ratio-on", [&w] { emit w.commonSettingChanged(CommonSetting::kAspect); });
  b.OnChange("cmn-cropping-on", [&w] { emit w.commonSettingChanged(CommonSetting::kCropping); });
  b.OnChange("zoom", [&w] { emit w.videoLayoutChanged(); });
}

void SettingsChannelPage::LayOutAll() {
  SettingsBinder& b = window_.binder();
  auto* page = new QVBoxLayout(this);
  page->setSpacing(4);
  auto* top = new QGridLayout;
  top->setVerticalSpacing(2);
  top->addWidget(nameLabel_, 0, 0);
  top->addWidget(nameField_, 0, 1);
  top->addWidget(addressLabel_, 1, 0);
  top->addWidget(addressField_, 1, 1);
  page->addLayout(top);
  page->addWidget(separators_[0]);

  // Left: the picture sliders; right: deinterlacing, aspect, crop, audio.
  auto* columns = new QHBoxLayout;
  columns->setSpacing(12);
  auto* picture = new QVBoxLayout;
  picture->setSpacing(1);
  for (size_t i = 0; i < sliders_.size(); ++i) {
    picture->addWidget(sliderLabels_[i]);
    picture->addWidget(sliders_[i]);
    picture->addSpacing(2);
  }
  picture->addStretch(1);
  columns->addLayout(picture, 1);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(3);
  grid->setHorizontalSpacing(4);
  grid->addWidget(deinterlaceLabel_, 0, 1);
  grid->addWidget(b.Control("cmn-deinterlace-on"), 1, 0);
  grid->addWidget(deinterlace_, 1, 1);
  grid->addWidget(aspectLabel_, 2, 1);
  grid->addWidget(b.Control("cmn-ratio-on"), 3, 0);
  grid->addWidget(aspect_, 3, 1);
  auto* crop = new QHBoxLayout;
  crop->setSpacing(3);
  crop->addWidget(crop_);
  crop->addWidget(cropX_);
  crop->addWidget(cropTimes_);
  crop->addWidget(cropY_);
  crop->addWidget(cropPixels_);
  crop->addStretch(1);
  grid->addWidget(b.Control("cmn-cropping-on"), 4, 0);
  grid->addLayout(crop, 4, 1);
  auto* track = new QHBoxLayout;
  track->addWidget(trackLabel_);
  track->addWidget(track_, 1);
  grid->addLayout(track, 5, 1);
  grid->addWidget(mono_, 6, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(reset_);
  buttons->addWidget(apply_);
  grid->addLayout(buttons, 7, 1);
  grid->setRowStretch(8, 1);
  columns->addLayout(grid, 1);
  page->addLayout(columns);
  page->addWidget(separators_[1]);

  auto* names = new QGridLayout;
  names->setVerticalSpacing(2);
  names->addWidget(logoLabel_, 0, 0);
  names->addWidget(logo_, 1, 0);
  names->addWidget(guideLabel_, 0, 1);
  auto* guide = new QHBoxLayout;
  guide->addWidget(guide_, 1);
  guide->addWidget(search_);
  names->addLayout(guide, 1, 1);
  names->setColumnStretch(0, 1);
  names->setColumnStretch(1, 1);
  page->addLayout(names);
  auto* shift = new QHBoxLayout;
  shift->addWidget(shiftLabel_);
  shift->addWidget(shift_);
  shift->addWidget(shiftUnit_);
  shift->addStretch(1);
  page->addLayout(shift);
  page->addStretch(1);
}

void SettingsChannelPage::ApplyCompactLayout() {
  compact_ = true;
  SettingsBinder& b = window_.binder();
  // A widget accepts a new layout only when it has none. Deleting the old one removes its nested
  // layouts but not the widgets, which belong to the page.
  delete layout();
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
  nameLabel_->setText(nameLabel_->text().replace(':', ' '));
  auto* page = new QVBoxLayout(this);
  page->setSpacing(4);
  page->addWidget(nameLabel_);
  page->addWidget(nameField_);
  page->addSpacing(6);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(3);
  grid->setHorizontalSpacing(5);
  grid->addWidget(trackLabel_, 0, 0);
  grid->addWidget(track_, 1, 0);
  grid->addWidget(deinterlaceLabel_, 2, 0);
  grid->addWidget(deinterlace_, 3, 0);
  grid->addWidget(b.Control("cmn-deinterlace-on"), 3, 1);
  grid->addWidget(aspectLabel_, 4, 0);
  grid->addWidget(aspect_, 5, 0);
  grid->addWidget(b.Control("cmn-ratio-on"), 5, 1);
  grid->setColumnStretch(2, 1);
  page->addLayout(grid);
  page->addStretch(1);
  for (QComboBox* list : {track_, deinterlace_, aspect_}) list->setFixedWidth(kCompactListWidth);
  // Every direct child was hidden explicitly above, so each widget of the compact page needs its
  // own show. The two keyed boxes are missing here because UpdateVisibility decides on them.
  const std::initializer_list<QWidget*> shown = {
      nameLabel_,        nameField_,   trackLabel_,  track_,
      deinterlaceLabel_, deinterlace_, aspectLabel_, aspect_};
  for (QWidget* widget : shown) widget->show();
  UpdateVisibility();
}

// Generations up to 11 offer the mono box; from 12 on it is disabled and hidden. In the compact
// layout it stays hidden for every generation.
void SettingsChannelPage::EngineReady(int generation) {
  monoOffered_ = generation <= 11;
  mono_->setEnabled(monoOffered_);
  mono_->setVisible(monoOffered_ && !compact_);
}

void SettingsChannelPage::SetSliders(const std::array<int, 5>& values) {
  const std::array<int*, 5> fields = SliderFields(Panel());
  for (size_t i = 0; i < sliders_.size(); ++i) {
    *fields[i] = values[i];
    sliders_[i]->setPosition(values[i]);
  }
}

void SettingsChannelPage::Refresh() {
  PlaybackPanel& panel = Panel();
  // The blockers last until the method returns. Without them, setting a check state, a text or the
  // shift could run the handlers of Wire, which write to the panel and apply the settings again.
  const std::initializer_list<QObject*> quiet = {deinterlace_, aspect_, crop_, cropX_, cropY_,
                                                 track_,       mono_,   logo_, guide_, shift_};
  std::vector<std::unique_ptr<QSignalBlocker>> blockers;
  for (QObject* object : quiet) blockers.push_back(std::make_unique<QSignalBlocker>(object));
  SetText(nameField_, panel.channelName);
  SetText(addressField_, panel.address);
  const std::array<int*, 5> fields = SliderFields(panel);
  for (size_t i = 0; i < sliders_.size(); ++i) sliders_[i]->setPosition(*fields[i]);
  deinterlace_->setCurrentIndex(
      std::clamp(panel.deinterlace, 0, static_cast<int>(kDeinterlaceModes.size()) - 1));
  SetEditText(aspect_, panel.aspect);
  crop_->setChecked(panel.crop);
  cropX_->setEnabled(panel.crop);
  cropY_->setEnabled(panel.crop);
  SetText(cropX_, panel.cropX);
  SetText(cropY_, panel.cropY);
  while (track_->count() < panel.audioTrackEntries) track_->addItem(TrackEntry(track_->count()));
  // The loop above only adds entries and must run before the index is set. With 12 entries in the
  // list, an index of 15 shows entry 11, while the panel keeps its 15.
  track_->setCurrentIndex(std::clamp(panel.audioTrackIndex, 0, track_->count() - 1));
  mono_->setChecked(panel.mono);
  SetEditText(logo_, panel.logo);
  SetEditText(guide_, panel.guideId);
  if (shift_->value() != panel.guideShift) shift_->setValue(panel.guideShift);
  // The grey hints name the channel (nothing for the address "?").
  const QString hint = panel.address == "-" ? QString() : Q(panel.channelName);
  logo_->lineEdit()->setPlaceholderText(hint);
  guide_->lineEdit()->setPlaceholderText(hint);
}

void SettingsChannelPage::UpdateVisibility() {
  const ChannelList* channels = window_.inputs().channels;
  const bool channel = channels && channels->CurrentIndex > 0;
  SettingsBinder& b = window_.binder();
  b.Control("cmn-deinterlace-on")->setVisible(channel);
  b.Control("cmn-ratio-on")->setVisible(channel);
  // The compact layout has no place for the cropping box, so it stays hidden there whatever the
  // channel.
  b.Control("cmn-cropping-on")->setVisible(channel && !compact_);
}

void SettingsChannelPage::SetGuideNames(const std::vector<std::string>& names) {
  // clear also wipes the typed text, and the first item added to an empty list becomes current.
  // The text is therefore saved and put back, and the blocker keeps the steps between from
  // reaching guideId.
  const QSignalBlocker blocker(guide_);
  const QString text = guide_->currentText();
  guide_->clear();
  for (const std::string& name : names) guide_->addItem(Q(name));
  guide_->setEditText(text);
}

void SettingsChannelPage::FillLogos() {
  if (logosFilled_ || !window_.inputs().logoNames) return;
  const QSignalBlocker blocker(logo_);
  const QString text = logo_->currentText();
  const auto& icon = window_.inputs().logoIcon;
  for (const std::string& name : window_.inputs().logoNames()) {
    if (icon) {
      logo_->addItem(icon(name), Q(name));
    } else {
      logo_->addItem(Q(name));
    }
  }
  logo_->setEditText(text);
  // An empty answer does not count as filled, so the next opening asks for the names again.
  logosFilled_ = logo_->count() > 0;
}

void SettingsChannelPage::ProposeNames(bool matchLogos) {
  PlaybackPanel& panel = Panel();
  const std::initializer_list<QWidget*> busy = {search_, logo_, guide_};
  for (QWidget* widget : busy) widget->setEnabled(false);
  const std::string title = panel.channelName;
  // The window keeps answering while long lists are scored.
  auto keepResponsive = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  // Takes a snapshot of the entries, so a proposal's index still fits it even if an event handled
  // during the scoring changes the list.
  auto entries = [](QComboBox* list) {
    std::vector<std::string> texts;
    texts.reserve(list->count());
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i).toStdString());
    return texts;
  };
  // The old guide name goes first, so it ends up empty when the channel already has a guide or
  // when nothing matches. A missing callback counts as having no guide.
  panel.guideId.clear();
  const auto& hasGuide = window_.inputs().channelHasGuide;
  if (!hasGuide || !hasGuide()) {
    const std::vector<std::string> names = entries(guide_);
    const GuideNameProposal proposal = kvelo::ProposeGuideName(title, names, keepResponsive);
    if (proposal.index >= 0) panel.guideId = names[proposal.index];
  }
  if (matchLogos) FillLogos();
  // With no logo names to choose from, the logo set before is kept.
  if (matchLogos && logosFilled_) {
    panel.logo.clear();
    const std::vector<std::string> names = entries(logo_);
    // An entry equal to the channel name leaves the logo text empty; only without one is a similar
    // entry looked for.
    if (std::find(names.begin(), names.end(), title) == names.end()) {
      const GuideNameProposal proposal = kvelo::ProposeGuideName(title, names, keepResponsive);
      if (proposal.index >= 0) panel.logo = names[proposal.index];
    }
  }
  // The proposals were written to the panel only, so the widgets have to be reloaded from it.
  Refresh();
  // The shift's change handler: the shift is shown again and the settings stored.
  emit window_.applySettings(Sender::kGuideShift);
  for (QWidget* widget : busy) widget->setEnabled(true);
}

}  // namespace kvelo
