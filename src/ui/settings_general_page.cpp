/*
 * Builds the page of program-wide settings, whose values are read and changed through the binder.
 * The constructor makes the keyed controls, then Wire attaches the actions that follow a change
 * and LayOutAll places everything; both look controls up by key and so depend on that order.
 * Results of the file and folder dialogs are stored with Change, which emits nothing, so any
 * follow-up is started explicitly. Work beyond the page, such as reloading the channel list or
 * updating the guide, goes out as window signals. The compact layout rearranges a few of the same
 * widgets.
 */
#include "ui/settings_general_page.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/message_table.h"
#include "app/profile.h"
#include "app/settings_store.h"
#include "channels/playlist_loader.h"
#include "ui/settings_binder.h"
#include "ui/settings_widgets.h"
#include "ui/settings_window.h"
#include "util/net_helpers.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QToolButton* BrowseButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(QString::fromUtf8("…"));
  return button;
}

// A row of widgets (null entries are skipped); stretch > 0 goes to the widget at that place.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, int stretchIndex = -1) {
  auto* row = new QHBoxLayout;
  int i = 0;
  for (QWidget* widget : widgets) {
    if (widget) row->addWidget(widget, i == stretchIndex ? 1 : 0);
    // Null entries are counted too, so stretchIndex is the place in the list as written, not among
    // the widgets added.
    ++i;
  }
  return row;
}

// The dialog's own folder handling must not move the process's current folder.
class CurrentFolderKeeper {
 public:
  // The folder is put back when the object leaves scope, which covers the early return after a
  // cancelled dialog as well.
  CurrentFolderKeeper() : folder_(QDir::currentPath()) {}
  ~CurrentFolderKeeper() { QDir::setCurrent(folder_); }

 private:
  QString folder_;
};

}  // namespace

SettingsGeneralPage::SettingsGeneralPage(SettingsWindow& window, QWidget* parent)
    : QWidget(parent), window_(window) {
  manageLink_ = new LinkLabel(QString::fromUtf8("Управление списками каналов"), this);
  accountLink_ = new LinkLabel(QString::fromUtf8("Аккаунт"), this);
  // Hidden explicitly, so showing the page does not bring the link up with it.
  accountLink_->hide();
  playlistLabel_ = Label("Адрес списка каналов (файл M3U)");
  Keyed("url-m3u");
  playlistBrowse_ = BrowseButton(this);
  reload_ = new QToolButton(this);
  reload_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  // A click on the button itself reloads with false; the arrow beside it opens the menu, whose
  // entry reloads with true.
  reload_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* reloadMenu = new QMenu(reload_);
  reloadMenu->addAction(QString::fromUtf8("Обновить и перезаписать настройки всех каналов"), this,
                        [this] { emit window_.reloadChannelList(true); });
  reload_->setMenu(reloadMenu);
  providerLink_ = new LinkLabel(QString::fromUtf8("Выбрать провайдера"), this);
  // The cast is not checked at run time, so the page description must keep giving this key a tool
  // button; the same goes for the list of "audio-card".
  auto* statistics = static_cast<QToolButton*>(Keyed("sroff"));
  statistics->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  statistics->setToolTip(Q(MessageText(38)));
  Keyed("m3uautoload");

  guideLabel_ = Label("Адрес телепрограммы (архив XMLTV, JTV или TXT)");
  Keyed("url-tvg");
  guideBrowse_ = BrowseButton(this);
  guideUpdate_ = new QToolButton(this);
  guideUpdate_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  // The guide download shows its progress inside the button.
  guideProgress_ = new QProgressBar(guideUpdate_);
  guideProgress_->setRange(0, 20);
  guideProgress_->setTextVisible(false);
  guideProgress_->hide();
  Keyed("playlist-style");
  Keyed("menu-style");
  shiftLabel_ = Label("Общая поправка");
  Keyed("cmn-tvgshift");
  shiftUnit_ = Label("часов");

  separators_[0] = new SeparatorLine(this);
  recordingLabel_ = Label("Папка для записи и скриншотов");
  Keyed("rec-dir");
  recordingBrowse_ = BrowseButton(this);
  containerLabel_ = Label("Формат контейнера");
  Keyed("mux");
  Keyed("rec-delay");

  separators_[1] = new SeparatorLine(this);
  languageLabel_ = Label("Язык аудио дорожки");
  Keyed("aulang");
  deviceLabel_ = Label("Аудио карта");
  auto* devices = static_cast<RefillingComboBox*>(Keyed("audio-card"));
  // The source reads the window's inputs when it runs, so a device callback set later is still
  // used. No devices give just the automatic entry, and a list that already starts with it does
  // not get a second one.
  devices->setSource([this] {
    QStringList entries;
    if (window_.inputs().audioDevices) {
      for (const std::string& device : window_.inputs().audioDevices()) entries << Q(device);
    }
    if (entries.isEmpty() || entries.front() != Q(kAuto)) entries.prepend(Q(kAuto));
    return entries;
  });
  interfaceLabel_ = Label("Сетевой интерфейс");
  Keyed("miff");
  cacheLabel_ = Label("Кэш (миллисекунды)");
  Keyed("cache");

  Wire();
  LayOutAll();
}

QWidget* SettingsGeneralPage::Keyed(const char* key) { return window_.binder().Create(key, this); }

QLabel* SettingsGeneralPage::Label(const char* text) {
  return new QLabel(QString::fromUtf8(text), this);
}

void SettingsGeneralPage::Wire() {
  SettingsWindow& w = window_;
  SettingsBinder& binder = w.binder();
  connect(manageLink_, &LinkLabel::clicked, this, [&w](QPoint below) {
    // Sent before the check, so the entries are refreshed even when a foreground recording keeps
    // the menu from opening. Without the callback no recording is assumed.
    emit w.refreshProviderEntries();
    const bool recording = w.inputs().foregroundRecording && w.inputs().foregroundRecording();
    if (!recording) emit w.providerMenuRequested(below);
  });
  connect(accountLink_, &LinkLabel::clicked, this,
          [&w](QPoint below) { emit w.accountMenuRequested(below); });
  connect(playlistBrowse_, &QToolButton::clicked, this, [this] { ChoosePlaylistFile(); });
  connect(reload_, &QToolButton::clicked, this, [&w] { emit w.reloadChannelList(false); });
  connect(providerLink_, &LinkLabel::clicked, this,
          [&w] { w.RestartForSetting(RestartControl::kChooseProvider); });
  connect(binder.ControlAs<QToolButton>("sroff"), &QToolButton::clicked, this,
          [&w] { w.StatisticsOptOut(true); });
  connect(guideBrowse_, &QToolButton::clicked, this, [this] { ChooseGuideFile(); });
  connect(guideUpdate_, &QToolButton::clicked, this, [this] { StartGuideUpdate(); });
  connect(recordingBrowse_, &QToolButton::clicked, this, [this] { ChooseRecordingFolder(); });

  binder.OnChange("playlist-style", [&w] { emit w.channelRowsChanged(); });
  // The signal carries the box's check state, obtained from the stored value through the inverted
  // conversion, and not the stored value itself.
  binder.OnChange("menu-style", [&w, &binder] {
    emit w.menuProgrammeChanged(
        CheckedFromSetting(SettingControlKind::kInvertedCheck, binder.Value("menu-style")));
  });
  binder.OnChange("cmn-tvgshift", [&w, &binder] {
    emit w.commonGuideShiftChanged(ParseLeadingInt(binder.Value("cmn-tvgshift")));
    emit w.applySettings(Sender::kGuideShift);
  });
  binder.OnChange("rec-delay", [&w] { w.RestartForSetting(RestartControl::kRewind); });
  for (const char* key : {"mux", "aulang", "audio-card", "miff", "cache"}) {
    binder.OnChange(key, [&w] { emit w.applyGlobals(Sender::kNone); });
  }
  // Choosing a language (not "Auto") means the track number is no longer kept per channel.
  connect(binder.ControlAs<QComboBox>("aulang"), &QComboBox::activated, this, [&w](int index) {
    // Entry 0 is the automatic choice. activated comes from the user only, so showing a stored
    // language does not raise the message.
    if (index > 0) w.Ask(MessageBoxText(35), MessageIcon::kInformation, MessageButtons::kOk);
  });
}

void SettingsGeneralPage::LayOutAll() {
  SettingsBinder& b = window_.binder();
  auto* page = new QVBoxLayout(this);
  page->setSpacing(4);
  auto* links = Row({manageLink_});
  links->addStretch(1);
  links->addWidget(accountLink_);
  page->addLayout(links);
  page->addWidget(playlistLabel_);
  page->addLayout(Row({b.Control("url-m3u"), playlistBrowse_, reload_}, 0));
  auto* listOptions = Row({providerLink_});
  listOptions->addStretch(1);
  listOptions->addWidget(b.Control("m3uautoload"));
  listOptions->addWidget(b.Control("sroff"));
  page->addLayout(listOptions);
  page->addWidget(guideLabel_);
  page->addLayout(Row({b.Control("url-tvg"), guideBrowse_, guideUpdate_}, 0));
  auto* guideOptions = Row({b.Control("playlist-style"), b.Control("menu-style")});
  guideOptions->addStretch(1);
  guideOptions->addWidget(shiftLabel_);
  guideOptions->addWidget(b.Control("cmn-tvgshift"));
  guideOptions->addWidget(shiftUnit_);
  page->addLayout(guideOptions);
  page->addWidget(separators_[0]);
  page->addWidget(recordingLabel_);
  page->addLayout(Row({b.Control("rec-dir"), recordingBrowse_}, 0));
  auto* recording = Row({containerLabel_, b.Control("mux")});
  recording->addStretch(1);
  recording->addWidget(b.Control("rec-delay"));
  page->addLayout(recording);
  page->addWidget(separators_[1]);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(2);
  grid->addWidget(languageLabel_, 0, 0);
  grid->addWidget(b.Control("aulang"), 1, 0);
  grid->addWidget(deviceLabel_, 0, 1);
  grid->addWidget(b.Control("audio-card"), 1, 1);
  grid->addWidget(interfaceLabel_, 2, 0);
  grid->addWidget(b.Control("miff"), 3, 0);
  grid->addWidget(cacheLabel_, 2, 1);
  grid->addWidget(b.Control("cache"), 3, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  page->addLayout(grid);
  page->addStretch(1);
}

void SettingsGeneralPage::ApplyCompactLayout() {
  compact_ = true;
  SettingsBinder& b = window_.binder();
  // The old layout has to go before a new one can be set; its widgets belong to the page and
  // survive. Children left out of the compact layout would stay on screen if they were not hidden.
  delete layout();
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
  auto* page = new QVBoxLayout(this);
  page->setSpacing(4);
  page->addWidget(recordingLabel_);
  page->addLayout(Row({b.Control("rec-dir"), recordingBrowse_}, 0));
  page->addSpacing(8);
  page->addWidget(interfaceLabel_);
  // The interface list takes the field's width; the statistics button stands at its end.
  page->addLayout(Row({b.Control("miff"), b.Control("sroff")}, 0));
  page->addSpacing(4);
  page->addWidget(providerLink_);
  page->addWidget(accountLink_);
  page->addStretch(1);
  // The provider link and the statistics button are left to UpdateVisibility.
  const std::initializer_list<QWidget*> shown = {
      recordingLabel_, b.Control("rec-dir"), recordingBrowse_, interfaceLabel_, b.Control("miff")};
  for (QWidget* widget : shown) widget->show();
  const SettingsHolders& holders = b.holders();
  std::string providerFile = window_.inputs().providerFile;
  // A provider file given in the window's inputs takes precedence over the store's. The result
  // must be ready before UpdateVisibility, which in the compact layout uses it instead of looking
  // at the playlist address.
  if (providerFile.empty() && holders.store) providerFile = holders.store->ProviderFile();
  providerShownCompact_ = ProviderChoiceShownCompact(providerFile, b.Value("url-m3u"));
  UpdateVisibility();
}

void SettingsGeneralPage::EngineReady(int generation) {
  window_.binder().Control("rec-delay")->setEnabled(generation >= 9);
}

void SettingsGeneralPage::UpdateVisibility() {
  const bool provider =
      compact_ ? providerShownCompact_ : window_.binder().Value("url-m3u").empty();
  // isVisibleTo tells whether the link would show if the page did. isVisible would be false while
  // the page itself is hidden, and the comparison would then go wrong.
  if (providerLink_->isVisibleTo(this) != provider) providerLink_->setVisible(provider);
  QWidget* statistics = window_.binder().Control("sroff");
  if (statistics->isVisibleTo(this) != statisticsVisible_)
    statistics->setVisible(statisticsVisible_);
}

void SettingsGeneralPage::SetStatisticsButtonVisible(bool visible) {
  // The wish is remembered because ApplyCompactLayout hides all children and relies on
  // UpdateVisibility to bring the button back.
  statisticsVisible_ = visible;
  UpdateVisibility();
}

std::vector<std::string> SettingsGeneralPage::InterfaceAddresses() const {
  if (window_.inputs().interfaceAddresses) return window_.inputs().interfaceAddresses();
  std::vector<std::string> addresses;
  LocalIpAddresses(&addresses, true, '|');
  return addresses;
}

void SettingsGeneralPage::FillInterfaces() {
  auto* list = window_.binder().ControlAs<QComboBox>("miff");
  // Refilling must not count as a change of the setting, hence the blocker. The earlier text comes
  // back as the matching entry or, when that address is gone, as free text, so the choice survives
  // an interface that is down at the moment.
  const QSignalBlocker blocker(list);
  const QString text = list->currentText();
  list->clear();
  list->addItem(Q(kAuto));
  for (const std::string& address : InterfaceAddresses()) list->addItem(Q(address));
  const int index = list->findText(text);
  if (index >= 0) {
    list->setCurrentIndex(index);
  } else {
    list->setEditText(text);
  }
}

// A disabled button marks an update under way, so further calls return at once, as they do for an
// address of blanks only. The bar is placed from the button's present size: a button 24 wide and
// 22 high gets a bar 20 wide and 4 high at position 2, 16.
void SettingsGeneralPage::StartGuideUpdate() {
  if (!guideUpdate_->isEnabled() || Trim(window_.binder().Value("url-tvg")).empty()) return;
  guideUpdate_->setEnabled(false);
  // The download's progress runs along the button's lower edge.
  guideProgress_->setGeometry(2, guideUpdate_->height() - 6, guideUpdate_->width() - 4, 4);
  guideProgress_->setValue(0);
  guideProgress_->show();
  emit window_.guideUpdateRequested();
}

void SettingsGeneralPage::ChoosePlaylistFile() {
  const CurrentFolderKeeper keeper;
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                    "*.m3u, *.m3u8 (*.m3u *.m3u8);;*.* (*)");
  if (file.isEmpty()) return;
  // The profile's own copy of the list is not a source.
  if (file.toStdString() == FilePathNoCreate(AppFile::kPlaylistCache)) return;
  // Change emits nothing, so the reload is requested explicitly, once the new address is in place.
  window_.binder().Change("url-m3u", file.toStdString());
  emit window_.reloadChannelList(false);
}

void SettingsGeneralPage::ChooseGuideFile() {
  const CurrentFolderKeeper keeper;
  const QString file = QFileDialog::getOpenFileName(
      this, QString(), QString(),
      "*.xml, *.xml.gz, *.zip, *.txt, *.txt.gz (*.xml *.xml.gz *.zip *.txt *.txt.gz);;*.* (*)");
  if (file.isEmpty()) return;
  // The address has to be stored first, since StartGuideUpdate reads it back from the binder. If
  // an update is already running, the address is kept but no second one starts.
  window_.binder().Change("url-tvg", file.toStdString());
  StartGuideUpdate();
}

void SettingsGeneralPage::ChooseRecordingFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, recordingLabel_->text(),
                                                           Q(window_.binder().Value("rec-dir")));
  if (folder.isEmpty()) return;
  std::string path = folder.toStdString();
  // The stored folder ends with a slash: "/home/rec" becomes "/home/rec/", and the root "/" stays
  // as it is. A cancelled dialog has already returned, so back() has a character to read.
  if (path.back() != '/') path.push_back('/');
  window_.binder().Change("rec-dir", path);
}

}  // namespace kvelo
