#include "app/command_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_commands.h"
#include "platform/keys.h"

namespace kvelo {
namespace {

// The windows as the command map sees them: state set by the test, actions recorded as text.
class FakeWindows : public CommandMapTarget {
 public:
  std::vector<std::string> calls;
  bool guide = false, list = false, surfing = false, fullScreen = false, docked = true;
  bool mainVisible = true, listLeft = false, channelCurrent = true, archive = false;
  bool playing = true, osd = false, osdAdjust = false, numberVisible = false;
  int lastChannel = 150, modifiersNow = 0;
  std::string numberText;

  void Log(std::string text) { calls.push_back(std::move(text)); }
  void ExecuteMenuCommand(int command) override { Log("cmd " + std::to_string(command)); }
  void RecordActivity() override {}
  bool GuideVisible() const override { return guide; }
  bool ListVisible() const override { return list; }
  bool SurfingVisible() const override { return surfing; }
  bool FullScreen() const override { return fullScreen; }
  bool Docked() const override { return docked; }
  bool MainWindowVisible() const override { return mainVisible; }
  bool ListAtLeftEdge() const override { return listLeft; }
  bool ChannelCurrent() const override { return channelCurrent; }
  bool ArchivePlaying() const override { return archive; }
  bool Playing() const override { return playing; }
  int LastChannelNumber() const override { return lastChannel; }
  void GuideSelectEdge(bool last) override { Log(last ? "guide last" : "guide first"); }
  void GuideMoveSelection(int step) override { Log("guide move " + std::to_string(step)); }
  void GuideActivateSelection() override { Log("guide activate"); }
  void ListSelectEdge(bool last) override { Log(last ? "list last" : "list first"); }
  void ListMoveSelection(int step) override { Log("list move " + std::to_string(step)); }
  void ListToggleGroupOfSelection() override { Log("list group"); }
  void ListActivateSelection() override { Log("list activate"); }
  void ShowList(bool visible) override {
    list = visible;
    Log(visible ? "list show" : "list hide");
  }
  void SeekBack() override { Log("seek back"); }
  void SeekForward() override { Log("seek forward"); }
  void ChangeRate(double delta) override { Log(delta > 0 ? "rate up" : "rate down"); }
  void ToggleMute() override { Log("mute"); }
  void StopOrStopRecording() override { Log("stop"); }
  void PlayLastAgain() override { Log("play again"); }
  void Pause() override { Log("pause"); }
  void AdjustStep(AdjustMode mode, int step) override {
    Log("adjust " + std::to_string(static_cast<int>(mode)) + " " + std::to_string(step));
  }
  void ChangeZoom(int delta, bool reset) override {
    Log(reset ? "zoom reset" : "zoom " + std::to_string(delta));
  }
  void CycleAspectRatio() override { Log("aspect"); }
  void CycleFitToWidth() override { Log("fit"); }
  void ResizeVideoWindow(int percent) override { Log("resize " + std::to_string(percent)); }
  bool OsdVisible() const override { return osd; }
  bool OsdShowsAdjustment() const override { return osdAdjust; }
  void ShowAdjustment(AdjustMode mode) override {
    Log("show adjust " + std::to_string(static_cast<int>(mode)));
  }
  void ShowChannelInfo() override { Log("show info"); }
  bool NumberLabelVisible() const override { return numberVisible; }
  std::string NumberLabelText() const override { return numberText; }
  void ShowNumberLabel(const std::string& text) override {
    numberVisible = true;
    numberText = text;
    Log("number '" + text + "'");
  }
  void CommitNumber(int number) override {
    numberVisible = false;
    Log("commit " + std::to_string(number));
  }
  void SelectChannelFromSelector(int index) override { Log("select " + std::to_string(index)); }
  void StartAgentAndClose() override { Log("agent"); }
  int CurrentModifiers() const override { return modifiersNow; }
};

using Calls = std::vector<std::string>;

class CommandMapTest : public ::testing::Test {
 protected:
  double now = 1000.0;
  FakeWindows windows;
  HotKeyTable hotKeys;
  CommandMap map{windows, hotKeys, [this] { return now; }};

  Calls Press(int key, int modifiers = 0) {
    windows.calls.clear();
    map.VideoKeyDown(key, modifiers);
    now += 1.0;  // far enough apart not to be double presses
    return windows.calls;
  }
};

// Default hot keys run their commands; Page Up/Down switch channels backward and forward.
TEST_F(CommandMapTest, HotKeysRunTheirCommands) {
  EXPECT_EQ(Press(kVkPrior), Calls{"cmd 45"});
  EXPECT_EQ(Press(kVkNext), Calls{"cmd 46"});
  EXPECT_EQ(Press('F'), Calls{"cmd 0"});
  EXPECT_EQ(Press('F', kModCtrl), Calls{"cmd 1"});
  EXPECT_EQ(Press('F', kModCtrl | kModExtended), Calls{"cmd 1"});
  EXPECT_EQ(Press('X', kModAlt), Calls{"cmd 64"});
  EXPECT_EQ(Press(kVkF1 + 3, kModAlt), Calls{"cmd 64"});  // Alt+F4
  EXPECT_EQ(Press('Q'), Calls{});
}

// Shift+Insert acts as Ctrl+V and so opens the clipboard address only when Ctrl+V is bound.
TEST_F(CommandMapTest, ShiftInsertPastesOnlyWhenCtrlVIsBound) {
  EXPECT_EQ(Press(kVkInsert, kModShift), Calls{"cmd 38"});
  hotKeys.Set(kCmdOpenClipboard, {});
  EXPECT_EQ(Press(kVkInsert, kModShift), Calls{});
}

// Up/Down move the guide first, then the list, else change volume or the adjustment.
TEST_F(CommandMapTest, UpDownFollowTheVisiblePanels) {
  EXPECT_EQ(Press(kVkUp), Calls{"cmd 40"});
  EXPECT_EQ(Press(kVkDown), Calls{"cmd 41"});
  map.SetAdjustMode(AdjustMode::kContrast);
  EXPECT_EQ(Press(kVkUp), Calls{"adjust 2 1"});
  windows.list = true;
  EXPECT_EQ(Press(kVkDown), Calls{"list move 1"});
  windows.guide = true;
  EXPECT_EQ(Press(kVkUp), Calls{"guide move -1"});
}

// Left/Right: channels when a channel is current, seeking otherwise, and list/guide toggles.
TEST_F(CommandMapTest, LeftRightChannelsSeekAndPanels) {
  EXPECT_EQ(Press(kVkLeft), Calls{"cmd 45"});
  EXPECT_EQ(Press(kVkRight), Calls{"cmd 46"});
  windows.channelCurrent = false;
  EXPECT_EQ(Press(kVkLeft), Calls{"seek back"});
  EXPECT_EQ(Press(kVkRight), Calls{"seek forward"});
  windows.playing = false;
  EXPECT_EQ(Press(kVkRight), Calls{"cmd 46"});
  windows.list = true;
  EXPECT_EQ(Press(kVkLeft), Calls{"cmd 49"});
  EXPECT_EQ(Press(kVkRight), Calls{"list hide"});
  windows.list = true;
  windows.guide = true;
  EXPECT_EQ(Press(kVkRight), Calls{"cmd 49"});
}

// With the list on the left side, Left hides the list and Right opens the guide.
TEST_F(CommandMapTest, ListOnTheLeftExchangesLeftAndRight) {
  windows.list = true;
  windows.listLeft = true;
  EXPECT_EQ(Press(kVkLeft), Calls{"list hide"});
  windows.list = true;
  EXPECT_EQ(Press(kVkRight), Calls{"cmd 49"});
}

// A double Left with the list shown also toggles the group of the selection.
TEST_F(CommandMapTest, DoubleLeftTogglesGroup) {
  windows.list = true;
  map.VideoKeyDown(kVkLeft, 0);
  now += 0.2;
  windows.calls.clear();
  map.VideoKeyDown(kVkLeft, 0);
  EXPECT_EQ(windows.calls, (Calls{"cmd 49", "list group"}));
  now += 0.4;  // 0.4 s later is no double press any more
  windows.calls.clear();
  map.VideoKeyDown(kVkLeft, 0);
  EXPECT_EQ(windows.calls, Calls{"cmd 49"});
}

// Modified arrows change the rate and seek.
TEST_F(CommandMapTest, ModifiedArrowsRateAndSeek) {
  EXPECT_EQ(Press(kVkLeft, kModCtrl), Calls{"rate down"});
  EXPECT_EQ(Press(kVkRight, kModCtrl), Calls{"rate up"});
  EXPECT_EQ(Press(kVkLeft, kModShift), Calls{"seek back"});
  EXPECT_EQ(Press(kVkRight, kModShift), Calls{"seek forward"});
  EXPECT_EQ(Press(kVkReturn, kModAlt), Calls{"cmd 0"});
}

// Enter goes to surfing, guide, list in this order; otherwise it refreshes the display, and a
// double Enter opens the list.
TEST_F(CommandMapTest, EnterDispatchAndDoubleEnter) {
  EXPECT_EQ(Press(kVkReturn), Calls{"show info"});
  windows.osd = windows.osdAdjust = true;
  EXPECT_EQ(Press(kVkReturn), Calls{"show adjust 1"});
  EXPECT_EQ(Press(kVkReturn, kModShift), Calls{"show adjust 0"});
  EXPECT_EQ(Press(kVkReturn, kModShift), Calls{"show adjust 3"});
  windows.osd = windows.osdAdjust = false;
  map.VideoKeyDown(kVkReturn, 0);
  now += 0.1;
  windows.calls.clear();
  map.VideoKeyDown(kVkReturn, 0);
  EXPECT_EQ(windows.calls, (Calls{"list show", "show info"}));
  EXPECT_EQ(map.CurrentAdjustMode(), AdjustMode::kVolume);
  now += 1;
  EXPECT_EQ(Press(kVkReturn), Calls{"list activate"});
  windows.guide = true;
  EXPECT_EQ(Press(kVkClear), Calls{"guide activate"});
  windows.surfing = true;
  EXPECT_EQ(Press(kVkReturn), Calls{"cmd 3"});
}

// A "Keys" entry binding Enter has no effect on Enter.
TEST_F(CommandMapTest, EnterIsNeverDispatchedThroughTheTable) {
  hotKeys.Set(5, {kVkReturn, 0});
  EXPECT_EQ(Press(kVkReturn), Calls{"show info"});
}

// Escape closes surfing, guide, full screen, list, or hides the undocked panel, in this order.
TEST_F(CommandMapTest, EscapeOrder) {
  windows.docked = false;
  EXPECT_EQ(Press(kVkEscape), Calls{"cmd 8"});
  windows.list = true;
  EXPECT_EQ(Press(kVkEscape), Calls{"list hide"});
  windows.fullScreen = true;
  EXPECT_EQ(Press(kVkEscape), Calls{"cmd 0"});
  windows.guide = true;
  EXPECT_EQ(Press(kVkEscape), Calls{"cmd 49"});
  windows.surfing = true;
  EXPECT_EQ(Press(kVkEscape), Calls{"cmd 3"});
  windows = FakeWindows();
  EXPECT_EQ(Press(kVkEscape), Calls{});  // docked: nothing
}

// Escape hides the on-screen display (and a number being typed) before it closes anything
// else, and also when there is nothing else to close.
TEST(CommandMapEscape, HidesTheDisplayFirst) {
  class Windows : public FakeWindows {
   public:
    void HideOsd() override { Log("hide osd"); }
  };
  Windows windows;
  windows.fullScreen = true;
  HotKeyTable keys;
  double now = 0;
  CommandMap map(windows, keys, [&now] { return now; });
  map.VideoKeyDown(kVkEscape, 0);
  EXPECT_EQ(windows.calls, (Calls{"hide osd", "cmd 0"}));
  windows.calls.clear();
  windows.fullScreen = false;
  now = 10;
  map.VideoKeyDown(kVkEscape, 0);
  EXPECT_EQ(windows.calls, Calls{"hide osd"});
}

// Typing 1, 2 with 150 channels waits for the timer; with 15 channels 12 commits at once.
TEST_F(CommandMapTest, NumberEntryCommitsWhenNoLongerNumberIsPossible) {
  EXPECT_EQ(Press('1'), Calls{"number ' 1 '"});
  EXPECT_EQ(Press(kVkNumpad0 + 2), Calls{"number ' 12 '"});
  map.CommitPendingNumber();
  EXPECT_EQ(windows.calls.back(), "commit 12");

  windows.lastChannel = 15;
  EXPECT_EQ(Press('1'), Calls{"number ' 1 '"});
  EXPECT_EQ(Press('2'), (Calls{"number ' 12 '", "commit 12"}));

  windows.lastChannel = 150;
  Press('1');
  Press('2');
  EXPECT_EQ(Press('5'), (Calls{"number ' 125 '", "commit 125"}));  // as many digits as 150
  EXPECT_EQ(Press('9'), (Calls{"number ' 9 '"}));                  // 90 is not above 150
  EXPECT_EQ(Press('9'), (Calls{"number ' 99 '", "commit 99"}));    // 990 is above 150
}

// A digit resets the adjustment mode and a hidden label starts a new number.
TEST_F(CommandMapTest, DigitStartsNewNumberWhenLabelHidden) {
  map.SetAdjustMode(AdjustMode::kZoom);
  Press('4');
  EXPECT_EQ(map.CurrentAdjustMode(), AdjustMode::kVolume);
  windows.numberVisible = false;
  EXPECT_EQ(Press('7'), Calls{"number ' 7 '"});
  windows.numberText = " abc ";
  EXPECT_EQ(Press('3'), Calls{"number ' 3 '"});
}

// Zoom keys change the zoom (Shift by 10) and switch the adjustment to zoom; F6/F7 cycle.
TEST_F(CommandMapTest, ZoomAndPictureKeys) {
  EXPECT_EQ(Press(kVkAdd), (Calls{"zoom 1", "show adjust 3"}));
  EXPECT_EQ(map.CurrentAdjustMode(), AdjustMode::kZoom);
  EXPECT_EQ(Press(kVkOemPlus, kModShift), (Calls{"zoom 10", "show adjust 3"}));
  EXPECT_EQ(Press(kVkOemMinus), (Calls{"zoom -1", "show adjust 3"}));
  EXPECT_EQ(Press(kVkSubtract, kModShift), (Calls{"zoom -10", "show adjust 3"}));
  EXPECT_EQ(Press(kVkMultiply), (Calls{"zoom reset", "show adjust 3"}));
  EXPECT_EQ(Press('8', kModShift), (Calls{"zoom reset", "show adjust 3"}));
  EXPECT_EQ(Press(kVkF1 + 5), Calls{"aspect"});
  EXPECT_EQ(Press(kVkF1 + 6), Calls{"fit"});
}

// Home/End select the first and last rows of the guide or the list.
TEST_F(CommandMapTest, HomeEnd) {
  EXPECT_EQ(Press(kVkHome), Calls{});
  windows.list = true;
  EXPECT_EQ(Press(kVkEnd), Calls{"list last"});
  windows.guide = true;
  EXPECT_EQ(Press(kVkHome), Calls{"guide first"});
}

// Single wheel notches act, with the documented log codes; other deltas only log.
TEST_F(CommandMapTest, WheelNotchesAndLogCodes) {
  EXPECT_EQ(WheelLogCode(120, 0), 20);
  EXPECT_EQ(WheelLogCode(120, 2), 22);
  EXPECT_EQ(WheelLogCode(120, 4), 24);
  EXPECT_EQ(WheelLogCode(120, 8), 28);
  EXPECT_EQ(WheelLogCode(-120, 0), 76);
  EXPECT_EQ(WheelLogCode(-120, 2), 78);
  EXPECT_EQ(WheelLogCode(-120, 4), 80);
  EXPECT_EQ(WheelLogCode(-120, 8), 84);

  windows.calls.clear();
  map.VideoWheel(120, 0);
  map.VideoWheel(-120, 0);
  map.VideoWheel(40, 0);  // high-resolution wheel: nothing
  map.VideoWheel(120, kWheelShift);
  EXPECT_EQ(windows.calls, (Calls{"cmd 40", "cmd 41", "resize 10"}));
  windows.fullScreen = true;
  windows.calls.clear();
  map.VideoWheel(-120, kWheelShift);
  EXPECT_EQ(windows.calls, Calls{});
}

// Ctrl or right button + wheel: channels through the list, or seeking without a channel.
TEST_F(CommandMapTest, ChannelWheel) {
  windows.calls.clear();
  map.VideoWheel(-120, kWheelRightButton);
  EXPECT_EQ(windows.calls, (Calls{"list show", "list move 1"}));
  EXPECT_TRUE(map.TakeRightReleaseAsEnter());
  EXPECT_FALSE(map.TakeRightReleaseAsEnter());
  windows.channelCurrent = false;
  windows.calls.clear();
  map.VideoWheel(120, kWheelCtrl);
  EXPECT_EQ(windows.calls, Calls{"seek forward"});
}

// The release of the button or key held while the wheel moved the list's selection plays the
// chosen channel (Enter on the list), once; a release without such a turn is left alone.
TEST_F(CommandMapTest, ReleaseAfterChannelWheelActsAsEnter) {
  struct Case {
    int held;
    int released;
    bool taken;
  } cases[] = {{kWheelCtrl, kWheelCtrl, true},
               {kWheelRightButton, kWheelRightButton, true},
               {kWheelCtrl, kWheelRightButton, false},
               {kWheelRightButton, kWheelCtrl, false}};
  for (const Case& c : cases) {
    map.WheelHoldReleased(kWheelCtrl);
    map.WheelHoldReleased(kWheelRightButton);
    map.VideoWheel(120, c.held);
    windows.calls.clear();
    EXPECT_EQ(map.WheelHoldReleased(c.released), c.taken) << c.held << " " << c.released;
    EXPECT_EQ(windows.calls, c.taken ? Calls{"list activate"} : Calls{})
        << c.held << " " << c.released;
    if (c.held == c.released) {
      EXPECT_FALSE(map.WheelHoldReleased(c.held)) << "a second release does nothing";
    }
  }
}

// Media keys map to their commands; unknown codes are left to the system.
TEST_F(CommandMapTest, ApplicationCommands) {
  struct Case {
    int code;
    const char* call;
  } cases[] = {{1, "cmd 47"},        {8, "mute"},       {9, "cmd 41"},  {10, "cmd 40"},
               {11, "seek forward"}, {12, "seek back"}, {13, "stop"},   {14, "cmd 32"},
               {46, "play again"},   {47, "pause"},     {48, "cmd 34"}, {49, "rate up"},
               {50, "rate down"},    {51, "cmd 46"},    {52, "cmd 45"}};
  for (const Case& c : cases) {
    windows.calls.clear();
    EXPECT_TRUE(map.ApplicationCommand(c.code)) << c.code;
    EXPECT_EQ(windows.calls, Calls{c.call}) << c.code;
  }
  windows.calls.clear();
  EXPECT_FALSE(map.ApplicationCommand(2));
  EXPECT_FALSE(map.ApplicationCommand(53));
  EXPECT_TRUE(windows.calls.empty());
}

// Remote requests select channels, press keys, start the agent or send media commands.
TEST_F(CommandMapTest, RemoteActions) {
  windows.calls.clear();
  map.RemoteAction(0, 5);
  map.RemoteAction(1, 34);
  map.RemoteAction(2, 0);
  map.RemoteAction(3, 10);
  map.RemoteAction(7, 1);
  EXPECT_EQ(windows.calls, (Calls{"select 5", "cmd 46", "agent", "cmd 40"}));
  windows.modifiersNow = kModCtrl;
  windows.calls.clear();
  map.RemoteAction(1, 'F');
  EXPECT_EQ(windows.calls, Calls{"cmd 1"});
}

}  // namespace
}  // namespace kvelo
