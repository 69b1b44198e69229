#include "guide/guide_name_match.h"

#include <algorithm>

#include "util/text.h"

namespace kvelo {
namespace {

// The zone whose time the first built-in guide suggestion is written in.
constexpr std::string_view kSuggestedGuideZone = "Russian Standard Time";

}  // namespace

std::string GuideMatchText(std::string_view name) {
  std::string text = ReplaceText(name, "Канал", "");
  text = ReplaceText(text, "канал", "");
  text = ReplaceChar(text, '_', ' ');
  text = ReplaceChar(text, '-', ' ');
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

GuideNameProposal ProposeGuideName(std::string_view title, const std::vector<std::string>& entries,
                                   const std::function<void()>& afterEach) {
  const std::string wanted = GuideMatchText(title);
  GuideNameProposal best;
  int bestIndex = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const int score = TextSimilarity(wanted, GuideMatchText(entries[i]));
    if (bestIndex < 0 || score >= best.score) {
      best.score = score;
      bestIndex = static_cast<int>(i);
    }
    if (afterEach) afterEach();
  }
  if (best.score > kGuideNameMinimumScore) best.index = bestIndex;
  return best;
}

bool RunAutoMatchGuides(AutoMatchSteps& steps, const RunOnUiThread& runOnUi,
                        const std::function<int(std::string_view zone)>& zoneOffset) {
  // A step that cannot run ends the matching; the values a step reads are taken inside it.
  bool empty = false;
  if (!runOnUi([&] { empty = steps.GuideNamesEmpty(); })) return false;
  if (empty) {
    // The update runs in the background: the names are not there yet, so this run ends with
    // the error and the user starts it again once the guide is loaded.
    if (!runOnUi([&] {
          steps.StartSuggestedGuideUpdate();
          empty = steps.GuideNamesEmpty();
        })) {
      return false;
    }
    if (empty) {
      runOnUi([&] { steps.ShowOutcome(false); });
      return false;
    }
  }
  bool matchLogos = false;
  if (!runOnUi([&] { matchLogos = steps.AskMatchLogos(); })) return false;
  bool suggested = false;
  if (!runOnUi([&] { suggested = steps.GuideAddressIsFirstSuggestion(); })) return false;
  if (suggested) {
    const int hours = zoneOffset("") - zoneOffset(kSuggestedGuideZone);
    if (!runOnUi([&] { steps.SetCommonGuideShift(hours); })) return false;
  }
  int returnTo = 1;
  int last = 0;
  if (!runOnUi([&] {
        steps.BeginMatching();
        returnTo = std::max(steps.CurrentIndex(), 1);
        last = steps.HighIndex();
      })) {
    return false;
  }
  for (int i = 1; i <= last; ++i) {
    if (!runOnUi([&] { steps.MatchChannel(i, matchLogos); })) return false;
  }
  return runOnUi([&] {
    steps.EndMatching(returnTo);
    steps.ShowOutcome(true);
  });
}

}  // namespace kvelo
