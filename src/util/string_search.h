#pragma once
// Linear-time substring search (Knuth-Morris-Pratt). Used by the text helpers so that no
// search degrades to quadratic time on unlucky input. Immutable after construction, so one
// matcher may be used from several threads at once.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

class KmpMatcher {
 public:
  explicit KmpMatcher(std::string_view pattern);

  // Length of the pattern; a state is the number of pattern bytes matched so far (0..size()).
  std::size_t size() const { return pattern_.size(); }

  // The state after reading byte c in state `state` (state < size()). A result equal to
  // size() means a whole occurrence ends at c. Amortised O(1) per byte over a forward scan.
  std::size_t Step(std::size_t state, char c) const;

  // Position of the first occurrence at or after `from`; npos when there is none. An empty
  // pattern is found at `from` (when from <= text.size()). O(text + pattern).
  std::size_t Find(std::string_view text, std::size_t from = 0) const;

 private:
  std::string pattern_;
  std::vector<std::size_t> failure_;  // failure_[q]: longest proper border of pattern_[0, q)
};

// Convenience: KmpMatcher(pattern).Find(text, from).
std::size_t FindLinear(std::string_view text, std::string_view pattern, std::size_t from = 0);

}  // namespace kvelo
