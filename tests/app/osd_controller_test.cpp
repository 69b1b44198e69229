#include "app/osd_controller.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/hot_keys.h"
#include "app/user_interface.h"

namespace kvelo {
namespace {

class FakeHost : public OsdHost {
 public:
  int current = 3, last = 150, clockOption = 0;
  std::string clock = "21:05";
  std::map<int, TProgNow> programmes;
  std::map<int, UpcomingProgramme> upcoming;
  OsdPlayback playback;
  AdjustMode mode = AdjustMode::kVolume;
  std::map<AdjustMode, OsdSlider> sliders{{AdjustMode::kVolume, {"Громкость", 37, 100}},
                                          {AdjustMode::kBrightness, {"Яркость", 100, 200}},
                                          {AdjustMode::kContrast, {"Контраст", 120, 200}},
                                          {AdjustMode::kZoom, {"Увеличение", 20, 200}}};
  std::vector<int> commits;

  int CurrentChannel() const override { return current; }
  int LastChannel() const override { return last; }
  std::string ChannelTitle(int index) const override {
    return index == 0 ? "Файл или поток" : "Канал " + std::to_string(index);
  }
  OsdPlayback Playback() const override { return playback; }
  TProgNow CurrentProgramme(int index) const override {
    auto found = programmes.find(index);
    return found == programmes.end() ? TProgNow{} : found->second;
  }
  std::optional<UpcomingProgramme> NextProgramme(int index) const override {
    auto found = upcoming.find(index);
    if (found == upcoming.end()) return std::nullopt;
    return found->second;
  }
  std::string ClockText() const override { return clock; }
  int ClockOption() const override { return clockOption; }
  AdjustMode CurrentAdjustMode() const override { return mode; }
  void SetAdjustMode(AdjustMode newMode) override { mode = newMode; }
  OsdSlider Slider(AdjustMode of) const override { return sliders.at(of); }
  void CommitChannel(int number) override { commits.push_back(number); }
};

class FakeView : public OsdView {
 public:
  OsdScene scene;
  int renders = 0;
  void Render(const OsdScene& shown) override {
    scene = shown;
    ++renders;
  }
};

class FakeTimer : public OsdTimer {
 public:
  bool running = false;
  int starts = 0;
  void Start() override {
    running = true;
    ++starts;
  }
  void Stop() override { running = false; }
};

TProgNow Running(std::string title, std::string start, std::string end, int progress) {
  TProgNow now;
  now.title = std::move(title);
  now.start = std::move(start);
  now.end = std::move(end);
  now.progress = progress;
  now.status = kGuideRunning;
  return now;
}

class OsdControllerTest : public ::testing::Test {
 protected:
  FakeHost host;
  FakeView view;
  FakeTimer timer;
  OsdController osd{host, view, timer};
};

// A channel's display: the channel line " n. Title" with the clock part of "osdtime", and the
// box with the guide's programme; -1 is the current channel; the adjustment mode goes back to
// volume.
TEST_F(OsdControllerTest, ChannelDisplayWithProgrammeAndClockOption) {
  host.programmes[3] = Running("Новости", "21:00", "21:30", 166);
  host.mode = AdjustMode::kContrast;
  osd.ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.channelLine, " 3. Канал 3  ");
  EXPECT_TRUE(view.scene.channelLineVisible);
  EXPECT_EQ(view.scene.box, "$ch|3|166|21:00|21:30|Новости|");
  EXPECT_EQ(host.mode, AdjustMode::kVolume);
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(osd.ShownChannel(), 3);
  EXPECT_FALSE(view.scene.clockVisible);

  struct Case {
    int option;
    const char* line;
    bool clockLabel;
  };
  for (const Case& c :
       {Case{1, " 3. Канал 3 | 21:05  ", false}, Case{2, " 3. Канал 3 | 21:05  ", false}}) {
    host.clockOption = c.option;
    osd.ShowOsd(3, "", kOsdTimerKeep);
    EXPECT_EQ(view.scene.channelLine, c.line) << c.option;
    EXPECT_EQ(view.scene.clockVisible, c.clockLabel) << c.option;
  }
  // With "osdtime" 1 the clock label stands in for the hidden channel line.
  host.clockOption = 1;
  osd.HideOsd();
  EXPECT_TRUE(view.scene.clockVisible);
  EXPECT_EQ(view.scene.clock, " 21:05 ");
  host.clockOption = 2;
  osd.MainTimerTick(false, true);
  EXPECT_FALSE(view.scene.clockVisible);
}

// The programme that follows the running one rides along in the channel's record; without a
// running programme there is no box, whatever follows.
TEST_F(OsdControllerTest, ChannelDisplayCarriesTheNextProgramme) {
  host.programmes[3] = Running("Новости", "21:00", "21:30", 166);
  host.upcoming[3] = UpcomingProgramme{"21:30", "Погода"};
  osd.ShowOsd(3, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.box, "$ch|3|166|21:00|21:30|Новости|21:30 Погода|");
  host.upcoming[4] = UpcomingProgramme{"22:00", "Кино"};
  osd.ShowOsd(4, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.box, "");
}

// A channel without guide data shows only the channel line (no box); values beyond the list
// do nothing at all, not even to the timer.
TEST_F(OsdControllerTest, NoGuideDataAndOutOfRangeChannels) {
  osd.ShowOsd(7, "", kOsdTimerRestart);
  EXPECT_TRUE(view.scene.channelLineVisible);
  EXPECT_EQ(view.scene.box, "");
  EXPECT_FALSE(osd.BoxVisible());
  host.programmes[8] = TProgNow{};  // guide ended: status kGuideNone
  host.programmes[8].status = kGuideEnded;
  osd.ShowOsd(8, "", kOsdTimerKeep);
  EXPECT_EQ(view.scene.box, "");

  timer.running = false;
  const int renders = view.renders;
  for (int what : {151, -4, -100}) osd.ShowOsd(what, "x", kOsdTimerRestart);
  EXPECT_EQ(view.renders, renders);
  EXPECT_FALSE(timer.running);
}

// Files and archive programmes on the current channel show the position record; the
// File-or-stream entry shows it once an address was played, else an empty box.
TEST_F(OsdControllerTest, PositionRecordForFilesArchiveAndAddresses) {
  host.programmes[3] = Running("Новости", "21:00", "21:30", 166);
  host.playback = {true, false, 0.25, 75, 300, "/home/u/Видео/clip.one.mp4"};
  osd.ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.box, "$ch|3|250|01:15|05:00|clip.one|");
  // Another channel's information still comes from the guide.
  host.programmes[4] = Running("Кино", "20:00", "22:00", 500);
  osd.ShowOsd(4, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.box, "$ch|4|500|20:00|22:00|Кино|");

  // A live address without duration: no position text, the name after the tab.
  host.current = 0;
  host.playback = {false, true, 0.0, 12, 0, "http://example.org/live.ts\tМой поток"};
  osd.ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.channelLine, " 0. Файл или поток  ");
  EXPECT_EQ(view.scene.box, "$ch|0|0|||Мой поток|");
  host.playback = {false, true, 0.5, 3723, 7446, "https://example.org/a/film.mkv"};
  osd.ShowOsd(0, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.box, "$ch|0|500|1:02:03|2:04:06|example.org/a/film.mkv|");
  host.playback = {};
  osd.ShowOsd(0, "", kOsdTimerRestart);
  EXPECT_EQ(view.scene.box, "");
}

// Messages fill the box and leave the channel line; the adjustment display of the current
// mode hides the channel line (and a number being typed) and writes the "$vol" record.
TEST_F(OsdControllerTest, MessagesAndAdjustments) {
  osd.ShowOsd(5, "", kOsdTimerRestart);
  osd.ShowOsd(kOsdMessage, "Ожидание сети…", kOsdTimerStop);
  EXPECT_EQ(view.scene.box, "$info|Ожидание сети…|");
  EXPECT_TRUE(view.scene.channelLineVisible);
  EXPECT_FALSE(timer.running);
  EXPECT_FALSE(osd.ShownChannel());

  struct Case {
    AdjustMode mode;
    const char* record;
  };
  for (const Case& c : {Case{AdjustMode::kVolume, "$vol|0|Громкость|37|37%|"},
                        Case{AdjustMode::kBrightness, "$vol|1|Яркость|50|0|"},
                        Case{AdjustMode::kContrast, "$vol|2|Контраст|60|+10|"},
                        Case{AdjustMode::kZoom, "$vol|3|Увеличение|10|+10%|"}}) {
    osd.ShowNumber(" 4 ");
    host.mode = c.mode;
    osd.ShowOsd(kOsdAdjustment, "", kOsdTimerRestart);
    EXPECT_EQ(view.scene.box, c.record);
    EXPECT_FALSE(view.scene.channelLineVisible);
    EXPECT_TRUE(osd.ShowsAdjustment());
  }
  // The timer's action after an adjustment commits nothing.
  osd.HideOsdOrCommit();
  EXPECT_TRUE(host.commits.empty());
  EXPECT_FALSE(osd.Visible());
  EXPECT_EQ(host.mode, AdjustMode::kVolume);
}

// The timer's action commits a typed number within 1 … last and hides everything; a channel
// line showing a name, zero or a number above the last channel only hides.
TEST_F(OsdControllerTest, HideOrCommit) {
  struct Case {
    const char* line;
    std::vector<int> commits;
  };
  for (const Case& c : {Case{" 12 ", {12}}, Case{" 150 ", {150}}, Case{" 151 ", {}},
                        Case{" 0 ", {}}, Case{" 9999999999 ", {}}}) {
    host.commits.clear();
    osd.ShowNumber(c.line);
    EXPECT_TRUE(timer.running);
    osd.HideOsdOrCommit();
    EXPECT_EQ(host.commits, c.commits) << c.line;
    EXPECT_FALSE(timer.running);
    EXPECT_FALSE(osd.Visible());
  }
  host.commits.clear();
  osd.ShowOsd(12, "", kOsdTimerRestart);  // " 12. Канал 12  " is a name, not a number
  osd.HideOsdOrCommit();
  EXPECT_TRUE(host.commits.empty());
  EXPECT_FALSE(view.scene.channelLineVisible);
}

// Escape hides the box and the line without committing; the number entry keeps the box.
TEST_F(OsdControllerTest, EscapeHidesAndNumberEntryKeepsTheBox) {
  host.programmes[3] = Running("Новости", "21:00", "21:30", 166);
  osd.ShowOsd(3, "", kOsdTimerRestart);
  osd.ShowNumber(" 4 ");
  EXPECT_EQ(view.scene.channelLine, " 4 ");
  EXPECT_EQ(view.scene.box, "$ch|3|166|21:00|21:30|Новости|");
  osd.HideOsd();
  EXPECT_FALSE(osd.Visible());
  EXPECT_FALSE(timer.running);
  EXPECT_TRUE(host.commits.empty());
  EXPECT_EQ(view.scene.box, "");
}

// The main timer rewrites the current channel's display while it is shown (progress moves,
// the timer is left alone), not while refreshing is not allowed, and not once a message
// replaced it; the pointer over the box keeps the display or brings the channel information.
TEST_F(OsdControllerTest, MainTimerRefreshAndPointerOverBox) {
  host.programmes[3] = Running("Новости", "21:00", "21:30", 166);
  osd.ShowOsd(3, "", kOsdTimerRestart);
  timer.running = false;
  host.programmes[3].progress = 200;
  osd.MainTimerTick(false, false);
  EXPECT_EQ(view.scene.box, "$ch|3|166|21:00|21:30|Новости|");
  osd.MainTimerTick(false, true);
  EXPECT_EQ(view.scene.box, "$ch|3|200|21:00|21:30|Новости|");
  EXPECT_FALSE(timer.running);

  // Another channel's information is not rewritten as the current one.
  osd.ShowOsd(9, "", kOsdTimerKeep);
  osd.MainTimerTick(false, true);
  EXPECT_EQ(view.scene.channelLine, " 9. Канал 9  ");

  osd.ShowOsd(kOsdMessage, "Привет", kOsdTimerKeep);
  osd.MainTimerTick(false, true);
  EXPECT_EQ(view.scene.box, "$info|Привет|");

  const int starts = timer.starts;
  osd.MainTimerTick(true, true);
  EXPECT_EQ(timer.starts, starts + 1);
  EXPECT_EQ(view.scene.box, "$info|Привет|");

  osd.HideOsd();
  osd.MainTimerTick(true, true);
  EXPECT_EQ(view.scene.box, "$ch|3|200|21:00|21:30|Новости|");
  EXPECT_TRUE(timer.running);
}

// The command map's number entry through the display: the command map reads and writes the
// channel line as its number label.
class NumberEntryTarget : public CommandMapTarget {
 public:
  NumberEntryTarget(OsdController& osd, FakeHost& host) : osd_(osd), host_(host) {}
  bool NumberLabelVisible() const override { return osd_.ChannelLineVisible(); }
  std::string NumberLabelText() const override { return osd_.ChannelLineText(); }
  void ShowNumberLabel(const std::string& text) override { osd_.ShowNumber(text); }
  void CommitNumber(int number) override { osd_.CommitNumber(number); }
  int LastChannelNumber() const override { return host_.last; }

  void ExecuteMenuCommand(int) override {}
  void RecordActivity() override {}
  bool GuideVisible() const override { return false; }
  bool ListVisible() const override { return false; }
  bool SurfingVisible() const override { return false; }
  bool FullScreen() const override { return false; }
  bool Docked() const override { return true; }
  bool MainWindowVisible() const override { return true; }
  bool ListAtLeftEdge() const override { return false; }
  bool ChannelCurrent() const override { return true; }
  bool ArchivePlaying() const override { return false; }
  bool Playing() const override { return true; }
  void GuideSelectEdge(bool) override {}
  void GuideMoveSelection(int) override {}
  void GuideActivateSelection() override {}
  void ListSelectEdge(bool) override {}
  void ListMoveSelection(int) override {}
  void ListToggleGroupOfSelection() override {}
  void ListActivateSelection() override {}
  void ShowList(bool) override {}
  void SeekBack() override {}
  void SeekForward() override {}
  void ChangeRate(double) override {}
  void ToggleMute() override {}
  void StopOrStopRecording() override {}
  void PlayLastAgain() override {}
  void Pause() override {}
  void AdjustStep(AdjustMode, int) override {}
  void ChangeZoom(int, bool) override {}
  void CycleAspectRatio() override {}
  void CycleFitToWidth() override {}
  void ResizeVideoWindow(int) override {}
  bool OsdVisible() const override { return osd_.Visible(); }
  bool OsdShowsAdjustment() const override { return osd_.ShowsAdjustment(); }
  void ShowAdjustment(AdjustMode) override {}
  void ShowChannelInfo() override {}
  void SelectChannelFromSelector(int) override {}
  void StartAgentAndClose() override {}
  int CurrentModifiers() const override { return 0; }

 private:
  OsdController& osd_;
  FakeHost& host_;
};

// With 9 channels typing 7 switches at once; with 150 channels 2 waits for the timer, and 2, 0
// switches at once (200 > 150). A channel line showing a name starts a new number.
TEST_F(OsdControllerTest, NumberEntryThroughTheChannelLine) {
  NumberEntryTarget target(osd, host);
  HotKeyTable hotKeys;
  double now = 100;
  CommandMap map(target, hotKeys, [&now] { return now += 1; });

  osd.ShowOsd(3, "", kOsdTimerRestart);  // the line shows " 3. Канал 3  "
  host.last = 9;
  map.VideoKeyDown('7', 0);
  EXPECT_EQ(host.commits, std::vector<int>{7});
  EXPECT_FALSE(osd.ChannelLineVisible());

  host.commits.clear();
  host.last = 150;
  map.VideoKeyDown('2', 0);
  EXPECT_TRUE(host.commits.empty());
  EXPECT_EQ(view.scene.channelLine, " 2 ");
  EXPECT_TRUE(view.scene.channelLineVisible);
  EXPECT_TRUE(timer.running);
  osd.HideOsdOrCommit();  // the 4 seconds are over
  EXPECT_EQ(host.commits, std::vector<int>{2});

  host.commits.clear();
  map.VideoKeyDown('2', 0);
  map.VideoKeyDown('0', 0);
  EXPECT_EQ(host.commits, std::vector<int>{20});
  EXPECT_FALSE(osd.Visible());
  EXPECT_FALSE(timer.running);
}

}  // namespace
}  // namespace kvelo
