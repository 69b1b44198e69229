/*
 * Finds a pattern in time linear in the text, never stepping back in it. The constructor builds
 * the fallback table, Step advances the count of matched characters by one input character, and
 * Find runs it until the whole pattern has matched.
 */
#include "util/string_search.h"

namespace kvelo {

// failure_[n] is the length of the longest proper prefix of the first n characters that also ends
// them: "abab" gives 0, 0, 0, 1, 2.
KmpMatcher::KmpMatcher(std::string_view pattern)
    : pattern_(pattern), failure_(pattern.size() + 1, 0) {
  std::size_t k = 0;
  for (std::size_t q = 1; q < pattern_.size(); ++q) {
    while (k > 0 && pattern_[q] != pattern_[k]) k = failure_[k];
    if (pattern_[q] == pattern_[k]) ++k;
    failure_[q + 1] = k;
  }
}

std::size_t KmpMatcher::Step(std::size_t state, char c) const {
  // After a full match, falling back keeps the index inside the pattern and lets overlapping
  // matches be found.
  if (state == pattern_.size()) state = failure_[state];
  while (state > 0 && pattern_[state] != c) state = failure_[state];
  if (pattern_[state] == c) ++state;
  return state;
}

std::size_t KmpMatcher::Find(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::string_view::npos;
  if (pattern_.empty()) return from;
  std::size_t state = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    state = Step(state, text[i]);
    if (state == pattern_.size()) return i + 1 - pattern_.size();
  }
  return std::string_view::npos;
}

std::size_t FindLinear(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.size() == 1) {
    return from > text.size() ? std::string_view::npos : text.find(pattern[0], from);
  }
  return KmpMatcher(pattern).Find(text, from);
}

}  // namespace kvelo
