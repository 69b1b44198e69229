#include "guide/guide_name_match.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvelo {
namespace {

// Names are compared without the word "канал" (either case), "_", "-" and blanks.
TEST(GuideNameMatchTest, MatchTextDropsChannelWordsAndSeparators) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Первый канал", "Первый"},
      {"Канал_Disney", "Disney"},
      {"НТВ-Плюс HD", "НТВПлюсHD"},
      {"5 канал (Украина)", "5(Украина)"},
      {"  ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GuideMatchText(c.name), c.expected) << c.name;
}

// The best-scoring entry is proposed when its score is above 20; a later entry wins a tie;
// nothing is proposed for an empty title or list.
TEST(GuideNameMatchTest, ProposalTakesTheBestEntryAboveTheMinimum) {
  const struct {
    const char* title;
    std::vector<std::string> entries;
    int expected;
  } cases[] = {
      {"Discovery HD", {"Animal Planet HD", "Discovery Science HD", "Discovery HD"}, 2},
      // Equal after normalization: the exact entry is the one without the word.
      {"Первый канал", {"Первый", "Первый музыкальный HD BY"}, 0},
      // A tie: both read "Россия1", the later one wins.
      {"Россия 1", {"Россия-1", "Россия_1", "Россия 24"}, 1},
      // Exactly the minimum score (20) is not enough, 21 is (case is ignored).
      {"ТНТ", {"НТВ Плюс"}, -1},
      {"xab", {"aXbXcXdX"}, 0},
      {"Матч! Премьер", {}, -1},
      {"", {"Первый", "Россия 1"}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProposeGuideName(c.title, c.entries).index, c.expected) << c.title;
  }
  EXPECT_EQ(ProposeGuideName("ТНТ", {"НТВ Плюс"}).score, 20);
  EXPECT_EQ(ProposeGuideName("xab", {"aXbXcXdX"}).score, 21);
  int calls = 0;
  ProposeGuideName("Интер", {"Интер", "Интер HD", "ICTV"}, [&] { ++calls; });
  EXPECT_EQ(calls, 3);
}

// A recording of the matching's steps, each checked to run on the "user-interface" thread.
class RecordingSteps : public AutoMatchSteps {
 public:
  std::vector<std::string> calls;
  std::thread::id uiThread;
  bool threadsRight = true;
  int namesEmptyAnswers = 0;  // how many GuideNamesEmpty calls answer "empty"
  bool logos = true;
  bool suggested = true;
  int current = 0;
  int high = 3;

  bool GuideNamesEmpty() override {
    Note("GuideNamesEmpty");
    return namesEmptyAnswers-- > 0;
  }
  void StartSuggestedGuideUpdate() override { Note("StartSuggestedGuideUpdate"); }
  bool AskMatchLogos() override {
    Note("AskMatchLogos");
    return logos;
  }
  bool GuideAddressIsFirstSuggestion() override {
    Note("GuideAddressIsFirstSuggestion");
    return suggested;
  }
  void SetCommonGuideShift(int hours) override {
    Note("SetCommonGuideShift " + std::to_string(hours));
  }
  void BeginMatching() override { Note("BeginMatching"); }
  int CurrentIndex() override { return current; }
  int HighIndex() override { return high; }
  void MatchChannel(int index, bool matchLogos) override {
    Note("MatchChannel " + std::to_string(index) + (matchLogos ? " logos" : ""));
  }
  void EndMatching(int index) override { Note("EndMatching " + std::to_string(index)); }
  void ShowOutcome(bool ok) override { Note(ok ? "OK" : "Error"); }

 private:
  void Note(std::string call) {
    if (uiThread != std::thread::id() && std::this_thread::get_id() != uiThread) {
      threadsRight = false;
    }
    calls.push_back(std::move(call));
  }
};

int ZoneOffset(std::string_view zone) { return zone.empty() ? 5 : 3; }

// On a worker thread, every step is handed to the other thread and runs there, in order:
// the common shift becomes the local offset minus the suggested guide's zone, every channel
// is matched, and the channel that was current (at least 1) is played again.
TEST(GuideNameMatchTest, AutoMatchRunsEveryStepOnTheUserInterfaceThread) {
  RecordingSteps steps;
  steps.uiThread = std::this_thread::get_id();
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;  // guarded by lock
  bool finished = false;                    // guarded by lock
  RunOnUiThread handOver = [&](const std::function<void()>& step) {
    std::mutex doneLock;
    std::condition_variable doneWake;
    bool done = false;
    {
      std::lock_guard guard(lock);
      queue.push_back([&] {
        step();
        std::lock_guard doneGuard(doneLock);
        done = true;
        doneWake.notify_all();
      });
    }
    wake.notify_all();
    std::unique_lock wait(doneLock);
    doneWake.wait(wait, [&] { return done; });
    return true;
  };
  bool result = false;
  std::thread worker([&] {
    result = RunAutoMatchGuides(steps, handOver, &ZoneOffset);
    std::lock_guard guard(lock);
    finished = true;
    wake.notify_all();
  });
  for (;;) {
    std::unique_lock wait(lock);
    wake.wait(wait, [&] { return finished || !queue.empty(); });
    if (queue.empty()) break;
    auto step = std::move(queue.front());
    queue.pop_front();
    wait.unlock();
    step();
  }
  worker.join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(steps.threadsRight);
  const std::vector<std::string> expected = {"GuideNamesEmpty",
                                             "AskMatchLogos",
                                             "GuideAddressIsFirstSuggestion",
                                             "SetCommonGuideShift 2",
                                             "BeginMatching",
                                             "MatchChannel 1 logos",
                                             "MatchChannel 2 logos",
                                             "MatchChannel 3 logos",
                                             "EndMatching 1",
                                             "OK"};
  EXPECT_EQ(steps.calls, expected);
}

// Without guide names the suggested guide is updated and the run ends with the error message;
// a step that cannot run (the window is going away) ends the run there.
TEST(GuideNameMatchTest, AutoMatchStopsWithoutNamesOrWhenAStepCannotRun) {
  RunOnUiThread direct = [](const std::function<void()>& step) {
    step();
    return true;
  };
  RecordingSteps empty;
  empty.namesEmptyAnswers = 2;
  EXPECT_FALSE(RunAutoMatchGuides(empty, direct, &ZoneOffset));
  EXPECT_EQ(empty.calls, (std::vector<std::string>{"GuideNamesEmpty", "StartSuggestedGuideUpdate",
                                                   "GuideNamesEmpty", "Error"}));

  RecordingSteps other;
  other.suggested = false;
  other.logos = false;
  other.current = 2;
  other.high = 2;
  EXPECT_TRUE(RunAutoMatchGuides(other, direct, &ZoneOffset));
  EXPECT_EQ(other.calls,
            (std::vector<std::string>{"GuideNamesEmpty", "AskMatchLogos",
                                      "GuideAddressIsFirstSuggestion", "BeginMatching",
                                      "MatchChannel 1", "MatchChannel 2", "EndMatching 2", "OK"}));

  RecordingSteps cut;
  int allowed = 6;  // up to the first channel
  RunOnUiThread failing = [&](const std::function<void()>& step) {
    if (allowed-- <= 0) return false;
    step();
    return true;
  };
  EXPECT_FALSE(RunAutoMatchGuides(cut, failing, &ZoneOffset));
  EXPECT_EQ(cut.calls.back(), "MatchChannel 1 logos");
  EXPECT_EQ(std::count(cut.calls.begin(), cut.calls.end(), "EndMatching 1"), 0);
}

}  // namespace
}  // namespace kvelo
