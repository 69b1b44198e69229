#pragma once
// Proposing a guide name (or a logo name) for a channel from the names on offer, by text
// similarity, and the automatic matching of every channel of the list (main-menu command 53).
//
// The proposal is a pure function and thread-safe. RunAutoMatchGuides runs on a worker thread
// of its own and hands every step that touches the user interface, the channel list or
// playback to the user-interface thread, waiting for each so that their order is kept.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// A proposal wins only with a similarity above this (percent).
inline constexpr int kGuideNameMinimumScore = 20;

// A name as the matching compares it: the words "Канал" and "канал" (channel), "_", "-" and
// blanks removed.
std::string GuideMatchText(std::string_view name);

struct GuideNameProposal {
  int index = -1;  // the proposed entry; −1 when no entry scores above the minimum
  int score = 0;   // the best score (also when it is too low)
};

// Scores every entry with TextSimilarity against the title (both as GuideMatchText gives
// them); the highest score wins, a later entry winning a tie; the winner is proposed when its
// score is above kGuideNameMinimumScore. afterEach (may be empty) runs after every entry (the
// window keeps its events flowing through long lists).
GuideNameProposal ProposeGuideName(std::string_view title, const std::vector<std::string>& entries,
                                   const std::function<void()>& afterEach = {});

// The steps of the automatic matching that belong to the user interface, the channel list
// and playback. RunAutoMatchGuides calls each on the user-interface thread.
class AutoMatchSteps {
 public:
  virtual ~AutoMatchSteps() = default;
  // The guide list of the channel page has no entries (no guide loaded).
  virtual bool GuideNamesEmpty() = 0;
  // The guide address becomes the first built-in suggestion and a guide update starts.
  virtual void StartSuggestedGuideUpdate() = 0;
  // The question whether logos are matched too (Yes: true).
  virtual bool AskMatchLogos() = 0;
  // The guide address is the first built-in suggestion.
  virtual bool GuideAddressIsFirstSuggestion() = 0;
  // The common guide shift becomes hours (its change handler runs).
  virtual void SetCommonGuideShift(int hours) = 0;
  // Menu command 53 disabled, channel switches no longer play, playback stopped.
  virtual void BeginMatching() = 0;
  virtual int CurrentIndex() = 0;
  virtual int HighIndex() = 0;
  // Channel index becomes current without playing and its page is filled; then the guide
  // name (and, with matchLogos, the logo) is proposed and stored in its settings.
  virtual void MatchChannel(int index, bool matchLogos) = 0;
  // Refresh of the channel menu, switches play again, command 53 enabled, channel index is
  // played again.
  virtual void EndMatching(int index) = 0;
  // The on-screen message at the end: ok true for " : OK", false for " : Error!".
  virtual void ShowOutcome(bool ok) = 0;
};

// Runs one step on the user-interface thread and waits for it; false when the step could not
// run (the window is going away): the matching then ends without further steps.
using RunOnUiThread = std::function<bool(const std::function<void()>& step)>;

// The automatic matching, on the calling (worker) thread. zoneOffset gives the whole-hour
// offset of a time zone (ZoneOffsetHours; the local zone for an empty name). Returns true when
// it ran to the end.
bool RunAutoMatchGuides(AutoMatchSteps& steps, const RunOnUiThread& runOnUi,
                        const std::function<int(std::string_view zone)>& zoneOffset);

}  // namespace kvelo
