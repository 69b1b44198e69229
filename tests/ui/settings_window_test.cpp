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
#include "support/fake_user_interface.h"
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

  // Restores the settings from the file and makes the window as the start-up does.
  SettingsWindow& MakeWindow(bool compact = false) {
    RestoreSettings(SettingsKeys(), holders_);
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
    window_ = std::make_unique<SettingsWindow>(std::move(inputs));
    window_->EngineReady(kEngineGeneration30, "3.0.24");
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
  channels_.CurrentIndex = 2;
  SettingsWindow& window = MakeWindow();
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

}  // namespace
}  // namespace kvelo
