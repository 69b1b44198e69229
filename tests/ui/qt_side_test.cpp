// The Qt side: key mapping, window translation, the flat slider.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

#include "app/translation.h"
#include "platform/keys.h"
#include "support/test_support.h"
#include "ui/flat_slider.h"
#include "ui/player_ui.h"
#include "ui/qt_keys.h"
#include "ui/status_timer.h"
#include "ui/stay_on_top.h"
#include "ui/translate_window.h"
#include "ui/window_layout.h"
#include "ui_app.h"
#include "x11_windows.h"

namespace kvelo {
namespace {

void App() { ASSERT_NE(test::UiApp(), nullptr); }

// Qt keys become the virtual-key numbers the command map, the "Keys" section and the remote
// page use; keypad keys keep their own numbers.
TEST(QtKeys, MapToVirtualKeys) {
  struct Case {
    int qtKey;
    bool keypad;
    int vk;
  } cases[] = {
      {Qt::Key_A, false, 65},         {Qt::Key_Z, false, 90},        {Qt::Key_0, false, 48},
      {Qt::Key_5, true, 101},         {Qt::Key_F1, false, 112},      {Qt::Key_F12, false, 123},
      {Qt::Key_PageUp, false, 33},    {Qt::Key_PageDown, false, 34}, {Qt::Key_Left, false, 37},
      {Qt::Key_Down, false, 40},      {Qt::Key_Return, false, 13},   {Qt::Key_Enter, true, 13},
      {Qt::Key_Escape, false, 27},    {Qt::Key_Space, false, 32},    {Qt::Key_Backspace, false, 8},
      {Qt::Key_Question, false, 191}, {Qt::Key_Slash, false, 191},   {Qt::Key_Plus, true, 107},
      {Qt::Key_Minus, true, 109},     {Qt::Key_Asterisk, true, 106}, {Qt::Key_Equal, false, 187},
      {Qt::Key_Minus, false, 189},    {Qt::Key_Asterisk, false, 56}, {Qt::Key_Insert, false, 45},
      {Qt::Key_Clear, true, 12},      {Qt::Key_Home, true, 36},      {Qt::Key_yen, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyFromQt(c.qtKey, c.keypad), c.vk) << std::hex << c.qtKey;
  }
  EXPECT_EQ(ModifiersFromQt(Qt::ShiftModifier | Qt::ControlModifier), kModShift | kModCtrl);
  EXPECT_EQ(ModifiersFromQt(Qt::AltModifier | Qt::KeypadModifier), kModAlt);
  EXPECT_EQ(AppCommandFromQt(Qt::Key_VolumeUp), kAppCmdVolumeUp);
  EXPECT_EQ(AppCommandFromQt(Qt::Key_MediaTogglePlayPause), kAppCmdPlayPause);
  EXPECT_EQ(AppCommandFromQt(Qt::Key_ChannelDown), kAppCmdChannelDown);
  EXPECT_EQ(AppCommandFromQt(Qt::Key_A), 0);
}

// Translation reaches combo entries, tab captions, the control's direct children and every
// menu item (submenus too); the key name after a tab is kept.
TEST(TranslateWindow, WidgetsAndMenus) {
  App();
  test::ScratchDir dir("translate-window");
  const std::string file = (dir / "player.lng").string();
  test::WriteFile(file, TranslationKey("Выход") + "=Exit\n" + TranslationKey("Меню") + "=Menu\n" +
                            TranslationKey("Каналы") + "=Channels\n" + TranslationKey("Громкость") +
                            "=Volume\n" + TranslationKey("Настройки") + "=Settings\n");
  QWidget window;
  auto* button = new QPushButton("Меню", &window);
  auto* inner = new QWidget(&window);
  auto* deep = new QLabel("Выход", inner);  // two levels down: not translated
  QMenu menu;
  menu.addAction("Выход\t(Alt+X)");
  QMenu* channels = menu.addMenu("Каналы");
  channels->addAction("Громкость");
  menu.addSeparator();
  TranslateWindow(&window, &menu, file);
  EXPECT_EQ(button->text(), "Menu");
  EXPECT_EQ(deep->text(), "Выход");
  EXPECT_EQ(menu.actions()[0]->text(), "Exit\t(Alt+X)");
  EXPECT_EQ(channels->title(), "Channels");
  EXPECT_EQ(channels->actions()[0]->text(), "Volume");

  QComboBox combo;
  combo.addItems({"Громкость", "Неизвестно"});
  TranslateWindow(&combo, nullptr, file);
  EXPECT_EQ(combo.itemText(0), "Volume");
  EXPECT_EQ(combo.itemText(1), "Неизвестно");
  QTabWidget tabs;
  tabs.addTab(new QWidget, "Настройки");
  TranslateWindow(&tabs, nullptr, file);
  EXPECT_EQ(tabs.tabText(0), "Settings");
}

// The flat slider maps a press to maximum × (x + 1) / (width − 2) and shows "#" as a number
// around its neutral point.
TEST(FlatSlider, PressPositionAndPictureNumber) {
  App();
  FlatSlider slider;
  slider.resize(102, 10);
  slider.setMaximum(200);
  EXPECT_EQ(slider.positionForX(0), 2);
  EXPECT_EQ(slider.positionForX(49), 100);
  EXPECT_EQ(slider.positionForX(150), 200);
  EXPECT_EQ(slider.positionForX(-5), 0);
  slider.setCaption("#");
  slider.setNeutralOffset(50);
  slider.setPosition(100);
  EXPECT_EQ(slider.shownText(), "0");
  slider.setPosition(150);
  EXPECT_EQ(slider.shownText(), "25");
  slider.setCaption("0:01 / 0:10");
  EXPECT_EQ(slider.shownText(), "0:01 / 0:10");
}

// "colors" fields replace the built-in colours one by one; empty or bad fields keep them, and a
// field counts only when a ";" follows it.
TEST(InterfaceColors, FieldsReplaceBuiltIns) {
  const std::vector<unsigned> builtIn = {15000804, 11316396, 4868682, 12690547,
                                         10724259, 7105644,  15456194};
  EXPECT_EQ(InterfaceColors(""), builtIn);
  std::vector<unsigned> expected = builtIn;
  expected[0] = 255;
  expected[2] = 0;
  EXPECT_EQ(InterfaceColors("255;;0;x;"), expected);
  EXPECT_EQ(InterfaceColors("255"), builtIn);
  EXPECT_EQ(InterfaceColors("99999999;"), builtIn);  // beyond 0xFFFFFF
}

// The inactivity time is hours (decimal point or comma), at least a minute; "0" is off.
TEST(InactivityLimit, HoursToSeconds) {
  EXPECT_EQ(InactivityLimitSeconds("0"), 0);
  EXPECT_EQ(InactivityLimitSeconds(""), 0);
  EXPECT_EQ(InactivityLimitSeconds("3"), 10800);
  EXPECT_EQ(InactivityLimitSeconds("1,5"), 5400);
  EXPECT_EQ(InactivityLimitSeconds("0.25"), 900);
  EXPECT_EQ(InactivityLimitSeconds("0.001"), 60);
  EXPECT_EQ(InactivityLimitSeconds("abc"), 0);
}

// Keeping a window on top leaves its flags alone, so that showing it again keeps its native
// child windows (the engine draws into one); a hidden window carries the state into its next
// mapping.
TEST(StaysOnTop, KeepsNativeChildWindows) {
  App();
  QWidget top;
  top.resize(200, 100);
  auto* child = new QWidget(&top);
  child->setAttribute(Qt::WA_NativeWindow);
  child->setGeometry(0, 0, 100, 50);
  top.show();
  ASSERT_TRUE(test::PumpUntil([&] { return top.windowHandle()->isExposed(); }, 5000));
  const unsigned long childId = child->winId();
  const unsigned long topId = top.winId();
  auto above = [&] {
    const std::vector<std::string> states = test::WindowStates(topId);
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end();
  };

  SetStaysOnTop(top.windowHandle(), true);
  top.hide();
  test::PumpEvents(100);
  SetStaysOnTop(top.windowHandle(), false);
  EXPECT_FALSE(above());
  SetStaysOnTop(top.windowHandle(), true);
  EXPECT_TRUE(above()) << "the hidden window does not carry the state";
  top.show();
  test::PumpEvents(300);
  EXPECT_FALSE(top.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(top.winId(), topId);
  EXPECT_TRUE(test::WindowExists(childId)) << "the native child window was destroyed";
}

// The playing-time text: minutes and seconds with two digits, hours only when not 0.
TEST(PlayerUi, TimeText) {
  EXPECT_EQ(StatusTimer::TimeText(65, 600), "01:05 / 10:00");
  EXPECT_EQ(StatusTimer::TimeText(3725, 7200), "1:02:05 / 2:00:00");
  EXPECT_EQ(StatusTimer::TimeText(5, 0), "");
}

// The recording label shows the elapsed time with hours and the file size in rounded megabytes.
TEST(PlayerUi, RecordingText) {
  EXPECT_EQ(StatusTimer::RecordingText(0, 0), "REC 00:00:00  0 Mb");
  EXPECT_EQ(StatusTimer::RecordingText(3725, 5 * 1048576 + 600000), "REC 01:02:05  6 Mb");
  EXPECT_EQ(StatusTimer::RecordingText(59, 400000), "REC 00:00:59  0 Mb");
}

// The control panel has seek buttons whose tooltips name the seek and its key, like the rate
// buttons beside them.
TEST(PlayerUi, SeekAndRateButtonTooltips) {
  App();
  PlayerUi ui;
  struct Case {
    PanelButton button;
    const char* tip;
  } cases[] = {
      {PanelButton::kSeekBack, "Перемотать назад (Shift+Left)"},
      {PanelButton::kSeekForward, "Перемотать вперёд (Shift+Right)"},
      {PanelButton::kSlower, "Замедлить (Ctrl+Left)"},
      {PanelButton::kFaster, "Ускорить (Ctrl+Right)"},
  };
  for (const Case& c : cases) {
    QToolButton* button = ui.mainWindow()->button(c.button);
    ASSERT_NE(button, nullptr) << c.tip;
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.tip));
    EXPECT_FALSE(button->isHidden()) << c.tip;
  }
}

}  // namespace
}  // namespace kvelo
