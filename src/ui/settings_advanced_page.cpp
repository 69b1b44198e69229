/*
 * Builds the advanced page, connects its controls to the window's signals and keeps several of
 * them in step with the running program. The constructor creates the keyed controls, then Wire
 * attaches the actions, then LayOutAll places the widgets; both later steps find controls by key,
 * so creation must come first. A user's edit is already stored when the actions here run. Values
 * forced from code go through the binder's Change, which does not run those actions. The autostart
 * box has no key and works directly on the system's entry.
 */
#include "ui/settings_advanced_page.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/menu_commands.h"
#include "app/start_with_system.h"
#include "playback/playback_panel.h"
#include "ui/settings_binder.h"
#include "ui/settings_widgets.h"
#include "ui/settings_window.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

// The number of ';'-separated fields used from "colors", and of dialogs in a full colour sequence.
constexpr int kInterfaceColorCount = 7;
const QColor kNotRunningColor(255, 200, 200);  // the port field while the server is down

// Red is in the lowest byte, then green, then blue: 33023 (0x80FF) gives red 255, green 128, blue
// 0.
QColor FromColorRef(unsigned value) {
  return QColor(value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff);
}

// The inverse of FromColorRef; alpha is dropped. Red 255 and green 128 give 255 + 128 * 256 =
// 33023.
unsigned ToColorRef(const QColor& color) {
  return static_cast<unsigned>(color.red()) | static_cast<unsigned>(color.green()) << 8 |
         static_cast<unsigned>(color.blue()) << 16;
}

// One dialog of the sequence: the seven colours as the custom colours, starting from one.
std::optional<unsigned> AskColor(QWidget* parent, int index, const std::vector<unsigned>& colors) {
  // Qt shares the custom colours between all its colour dialogs, so they are set again before each
  // one; that way a dialog also offers the colours picked in the steps before it.
  for (int i = 0; i < static_cast<int>(colors.size()); ++i) {
    QColorDialog::setCustomColor(i, FromColorRef(colors[i]));
  }
  const QColor chosen = QColorDialog::getColor(FromColorRef(colors[index]), parent);
  // A cancelled dialog returns an invalid colour, which becomes "no value" and ends the sequence
  // in ChooseColors.
  if (!chosen.isValid()) return std::nullopt;
  return ToColorRef(chosen);
}

}  // namespace

SettingsAdvancedPage::SettingsAdvancedPage(SettingsWindow& window, QWidget* parent)
    : QWidget(parent), window_(window) {
  startWithSystem_ = new QCheckBox(QString::fromUtf8("Загружаться с Windows, следить за"), this);
  schedulerLink_ = new LinkLabel(QString::fromUtf8("планировщиком"), this);
  Keyed("useffmpeghw");
  Keyed("video-height-overflow");
  Keyed("osdtime");
  separators_[0] = new SeparatorLine(this);
  Keyed("playlist-side");
  Keyed("playlist-scroll");
  fontLabel_ = Label("Шрифт списка");
  Keyed("playlist-scale");
  separators_[1] = new SeparatorLine(this);
  Keyed("intaskbar");
  Keyed("docked");
  Keyed("panel-mini");
  Keyed("usercolors");
  Keyed("colors");
  separators_[2] = new SeparatorLine(this);
  Keyed("autoswitch");
  Keyed("inactivetime");
  inactivityUnit_ = Label("часов неактивности");
  Keyed("rcserv");
  portLabel_ = Label("Порт");
  auto* port = static_cast<QLineEdit*>(Keyed("rcserv-port"));
  // Room for six digits and a small margin; a port number has at most five. The cast relies on
  // this key being described as a text field.
  port->setMaximumWidth(fontMetrics().horizontalAdvance("000000") + 12);
  separators_[3] = new SeparatorLine(this);
  // Created on and disabled until an engine that can use it is loaded.
  QWidget* preprocessor = Keyed("hlsget");
  preprocessor->setEnabled(false);
  // The second playback path is not built: its switch is kept hidden.
  Keyed("usedshow")->hide();
  Keyed("no-dx");
  // Actions for a key without a control are dropped silently, so this has to follow every Keyed
  // call above.
  Wire();
  LayOutAll();
}

QWidget* SettingsAdvancedPage::Keyed(const char* key) { return window_.binder().Create(key, this); }

QLabel* SettingsAdvancedPage::Label(const char* text) {
  return new QLabel(QString::fromUtf8(text), this);
}

void SettingsAdvancedPage::Wire() {
  SettingsWindow& w = window_;
  SettingsBinder& binder = w.binder();
  // The box changes the system first. If that fails, the user gets the reason, or a general
  // message when there is none, and the box is set back to the real state without firing this
  // handler again.
  connect(startWithSystem_, &QCheckBox::toggled, this, [this, &w](bool on) {
    std::string error;
    if (SetStartWithSystem(on, &error)) return;
    w.Ask(error.empty() ? "Не удалось изменить автозапуск" : error, MessageIcon::kError,
          MessageButtons::kOk);
    LoadStartWithSystem();
  });
  connect(schedulerLink_, &LinkLabel::clicked, this, [&w] {
    emit w.menuCommandRequested(kCmdScheduler);
    w.HideSettings();
  });
  binder.OnChange("useffmpeghw", [&w] { emit w.applySettingsNow(Sender::kNone); });
  binder.OnChange("no-dx", [&w] { emit w.applySettingsNow(Sender::kNone); });
  binder.OnChange("video-height-overflow", [&w] { emit w.videoLayoutChanged(); });
  binder.OnChange("osdtime", [&w] { emit w.mainTimerWorkRequested(); });
  binder.OnChange("playlist-side", [&w] { emit w.videoLayoutChanged(); });
  binder.OnChange("playlist-scroll", [&w] { emit w.videoLayoutChanged(); });
  binder.OnChange("playlist-scale", [&w] {
    emit w.channelRowsChanged();
    emit w.videoLayoutChanged();
  });
  // The box asks for docking or undocking; it then shows what the windows really are.
  binder.OnChange("docked", [this, &w] {
    emit w.dockToggleRequested();
    UpdateVisibility();
  });
  binder.OnChange("panel-mini", [&w] { w.RestartForSetting(RestartControl::kCompactPanel); });
  // The binder has already stored the new value, so UpdateVisibility reads it and switches the
  // colour link before the colours are announced.
  binder.OnChange("usercolors", [this, &w] {
    UpdateVisibility();
    emit w.colorsChanged();
  });
  connect(binder.ControlAs<LinkLabel>("colors"), &LinkLabel::clicked, this,
          [this] { ChooseColors(); });
  binder.OnChange("rcserv", [&w] { w.RestartForSetting(RestartControl::kRemoteControl); });
  binder.OnChange("hlsget", [&w] { w.RestartForSetting(RestartControl::kPreprocessor); });
  connect(binder.ControlAs<LinkLabel>("usedshow"), &LinkLabel::clicked, this,
          [&w] { w.RestartForSetting(RestartControl::kEngineSwitch); });
}

void SettingsAdvancedPage::LayOutAll() {
  SettingsBinder& b = window_.binder();
  auto* grid = new QGridLayout(this);
  grid->setVerticalSpacing(4);
  // The next free grid row. Each helper fills it and moves on; the two rows placed by hand below
  // do the same by advancing it only in their second call, so that both halves share a row.
  int row = 0;
  auto full = [&](QLayout* layout) { grid->addLayout(layout, row++, 0, 1, 2); };
  auto wide = [&](QWidget* widget) { grid->addWidget(widget, row++, 0, 1, 2); };
  auto pair = [&](QWidget* left, QWidget* right) {
    grid->addWidget(left, row, 0);
    grid->addWidget(right, row++, 1);
  };
  auto* start = new QHBoxLayout;
  start->setSpacing(4);
  start->addWidget(startWithSystem_);
  start->addWidget(schedulerLink_);
  start->addStretch(1);
  full(start);
  wide(b.Control("useffmpeghw"));
  pair(b.Control("video-height-overflow"), b.Control("osdtime"));
  wide(separators_[0]);
  pair(b.Control("playlist-side"), b.Control("playlist-scroll"));
  auto* font = new QHBoxLayout;
  font->setSpacing(6);
  font->addWidget(fontLabel_);
  font->addWidget(b.Control("playlist-scale"));
  font->addStretch(1);
  full(font);
  wide(separators_[1]);
  pair(b.Control("intaskbar"), b.Control("docked"));
  auto* colors = new QHBoxLayout;
  colors->setSpacing(2);
  colors->addWidget(b.Control("usercolors"));
  colors->addWidget(b.Control("colors"));
  colors->addStretch(1);
  grid->addWidget(b.Control("panel-mini"), row, 0);
  grid->addLayout(colors, row++, 1);
  wide(separators_[2]);
  wide(b.Control("autoswitch"));
  auto* inactivity = new QHBoxLayout;
  inactivity->setSpacing(6);
  inactivity->addWidget(b.Control("inactivetime"));
  inactivity->addWidget(inactivityUnit_);
  inactivity->addStretch(1);
  full(inactivity);
  auto* port = new QHBoxLayout;
  port->setSpacing(6);
  port->addWidget(portLabel_);
  port->addWidget(b.Control("rcserv-port"));
  port->addStretch(1);
  grid->addWidget(b.Control("rcserv"), row, 0);
  grid->addLayout(port, row++, 1);
  wide(separators_[3]);
  pair(b.Control("hlsget"), b.Control("usedshow"));
  wide(b.Control("no-dx"));
  // row now points past the last used row, and this empty row takes the spare height so that the
  // controls stay together at the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
}

// Rebuilds the page as one column with a smaller set of controls. The others are only hidden: they
// still belong to the page and the binder, so their keys keep working.
void SettingsAdvancedPage::ApplyCompactLayout() {
  SettingsBinder& b = window_.binder();
  // A widget that already has a layout does not accept another, so the grid must go first.
  // Deleting it leaves the widgets alive, as they are children of the page.
  delete layout();
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
  auto* page = new QVBoxLayout(this);
  page->setSpacing(4);
  auto* start = new QHBoxLayout;
  start->setSpacing(4);
  start->addWidget(startWithSystem_);
  start->addWidget(schedulerLink_);
  start->addStretch(1);
  page->addLayout(start);
  const std::initializer_list<QWidget*> rows = {
      b.Control("useffmpeghw"), b.Control("video-height-overflow"), b.Control("osdtime"),
      separators_[0],           b.Control("playlist-side"),         b.Control("playlist-scroll")};
  for (QWidget* widget : rows) page->addWidget(widget);
  auto* font = new QHBoxLayout;
  font->addWidget(fontLabel_);
  font->addWidget(b.Control("playlist-scale"));
  font->addStretch(1);
  // Every direct child was hidden explicitly above, and adding a widget to a layout does not undo
  // that.
  for (QWidget* widget : rows) widget->show();
  const std::initializer_list<QWidget*> others = {startWithSystem_, schedulerLink_, fontLabel_,
                                                  b.Control("playlist-scale")};
  for (QWidget* widget : others) widget->show();
  page->addLayout(font);
  page->addStretch(1);
}

// Two thresholds decide what the engine can use. Generation 10 switches hardware decoding off and
// leaves "no-dx" available; 11 allows both; 12 allows hardware decoding and "hlsget" but resets
// "no-dx". A switch that is not offered is also stored as "0", so no old choice stays in force
// behind a disabled box.
void SettingsAdvancedPage::EngineReady(int generation) {
  SettingsBinder& b = window_.binder();
  const bool gpu = generation > 10;
  b.Control("useffmpeghw")->setEnabled(gpu);
  // The panel may not exist yet, or at all; the settings controls are updated either way.
  if (PlaybackPanel* panel = b.holders().playback) panel->hwDecodingEnabled = gpu;
  if (!gpu) b.Change("useffmpeghw", "0");
  b.Control("hlsget")->setEnabled(generation > 11);
  const bool openGlOffered = generation <= 11;
  b.Control("no-dx")->setEnabled(openGlOffered);
  if (!openGlOffered) b.Change("no-dx", "0");
}

void SettingsAdvancedPage::LoadStartWithSystem() {
  // Without the blocker, showing the state would fire toggled and write the autostart entry again.
  const QSignalBlocker blocker(startWithSystem_);
  startWithSystem_->setChecked(StartWithSystemEnabled());
}

void SettingsAdvancedPage::UpdateVisibility() {
  SettingsBinder& b = window_.binder();
  const SettingsWindowInputs& in = window_.inputs();
  // The callbacks in the inputs are optional. Without this one the box keeps its stored value.
  if (in.docked) {
    const std::string docked = in.docked() ? "1" : "0";
    // Change does not run the "docked" action, so correcting the box cannot ask for another dock
    // toggle.
    if (b.Value("docked") != docked) b.Change("docked", docked);
  }
  const bool fullScreen = in.fullScreen && in.fullScreen();
  b.Control("docked")->setEnabled(!fullScreen);
  b.Control("colors")->setEnabled(
      CheckedFromSetting(SettingControlKind::kCheck, b.Value("usercolors")));
  // A missing callback counts as "not running": with "rcserv" at "1" and no callback the field is
  // marked.
  const bool warn = ParseLeadingInt(b.Value("rcserv")) != 0 &&
                    !(in.remoteServerRunning && in.remoteServerRunning());
  // The palette is touched only when the state flips; portWarned_ remembers what the field shows
  // now. The normal colour is taken from the page, since the field's own palette may hold the
  // warning.
  if (warn != portWarned_) {
    portWarned_ = warn;
    QWidget* port = b.Control("rcserv-port");
    QPalette look = port->palette();
    look.setColor(QPalette::Base, warn ? kNotRunningColor : palette().color(QPalette::Base));
    port->setPalette(look);
  }
}

// Gives one colour for each of the seven places. A blank field takes the built-in colour of the
// same place, or 0 (black) if that list is shorter. "255;;33023" starts with 255, the second
// built-in colour and 33023.
std::vector<unsigned> SettingsAdvancedPage::CurrentColors() const {
  const std::string text = window_.binder().Value("colors");
  const std::vector<unsigned>& builtIn = window_.inputs().builtInColors;
  std::vector<unsigned> colors;
  for (int i = 0; i < kInterfaceColorCount; ++i) {
    const std::string field = Trim(GetField(text, ';', i));
    const unsigned fallback = i < static_cast<int>(builtIn.size()) ? builtIn[i] : 0;
    colors.push_back(field.empty() ? fallback : static_cast<unsigned>(ParseLeadingInt(field)));
  }
  return colors;
}

void SettingsAdvancedPage::ChooseColors() {
  SettingsBinder& b = window_.binder();
  const std::string before = b.Value("colors");
  std::vector<unsigned> colors = CurrentColors();
  // Counts the confirmed dialogs: Cancel in the third leaves 2, and only places 0 and 1 are
  // replaced below.
  int chosen = 0;
  for (; chosen < kInterfaceColorCount; ++chosen) {
    const auto& pick = window_.inputs().pickColor;
    // A pickColor callback, when set, takes the place of the dialog.
    std::optional<unsigned> color = pick ? pick(chosen, colors) : AskColor(this, chosen, colors);
    if (!color) break;
    colors[chosen] = *color;
  }
  // The colours chosen so far replace their fields; the others keep theirs (an empty field
  // keeps the built-in colour).
  std::string text;
  // If "1;;3;4;5;6;7;" was stored and the user picks 255 and then cancels, the result is
  // "255;;3;4;5;6;7;". The blank is copied from the old text and not from colors, which would
  // freeze the built-in colour into the setting.
  for (int i = 0; i < kInterfaceColorCount; ++i) {
    text += (i < chosen ? std::to_string(colors[i]) : Trim(GetField(before, ';', i))) + ";";
  }
  // Cancel in the first dialog leaves the setting unwritten; the signal below is sent in either
  // case.
  if (chosen > 0) b.Change("colors", text);
  emit window_.colorsChanged();
}

}  // namespace kvelo
