// The settings window on a real 1024x600 X display: its pages in the all-settings and the
// compact layout, its controls bound to the keys of the settings table, the settings it
// changed written in the shutdown's order by the real settings store, the restart controls,
// the statistics opt-out, the colour sequence and the automatic guide matching on a real
// channel list and guide.
#include "ui/settings_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/panel_state.h"
#include "app/settings_keys.h"
#include "app/settings_pages.h"
#include "app/settings_state.h"
#include "app/settings_store.h"
#include "channels/channel.h"
#include "channels/m3u_parser.h"
#include "channels/playlist_loader.h"
#include "guide/guide_store.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "support/engine_test_support.h"
#include "support/fake_user_interface.h"
#include "support/shutdown_key_order.h"
#include "support/test_support.h"
#include "ui/flat_slider.h"
#include "ui/settings_about_page.h"
#include "ui/settings_advanced_page.h"
#include "ui/settings_binder.h"
#include "ui/settings_channel_page.h"
#include "ui/settings_general_page.h"
#include "ui/settings_widgets.h"
#include "ui_app.h"
#include "util/archive.h"
#include "util/ini_file.h"
#include "util/md5.h"
#include "util/net_helpers.h"
#include "util/text.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 600;

// The settings window with everything it reads: a scratch profile's real settings store, the
// holders the player keeps, a small channel list.
class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(kScreenWidth, kScreenHeight), nullptr);
    profile_ = std::make_unique<test::ScratchDir>("settings-window");
    userFile_ = (profile_->path() / "kvelo-player.User.ini").string();
    providerFile_ = (profile_->path() / "Provider.ini").string();
    store_ = std::make_unique<SettingsStore>(userFile_, providerFile_, "");
    holders_.windows = &windows_;
    holders_.playback = &panel_;
    holders_.playlist = &list_;
    holders_.state = &state_;
    holders_.store = store_.get();
    channels_[0].Title = "Файл или поток";
    channels_[0].Mrl = "?";
    for (int i = 1; i <= 3; ++i) {
      channels_[i].Title = "Канал " + std::to_string(i);
      channels_[i].Name = channels_[i].Title;
      channels_[i].Mrl = "udp://@239.0.0." + std::to_string(i) + ":1234";
    }
    channels_.HighIndex = 3;
  }

  void TearDown() override {
    window_.reset();
    store_.reset();
  }

  // Makes the window as the start-up does: made early, told the engine, then the settings
  // restored into the holders and loaded into the controls.
  SettingsWindow& MakeWindow(bool compact = false) {
    // What a switch to the current channel leaves in the panel.
    const Channel& current = channels_[channels_.CurrentIndex];
    panel_.channelName = current.Title;
    panel_.address = current.Mrl == "?" ? "-" : current.Mrl;
    SettingsWindowInputs inputs;
    inputs.holders = holders_;
    inputs.channels = &channels_;
    inputs.providerFile = providerFile_;
    inputs.executablePath = (profile_->path() / "kvelo-player").string();
    inputs.audioDevices = [] {
      return std::vector<std::string>{"Auto", "Встроенное аудио Аналоговый стерео",
                                      "HDMI / DisplayPort 1 Output"};
    };
    inputs.interfaceAddresses = [] { return std::vector<std::string>{"192.168.1.20", "10.8.0.3"}; };
    inputs.foregroundRecording = [this] { return recording_; };
    inputs.restart = [this](const std::string& args) { restarts_.push_back(args); };
    inputs.previewReturn = [this] { ++previewReturns_; };
    inputs.builtInColors = {0x101010, 0x202020, 0x303030, 0x404040, 0x505050, 0x606060, 0x707070};
    inputs.showMessage = [this](std::string_view text, MessageIcon, MessageButtons) {
      messages_.emplace_back(text);
      return answer_;
    };
    if (customize_) customize_(inputs);
    window_ = std::make_unique<SettingsWindow>(std::move(inputs));
    window_->EngineReady(kEngineGeneration30, "3.0.24");
    RestoreSettings(SettingsKeys(), holders_);
    window_->LoadSettings();
    if (compact) window_->CompactSettingsLayout();
    return *window_;
  }

  template <typename W>
  W* Control(const char* key) {
    W* control = qobject_cast<W*>(window_->ControlFor(key));
    EXPECT_NE(control, nullptr) << key;
    return control;
  }

  // Types text into a line edit as the keyboard would.
  static void Type(QLineEdit* field, const QString& text) {
    field->setFocus();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
  }

  std::unique_ptr<test::ScratchDir> profile_;
  std::string userFile_;
  std::string providerFile_;
  std::unique_ptr<SettingsStore> store_;
  PanelState windows_;
  PlaybackPanel panel_;
  PlaylistOptions list_;
  SettingsState state_;
  SettingsHolders holders_;
  ChannelList channels_;
  std::unique_ptr<SettingsWindow> window_;
  bool recording_ = false;
  std::vector<std::string> restarts_;
  std::vector<std::string> messages_;
  MessageAnswer answer_ = MessageAnswer::kOk;
  int previewReturns_ = 0;
  std::function<void(SettingsWindowInputs&)> customize_;
};

// The visible widgets of a page that a user sees as separate controls (not the insides of
// composite ones).
std::vector<QWidget*> VisibleControls(QWidget* page) {
  std::vector<QWidget*> controls;
  for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isVisible()) controls.push_back(child);
  }
  return controls;
}

// Nothing of the page is clipped by the page or the window, and no two controls overlap.
void ExpectLaidOutCleanly(QWidget* page, const std::string& name) {
  const std::vector<QWidget*> controls = VisibleControls(page);
  ASSERT_FALSE(controls.empty()) << name;
  for (QWidget* control : controls) {
    EXPECT_TRUE(page->rect().contains(control->geometry()))
        << name << ": " << control->metaObject()->className() << " "
        << control->objectName().toStdString() << " lies outside the page";
    // A control narrower than what it needs to show its text is clipped.
    if (auto* label = qobject_cast<QLabel*>(control)) {
      EXPECT_GE(label->width(), label->minimumSizeHint().width())
          << name << ": label clipped: " << label->text().toStdString();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      EXPECT_GE(button->width(), button->minimumSizeHint().width())
          << name << ": button clipped: " << button->text().toStdString();
    }
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const QRect a = controls[i]->geometry();
      const QRect b = controls[j]->geometry();
      EXPECT_FALSE(a.intersects(b)) << name << ": " << controls[i]->objectName().toStdString()
                                    << " " << controls[i]->metaObject()->className() << " overlaps "
                                    << controls[j]->objectName().toStdString() << " "
                                    << controls[j]->metaObject()->className();
    }
  }
}

void ScreenshotPages(SettingsWindow& window, const std::string& layout) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (int page = 0; page < kSettingsPageCount; ++page) {
    window.ShowSettings(page);
    test::PumpEvents(300);
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << layout << ": the window does not fit the screen";
    ExpectLaidOutCleanly(window.pages()->widget(page), layout + " page " + std::to_string(page));
    const fs::path file =
        test::ArtifactDir() / ("settings-" + layout + "-page" + std::to_string(page) + ".png");
    test::GrabScreen().save(QString::fromStdString(file.string()));
  }
}

// All four pages fit a 1024x600 screen in the all-settings layout, controls neither clipped
// nor overlapping; the screenshots are left in the test artifacts.
TEST_F(SettingsWindowTest, AllSettingsPagesFitASmallScreen) {
  store_->WriteText("expertmode", "1");
  store_->WriteText("url-tvg", "http://guide.example.net/a/very/long/address/of/the/guide.xml.gz");
  channels_.CurrentIndex = 2;
  list_.statisticsAddress = "http://stat.example.net/r";
  SettingsWindow& window = MakeWindow();
  // Every control that can appear is shown: the account link, the update button.
  window.SetAccountLinkVisible(true);
  window.SetUpdateAvailable(true);
  ScreenshotPages(window, "all");
}

// The compact layout shows only the everyday controls: the help text and the channel page's
// second column are gone, the window is lower, and the pages still fit and do not overlap.
TEST_F(SettingsWindowTest, CompactPagesShowTheEverydayControls) {
  channels_.CurrentIndex = 2;
  SettingsWindow& window = MakeWindow(true);
  EXPECT_TRUE(window.compact());
  ScreenshotPages(window, "compact");
  window.ShowSettings(3);
  test::PumpEvents(100);
  EXPECT_FALSE(window.aboutPage()->helpText()->isVisible());
  window.ShowSettings(0);
  test::PumpEvents(100);
  EXPECT_TRUE(window.ControlFor("rec-dir")->isVisible());
  EXPECT_TRUE(window.ControlFor("miff")->isVisible());
  EXPECT_FALSE(window.ControlFor("url-m3u")->isVisible());
  EXPECT_FALSE(window.ControlFor("cache")->isVisible());
  window.ShowSettings(2);
  test::PumpEvents(100);
  EXPECT_TRUE(window.channelPage()->audioTrackList()->isVisible());
  EXPECT_FALSE(window.channelPage()->slider(0)->isVisible());
  EXPECT_TRUE(window.ControlFor("cmn-deinterlace-on")->isVisible());
  EXPECT_FALSE(window.ControlFor("cmn-cropping-on")->isVisible());
}

// The keys of a section of an INI file, in file order.
std::vector<std::string> KeysInFile(const std::string& file, const std::string& section) {
  std::vector<std::string> keys;
  bool inside = false;
  std::string text = test::ReadFile(file);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[') {
      inside = line == "[" + section + "]";
    } else if (inside && line.find('=') != std::string::npos) {
      keys.push_back(line.substr(0, line.find('=')));
    }
  }
  return keys;
}

void ClickLink(QWidget* link) {
  const QPointF at(link->width() / 2.0, link->height() / 2.0);
  QMouseEvent release(QEvent::MouseButtonRelease, at, link->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(link, &release);
}

void ClickAt(QWidget* widget, int x) {
  const QPointF at(x, widget->height() / 2.0);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

// The page a control lies on (kWindow: on the window, below the pages).
SettingsPage PageOf(SettingsWindow& window, QWidget* control) {
  for (int page = 0; page < kSettingsPageCount; ++page) {
    if (window.pages()->widget(page)->isAncestorOf(control)) return static_cast<SettingsPage>(page);
  }
  return SettingsPage::kWindow;
}

// Every control of the page description exists in the window, on its page, and every key the
// window made a control for is a key of the table with a description.
TEST_F(SettingsWindowTest, EveryControlIsBoundToAKeyOfTheTable) {
  SettingsWindow& window = MakeWindow();
  for (const SettingControl& control : SettingsControls()) {
    QWidget* widget = window.ControlFor(control.key);
    ASSERT_NE(widget, nullptr) << control.key << " has no control";
    EXPECT_EQ(widget->objectName().toStdString(), control.key);
    if (control.kind != SettingControlKind::kPages) {
      EXPECT_EQ(PageOf(window, widget), control.page) << control.key;
    }
  }
  for (const std::string& key : window.binder().Keys()) {
    EXPECT_NE(FindSettingKey(key), nullptr) << key;
    EXPECT_NE(FindSettingControl(key), nullptr) << key;
  }
  EXPECT_EQ(window.binder().Keys().size(), SettingsControls().size());
}

// A click on a box that restarts nothing puts the new state into the key's holder at once
// (the windows' state, the settings panel or the settings state), and showing the holders
// again shows a value set elsewhere (a menu command, a key).
TEST_F(SettingsWindowTest, BoxesWriteTheirKeysAndFollowTheirHolders) {
  // The OpenGL output is not offered with this engine: off whatever the file says.
  store_->WriteText("no-dx", "1");
  SettingsWindow& window = MakeWindow();
  EXPECT_FALSE(panel_.openGl);
  EXPECT_FALSE(window.ControlFor("no-dx")->isEnabled());
  window.ShowSettings(0);
  const std::set<std::string> acting = {"docked"};  // asks for docking instead
  int boxes = 0;
  for (const SettingControl& control : SettingsControls()) {
    auto* box = qobject_cast<QCheckBox*>(window.ControlFor(control.key));
    if (!box || control.restart != RestartControl::kNone ||
        acting.count(std::string(control.key))) {
      continue;
    }
    if (qobject_cast<CycleCheckBox*>(box) || !box->isEnabled()) continue;
    const SettingKey& row = *FindSettingKey(control.key);
    const std::string before = *CurrentSettingValue(row, holders_);
    box->click();
    const std::string after = *CurrentSettingValue(row, holders_);
    EXPECT_NE(before, after) << control.key;
    EXPECT_EQ(CheckedFromSetting(control.kind, after), box->isChecked()) << control.key;
    ++boxes;
  }
  EXPECT_GE(boxes, 10);
  // Three-state boxes cycle 0, 1, 2.
  auto* clock = Control<CycleCheckBox>("osdtime");
  clock->click();
  EXPECT_EQ(windows_.osdTime, 1);
  clock->click();
  EXPECT_EQ(windows_.osdTime, 2);
  clock->click();
  EXPECT_EQ(windows_.osdTime, 0);
  // Values changed elsewhere are shown.
  windows_.fitToWidth = 2;
  panel_.container = 0;
  panel_.cache = "3000";
  window.RefreshControls();
  EXPECT_EQ(Control<CycleCheckBox>("video-height-overflow")->value(), 2);
  EXPECT_EQ(Control<QComboBox>("mux")->currentText(), "PS");
  EXPECT_EQ(Control<QComboBox>("cache")->currentText(), "3000");
}

const std::vector<std::string>& kShutdownOrder = test::ShutdownKeyOrder();

// Settings changed in the window reach the user settings file through the shutdown's batch,
// written by the real settings store in the shutdown's order, with the values the controls
// show; the update box (switched off: "update-silent" = 0 with it) and the preprocessor box,
// offered here, follow the numbered keys.
TEST_F(SettingsWindowTest, ChangedSettingsLandInTheFileInShutdownOrder) {
  SettingsWindow& window = MakeWindow();
  window.ShowSettings(0);
  Control<QCheckBox>("playlist-side")->click();
  Control<QCheckBox>("playlist-style")->click();
  Control<QComboBox>("mux")->setCurrentIndex(0);
  Control<QComboBox>("playlist-scale")->setCurrentIndex(2);
  Control<QSpinBox>("cmn-tvgshift")->setValue(3);
  Control<QComboBox>("cache")->setEditText("1500");
  Control<QComboBox>("aulang")->setCurrentIndex(3);
  auto* folder = Control<QLineEdit>("rec-dir");
  folder->selectAll();
  Type(folder, "/tmp/rec/");
  auto* address = Control<QLineEdit>("url-m3u");
  Type(address, "http://lists.example.net/tv.m3u");
  auto* inactivity = Control<InactivityEdit>("inactivetime");
  inactivity->box()->click();
  inactivity->time()->setTime(QTime(1, 30));
  Control<CycleCheckBox>("osdtime")->click();
  window.pages()->setCurrentIndex(2);
  Control<QCheckBox>("cmn-ratio-on")->click();
  // A restart control: the restart's shutdown writes its new state with the others.
  window.pages()->setCurrentIndex(3);
  Control<QCheckBox>("update-check")->click();
  EXPECT_EQ(restarts_, (std::vector<std::string>{"/nosplash /cfg"}));

  const CloseValues close;
  SettingsHolders closing = holders_;
  closing.close = &close;
  ASSERT_TRUE(store_->WriteMany(CloseSettingsBatch(SettingsKeys(), closing)));

  std::vector<std::string> expected = kShutdownOrder;
  expected.insert(expected.end(), {"update-check", "update-silent", "hlsget"});
  EXPECT_EQ(KeysInFile(userFile_, "Settings"), expected);
  const std::map<std::string, std::string> changed = {
      {"playlist-side", "1"},
      {"playlist-style", "1"},
      {"mux", "0"},
      {"playlist-scale", "140"},
      {"cmn-tvgshift", "3"},
      {"cache", "1500"},
      {"aulang", "ru,en"},
      {"rec-dir", "/tmp/rec/"},
      {"url-m3u", "http://lists.example.net/tv.m3u"},
      {"inactivetime", "1.5"},
      {"osdtime", "1"},
      {"cmn-ratio-on", "1"},
      {"cfgpage", "3"},
      {"update-check", "0"},
      {"update-silent", "0"},
      {"hlsget", "1"}};
  for (const auto& [key, value] : changed) {
    EXPECT_EQ(IniReadText(userFile_, "Settings", key, "<missing>"), value) << key;
  }
}

// The restart controls restart with "/nosplash /cfg" while the window is open (the remote
// control first shows its addresses), the update box switched on restarts without reopening
// the window, the rewind mode raises a short cache to 1000, the provider link restarts into
// the provider dialog, and during a foreground recording a box flips back with no restart.
TEST_F(SettingsWindowTest, RestartControlsRestartWithTheirArguments) {
  SettingsWindow& window = MakeWindow();
  window.ShowSettings(1);
  Control<QCheckBox>("rcserv")->click();
  ASSERT_EQ(restarts_, (std::vector<std::string>{"/nosplash /cfg"}));
  EXPECT_FALSE(window.isVisible());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("192.168.1.20:1331"), std::string::npos) << messages_[0];
  EXPECT_NE(messages_[0].find("10.8.0.3:1331"), std::string::npos) << messages_[0];
  EXPECT_EQ(state_.Changed("rcserv"), std::optional<std::string>("1"));

  window.ShowSettings(3);
  Control<QCheckBox>("update-check")->click();  // off
  EXPECT_EQ(restarts_.back(), "/nosplash /cfg");
  window.ShowSettings(3);
  Control<QCheckBox>("update-check")->click();  // on again
  EXPECT_EQ(restarts_.back(), " ");

  panel_.cache = "500";
  window.ShowSettings(0);
  Control<QCheckBox>("rec-delay")->click();
  EXPECT_EQ(restarts_.back(), "/nosplash /cfg");
  EXPECT_EQ(panel_.cache, "1000");
  EXPECT_TRUE(panel_.rewindMode);

  window.ShowSettings(0);
  ClickLink(window.generalPage()->providerLink());
  EXPECT_EQ(restarts_.back(), "/preconf");

  window.RestartForSetting(RestartControl::kEngineSwitch);
  EXPECT_EQ(IniReadText(userFile_, "Settings", "usedshow", ""), "1");

  recording_ = true;
  const size_t restartCount = restarts_.size();
  window.ShowSettings(1);
  Control<QCheckBox>("hlsget")->click();
  EXPECT_TRUE(Control<QCheckBox>("hlsget")->isChecked());
  EXPECT_TRUE(panel_.preprocessor);
  Control<QCheckBox>("expertmode")->click();
  EXPECT_FALSE(Control<QCheckBox>("expertmode")->isChecked());
  ClickLink(window.generalPage()->providerLink());
  EXPECT_EQ(restarts_.size(), restartCount);
  EXPECT_TRUE(window.isVisible());
}

// The statistics button asks; Yes appends the digests of both report addresses to "sroff" in
// the file at once, clears the addresses for this run, hides the button and restarts with
// "/cfg". At start-up an opted-out address is cleared without asking.
TEST_F(SettingsWindowTest, StatisticsOptOutWritesTheDigestsAndRestarts) {
  const std::string stat = "http://stat.example.net/r";
  const std::string log = "http://log.example.net/l";
  list_.statisticsAddress = stat;
  list_.logReportAddress = log;
  SettingsWindow& window = MakeWindow();
  window.ShowSettings(0);
  auto* button = Control<QToolButton>("sroff");
  EXPECT_TRUE(button->isVisible());
  answer_ = MessageAnswer::kNo;
  button->click();
  EXPECT_TRUE(restarts_.empty());
  EXPECT_EQ(IniReadText(userFile_, "Settings", "sroff", ""), "");
  answer_ = MessageAnswer::kYes;
  button->click();
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_NE(messages_[1].find(stat + "\n" + log), std::string::npos);
  EXPECT_EQ(IniReadText(userFile_, "Settings", "sroff", ""),
            Md5Hex(stat) + "|" + Md5Hex(log) + "|");
  EXPECT_EQ(restarts_, (std::vector<std::string>{"/cfg"}));
  EXPECT_TRUE(list_.statisticsAddress.empty());
  EXPECT_TRUE(list_.logReportAddress.empty());
  EXPECT_FALSE(button->isVisibleTo(window.generalPage()));

  list_.statisticsAddress = stat;
  list_.logReportAddress = "http://log.example.net/other";
  window.StatisticsOptOut(false);
  EXPECT_TRUE(list_.statisticsAddress.empty());
  EXPECT_EQ(list_.logReportAddress, "http://log.example.net/other");
  EXPECT_TRUE(button->isVisibleTo(window.generalPage()));
}

// The colour link opens one dialog per interface colour, each starting from that colour;
// Cancel stops the sequence, the colours chosen before it are kept and the others keep their
// fields; the colours are then applied. The link is enabled only with its box on.
TEST_F(SettingsWindowTest, ColourSequenceKeepsTheColoursChosenBeforeCancel) {
  store_->WriteText("colors", ";;;;1234;;;");
  std::vector<std::pair<int, unsigned>> asked;
  customize_ = [&](SettingsWindowInputs& inputs) {
    inputs.pickColor = [&](int index,
                           const std::vector<unsigned>& colors) -> std::optional<unsigned> {
      asked.emplace_back(index, colors[index]);
      if (index == 3) return std::nullopt;
      return 0x0000ff + static_cast<unsigned>(index);
    };
  };
  SettingsWindow& window = MakeWindow();
  int applied = 0;
  QObject::connect(&window, &SettingsWindow::colorsChanged, [&] { ++applied; });
  window.ShowSettings(1);
  ClickLink(window.ControlFor("colors"));
  const std::vector<std::pair<int, unsigned>> expectedAsked = {
      {0, 0x101010}, {1, 0x202020}, {2, 0x303030}, {3, 0x404040}};
  EXPECT_EQ(asked, expectedAsked);
  EXPECT_EQ(windows_.colors, "255;256;257;;1234;;;");
  EXPECT_EQ(applied, 1);
  Control<QCheckBox>("usercolors")->click();
  EXPECT_FALSE(windows_.userColors);
  EXPECT_EQ(applied, 2);
  EXPECT_FALSE(window.ControlFor("colors")->isEnabled());
}

// The window is centred on its reference window and moved onto the screen when that lies at
// an edge; hiding it returns from a settings preview, also by the Escape key.
TEST_F(SettingsWindowTest, ShownCentredOnTheScreenAndHiddenWithThePreviewReturn) {
  EXPECT_EQ(SettingsWindow::CentredPosition(QRect(100, 100, 400, 300), QSize(200, 101),
                                            QRect(0, 0, 1024, 600)),
            QPoint(200, 199));
  EXPECT_EQ(SettingsWindow::CentredPosition(QRect(900, 500, 300, 200), QSize(400, 300),
                                            QRect(0, 0, 1024, 600)),
            QPoint(624, 300));
  EXPECT_EQ(SettingsWindow::CentredPosition(QRect(-300, -200, 100, 100), QSize(400, 300),
                                            QRect(0, 0, 1024, 600)),
            QPoint(0, 0));
  QWidget reference;
  reference.setGeometry(850, 450, 300, 200);
  reference.show();
  customize_ = [&](SettingsWindowInputs& inputs) {
    inputs.referenceWindow = [&] { return &reference; };
  };
  SettingsWindow& window = MakeWindow();
  window.ShowSettings(1);
  test::PumpEvents(200);
  EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(window.frameGeometry()));
  EXPECT_EQ(window.pages()->currentIndex(), 1);
  window.closeButton()->click();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(previewReturns_, 1);
  window.ShowSettings();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&window, &escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(previewReturns_, 2);
  // Its own close box only hides it.
  window.ShowSettings();
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(previewReturns_, 3);
}

// The channel page edits the playback core's settings panel and asks for the option building
// each control needs; a value changed by a key is shown on the page again.
TEST_F(SettingsWindowTest, ChannelPageEditsThePlaybackPanel) {
  channels_.CurrentIndex = 1;
  SettingsWindow& window = MakeWindow();
  std::vector<std::string> calls;
  QObject::connect(&window, &SettingsWindow::applySettings, [&](Sender sender) {
    calls.push_back("settings " + std::to_string(int(sender)));
  });
  QObject::connect(&window, &SettingsWindow::applySettingsNow,
                   [&](Sender sender) { calls.push_back("now " + std::to_string(int(sender))); });
  QObject::connect(&window, &SettingsWindow::commonSettingChanged, [&](CommonSetting box) {
    calls.push_back("common " + std::to_string(int(box)));
  });
  window.ShowSettings(2);
  test::PumpEvents(100);
  SettingsChannelPage& page = *window.channelPage();
  EXPECT_EQ(page.nameField()->text(), "Канал 1");
  FlatSlider* contrast = page.slider(0);
  ClickAt(contrast, contrast->width() - 2);
  EXPECT_EQ(panel_.contrast, 200);
  EXPECT_EQ(calls.back(), "settings " + std::to_string(int(Sender::kNone)));
  page.deinterlaceList()->setCurrentIndex(7);
  emit page.deinterlaceList()->activated(7);
  EXPECT_EQ(panel_.deinterlace, 7);
  EXPECT_EQ(calls.back(), "now " + std::to_string(int(Sender::kDeinterlaceList)));
  Control<QCheckBox>("cmn-ratio-on")->click();
  EXPECT_TRUE(panel_.commonRatioOn);
  EXPECT_EQ(calls.back(), "common " + std::to_string(int(CommonSetting::kAspect)));
  page.resetButton()->click();
  EXPECT_EQ(panel_.contrast, 100);
  // A key raised the brightness: the slider follows.
  panel_.brightness = 150;
  panel_.audioTrackEntries = 12;
  window.RefreshControls();
  EXPECT_EQ(page.slider(1)->position(), 150);
  EXPECT_EQ(page.audioTrackList()->count(), 12);
  EXPECT_EQ(page.audioTrackList()->itemText(11), "11");
}

// Field 15 (the guide id) of a channel's settings.
std::string GuideIdOf(const Channel& channel) { return GetField(channel.Settings, '|', 15); }

// Automatic matching on a real channel list and a real JTV guide: it runs on its worker
// thread while the window keeps answering, switches through every channel without playing,
// and stores the proposed guide name in each channel's settings; a channel whose own name has
// a guide keeps no guide id. The channel that was current is switched to again.
TEST_F(SettingsWindowTest, AutoMatchGuidesProposesRealGuideNames) {
  const fs::path guide = profile_->path() / "TVGuide";
  fs::create_directories(guide);
  ASSERT_GT(UnzipFiles((test::TestDataDir() / "jtv/topiptvinfo__epg/topiptvinfo_jtv.zip").string(),
                       guide.string(), "*.*"),
            300);
  GuideStore guideStore(guide.string());
  guideStore.RebuildGuideNames(false);
  ASSERT_GT(guideStore.GuideNames().size(), 150u);
  channels_.ClearEntries();
  channels_.HighIndex = 0;
  ParseM3u(channels_, test::ReadFile(test::TestDataDir() / "m3u/JekaLich__smtk/TV.m3u"), {});
  ASSERT_EQ(channels_.HighIndex, 147);
  channels_.CurrentIndex = 5;

  test::EnsureRuntimeDir();
  TVLCPlugin engine(0, test::kHeadlessEngineArguments, (profile_->path() / "engine.ini").string());
  ASSERT_TRUE(engine.Usable()) << engine.CreateError();
  test::FakeUserInterface ui;
  PlayerEnvironment environment;
  environment.ui = &ui;
  PlayerCore core(channels_, panel_, engine, nullptr, environment);
  int sawIndex = -1;
  customize_ = [&](SettingsWindowInputs& inputs) {
    inputs.channelHasGuide = [&] {
      GuideChannel channel;
      channel.index = channels_.CurrentIndex;
      channel.name = channels_[channels_.CurrentIndex].Name;
      channel.guideId = panel_.guideId;
      return guideStore.GuideForChannel(channel, 0).list != nullptr;
    };
  };
  answer_ = MessageAnswer::kNo;  // no logos
  SettingsWindow& window = MakeWindow();
  window.SetGuideNames(guideStore.GuideNames());
  QObject::connect(&window, &SettingsWindow::applySettings,
                   [&](Sender sender) { core.ApplySettings(sender); });
  QObject::connect(&window, &SettingsWindow::autoMatchBegins,
                   [&] { core.State().playOnSwitch = false; });
  QObject::connect(&window, &SettingsWindow::autoMatchChannel, [&](int index) {
    core.SwitchToChannel(index, Sender::kNone);
    window.RefreshControls();
  });
  QObject::connect(&window, &SettingsWindow::autoMatchEnds, [&](int index) {
    sawIndex = index;
    core.State().playOnSwitch = true;
  });
  std::vector<std::string> osd;
  QObject::connect(&window, &SettingsWindow::osdMessageRequested,
                   [&](const QString& text) { osd.push_back(text.toStdString()); });

  ASSERT_TRUE(window.AutoMatchGuides());
  EXPECT_FALSE(window.AutoMatchGuides()) << "a second run started beside the first";
  ASSERT_TRUE(window.WaitForAutoMatch(120000));
  EXPECT_EQ(messages_.size(), 1u);  // the logo question
  EXPECT_EQ(sawIndex, 5);
  EXPECT_EQ(osd, (std::vector<std::string>{"Автоматическое сопоставление : OK"}));
  const std::map<std::string, std::string> matches = {{"FOX News HD", "Fox News US"},
                                                      {"BBC World", "BBC World News"},
                                                      {"Кинопоказ HD", "Кинопоказ HD-1"},
                                                      {"Матч Премьер", "Матч! Премьер"},
                                                      {"Eurosport 1", "Eurosport 1 HD"},
                                                      {"Футбол", "Футбол HD"},
                                                      {"Россия 24", ""},
                                                      {"Eurosport 2", ""}};
  std::map<std::string, std::string> found;
  int proposed = 0;
  for (int i = 1; i <= channels_.HighIndex; ++i) {
    if (matches.count(channels_[i].Title)) found[channels_[i].Title] = GuideIdOf(channels_[i]);
    proposed += !GuideIdOf(channels_[i]).empty();
  }
  EXPECT_EQ(found, matches);
  EXPECT_GT(proposed, 50);
}

// The "Поиск" button proposes the most similar guide name for the current channel when its
// own name has no guide, and leaves the guide list empty when nothing scores above 20.
TEST_F(SettingsWindowTest, SearchButtonProposesTheGuideName) {
  channels_[2].Title = "Матч Премьер HD";
  channels_[2].Name = channels_[2].Title;
  channels_.CurrentIndex = 2;
  int applied = 0;
  SettingsWindow& window = MakeWindow();
  QObject::connect(&window, &SettingsWindow::applySettings, [&](Sender sender) {
    if (sender == Sender::kGuideShift) ++applied;
  });
  window.SetGuideNames({"Матч! Премьер", "Матч! HD 50FPS", "Первый канал Европа"});
  window.ShowSettings(2);
  panel_.guideId = "old";
  window.RefreshControls();
  window.channelPage()->searchButton()->click();
  EXPECT_EQ(panel_.guideId, "Матч! Премьер");
  EXPECT_EQ(window.channelPage()->guideList()->currentText(), "Матч! Премьер");
  EXPECT_EQ(applied, 1);
  EXPECT_TRUE(window.channelPage()->searchButton()->isEnabled());
  window.SetGuideNames({"Animal Planet HD", "CNN"});
  window.channelPage()->searchButton()->click();
  EXPECT_EQ(panel_.guideId, "");
  EXPECT_EQ(applied, 2);
}

// The page "Общие" asks for its actions: the reload button and its menu entry, the guide
// update (nothing with a blank address; once, with the button disabled until the update
// ends), the list menu under its link (only the refresh during a foreground recording), and
// the audio language box for a language other than "Auto".
TEST_F(SettingsWindowTest, GeneralPageAsksForItsActions) {
  SettingsWindow& window = MakeWindow();
  std::vector<std::string> calls;
  QObject::connect(&window, &SettingsWindow::reloadChannelList,
                   [&](bool all) { calls.push_back(all ? "reload all" : "reload"); });
  QObject::connect(&window, &SettingsWindow::guideUpdateRequested,
                   [&] { calls.push_back("guide"); });
  QObject::connect(&window, &SettingsWindow::refreshProviderEntries,
                   [&] { calls.push_back("refresh"); });
  QObject::connect(&window, &SettingsWindow::providerMenuRequested,
                   [&](QPoint) { calls.push_back("menu"); });
  QObject::connect(&window, &SettingsWindow::applyGlobals,
                   [&](Sender) { calls.push_back("globals"); });
  window.ShowSettings(0);
  SettingsGeneralPage& page = *window.generalPage();
  page.reloadButton()->click();
  page.reloadButton()->menu()->actions().front()->trigger();
  QToolButton* update = page.guideUpdateButton();
  update->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"reload", "reload all"}));
  calls.clear();
  Control<QComboBox>("url-tvg")->setCurrentIndex(0);
  EXPECT_EQ(list_.guideAddress, kGuideAddressSuggestions[0]);
  update->click();
  update->click();
  EXPECT_EQ(calls, (std::vector<std::string>{"guide"}));
  EXPECT_FALSE(update->isEnabled());
  EXPECT_TRUE(window.guideProgress()->isVisible());
  window.GuideUpdateFinished();
  EXPECT_TRUE(update->isEnabled());
  EXPECT_FALSE(window.guideProgress()->isVisible());

  calls.clear();
  auto* manage = page.findChild<LinkLabel*>();  // the first link: "Управление списками каналов"
  ASSERT_NE(manage, nullptr);
  ClickLink(manage);
  recording_ = true;
  ClickLink(manage);
  EXPECT_EQ(calls, (std::vector<std::string>{"refresh", "menu", "refresh"}));

  calls.clear();
  auto* language = Control<QComboBox>("aulang");
  language->setCurrentIndex(1);
  emit language->activated(1);
  EXPECT_EQ(panel_.audioLanguage, "ru");
  EXPECT_EQ(calls, (std::vector<std::string>{"globals"}));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("Auto"), std::string::npos);
}

// The audio device list asks the engine's list each time it drops down and keeps the choice by
// name (a device that went away gives "Auto", the empty value); the interface list holds
// "Auto" and the machine's IPv4 addresses without loopback.
TEST_F(SettingsWindowTest, DeviceAndInterfaceListsComeFromTheEngineAndTheMachine) {
  std::vector<std::string> devices = {"Auto", "Первая карта", "Вторая карта"};
  int asked = 0;
  customize_ = [&](SettingsWindowInputs& inputs) {
    inputs.audioDevices = [&] {
      ++asked;
      return devices;
    };
    inputs.interfaceAddresses = nullptr;  // the machine's own
  };
  SettingsWindow& window = MakeWindow();
  window.ShowSettings(0);
  auto* list = Control<QComboBox>("audio-card");
  const int before = asked;
  list->showPopup();
  list->hidePopup();
  EXPECT_EQ(asked, before + 1);
  ASSERT_EQ(list->count(), 3);
  list->setCurrentIndex(2);
  emit list->activated(2);
  EXPECT_EQ(panel_.audioDevice, "Вторая карта");
  devices = {"Auto", "Вторая карта"};
  list->showPopup();
  list->hidePopup();
  EXPECT_EQ(list->currentText(), "Вторая карта");
  devices = {"Auto", "Третья карта"};
  list->showPopup();
  list->hidePopup();
  EXPECT_EQ(list->currentText(), "Auto");
  EXPECT_EQ(panel_.audioDevice, "");

  std::vector<std::string> addresses;
  LocalIpAddresses(&addresses, true, '|');
  auto* interfaces = Control<QComboBox>("miff");
  ASSERT_EQ(interfaces->count(), static_cast<int>(addresses.size()) + 1);
  EXPECT_EQ(interfaces->itemText(0), "Auto");
  for (size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(interfaces->itemText(static_cast<int>(i) + 1).toStdString(), addresses[i]);
    EXPECT_NE(addresses[i].rfind("127.", 0), 0u) << addresses[i];
  }
  EXPECT_EQ(interfaces->currentText(), "Auto");  // "?" at start-up, no provider subnet
}

}  // namespace
}  // namespace kvelo
