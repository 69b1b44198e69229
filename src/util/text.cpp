#include "util/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "util/case_map.h"
#include "util/encoding.h"
#include "util/string_search.h"
#include "util/utf8_codec.h"

namespace kvelo {

namespace {

constexpr std::size_t kNpos = std::string_view::npos;

// True when the pattern segment (holding '?' as "any byte") matches text at pos.
bool SegmentMatchesAt(std::string_view text, std::size_t pos, std::string_view segment) {
  if (pos + segment.size() > text.size()) return false;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] != '?' && segment[i] != text[pos + i]) return false;
  }
  return true;
}

// First position p in [from, limit - segment.size()] where the segment matches. Segments
// without '?' use KMP; the others a bit-parallel scan (O(text * segment / 64)).
std::size_t FindSegment(std::string_view text, std::size_t from, std::size_t limit,
                        std::string_view segment) {
  if (limit < from || limit - from < segment.size()) return kNpos;
  const std::string_view window = text.substr(from, limit - from);
  if (segment.find('?') == std::string_view::npos) {
    const std::size_t p = FindLinear(window, segment);
    return p == kNpos ? kNpos : from + p;
  }
  const std::size_t m = segment.size();
  const std::size_t words = (m + 63) / 64;
  std::vector<std::uint64_t> masks(256 * words, 0);
  for (std::size_t j = 0; j < m; ++j) {
    const std::uint64_t bit = std::uint64_t{1} << (j % 64);
    if (segment[j] == '?') {
      for (std::size_t c = 0; c < 256; ++c) masks[c * words + j / 64] |= bit;
    } else {
      masks[static_cast<unsigned char>(segment[j]) * words + j / 64] |= bit;
    }
  }
  std::vector<std::uint64_t> state(words, 0);
  const std::size_t lastWord = (m - 1) / 64;
  const std::uint64_t lastBit = std::uint64_t{1} << ((m - 1) % 64);
  for (std::size_t i = 0; i < window.size(); ++i) {
    const std::uint64_t* mask = &masks[static_cast<unsigned char>(window[i]) * words];
    std::uint64_t carry = 1;
    for (std::size_t w = 0; w < words; ++w) {
      const std::uint64_t next = state[w] >> 63;
      state[w] = ((state[w] << 1) | carry) & mask[w];
      carry = next;
    }
    if (state[lastWord] & lastBit) return from + i + 1 - m;
  }
  return kNpos;
}

// Where a complete marked span lies: [spanStart, spanEnd) with the inside
// [insideStart, insideEnd).
struct SpanPosition {
  std::size_t spanStart = kNpos;
  std::size_t insideStart = 0;
  std::size_t insideEnd = 0;
  std::size_t spanEnd = 0;
};

// The start marker split at its first '*': the lead (searched first) and the rest (searched
// after the lead). Without '*' the lead is the whole marker.
struct StartMarker {
  std::string_view lead;
  std::string_view rest;
  explicit StartMarker(std::string_view marker) {
    const std::size_t star = marker.find('*');
    lead = star == kNpos ? marker : marker.substr(0, star);
    rest = star == kNpos ? std::string_view{} : marker.substr(star + 1);
  }
};

// The first complete span of the text, or spanStart == npos.
SpanPosition FindFirstSpan(std::string_view text, const StartMarker& start,
                           std::string_view endMarker) {
  SpanPosition span;
  if (start.lead.empty() || endMarker.empty()) return span;
  const std::size_t lead = FindLinear(text, start.lead);
  if (lead == kNpos) return span;
  std::size_t inside = lead + start.lead.size();
  if (!start.rest.empty()) {
    const std::size_t rest = FindLinear(text, start.rest, inside);
    if (rest == kNpos) return span;
    inside = rest + start.rest.size();
  }
  const std::size_t end = FindLinear(text, endMarker, inside);
  if (end == kNpos) return span;
  span.spanStart = lead;
  span.insideStart = inside;
  span.insideEnd = end;
  span.spanEnd = end + endMarker.size();
  return span;
}

// Repeated span replacement keeping the inside ("replace the first complete span by its inside,
// start again from the beginning") computed in one pass. The text lives in a linked list of
// byte nodes from which the markers are unlinked; settled nodes (before the first lead) carry
// the lead matcher's state so that the scan resumes right before a replaced span instead of at
// the beginning. The kept inside is known to hold no end marker, so the end-marker scan jumps
// over it (recomputing its state from the last few bytes): every byte is scanned a bounded
// number of times.
template <typename State>
class SpanReplacer {
 public:
  SpanReplacer(std::string_view text, const StartMarker& start, std::string_view endMarker)
      : lead_(start.lead), rest_(start.rest), end_(endMarker) {
    const std::size_t n = text.size();
    bytes_.reserve(n + 2);
    bytes_.push_back('\0');  // head sentinel
    bytes_.append(text);
    bytes_.push_back('\0');  // tail sentinel
    next_.resize(n + 2);
    prev_.resize(n + 2);
    leadState_.assign(n + 2, 0);
    for (std::uint32_t i = 0; i < n + 2; ++i) {
      next_[i] = i + 1;
      prev_[i] = i == 0 ? 0 : i - 1;
    }
    tail_ = static_cast<std::uint32_t>(n + 1);
  }

  std::string Run() {
    std::uint32_t settled = kHead;
    std::uint32_t jump = 0;  // keepInside: node after the last removed end marker
    for (;;) {
      // The first lead after the settled part.
      std::size_t state = leadState_[settled];
      std::uint32_t c = next_[settled];
      while (c != tail_) {
        state = lead_.Step(state, bytes_[c]);
        if (state == lead_.size()) break;
        leadState_[c] = static_cast<State>(state);
        settled = c;
        c = next_[c];
      }
      if (c == tail_) break;
      const std::uint32_t spanFirst = Back(c, lead_.size() - 1);
      const std::uint32_t before = prev_[spanFirst];
      std::uint32_t markerLast = c;
      if (rest_.size() > 0) {
        markerLast = ScanFor(rest_, next_[c], 0);
        if (markerLast == tail_) break;
      }
      // The end marker after the start marker.
      std::uint32_t from = next_[markerLast];
      std::size_t endState = 0;
      if (jump != 0 && from != tail_ && from < jump) {
        std::uint32_t p = jump;
        for (std::size_t k = 0; k + 1 < end_.size() && prev_[p] >= from && prev_[p] != kHead; ++k) {
          p = prev_[p];
        }
        for (; p != jump; p = next_[p]) endState = end_.Step(endState, bytes_[p]);
        from = jump;
      }
      const std::uint32_t endLast = ScanFor(end_, from, endState);
      if (endLast == tail_) break;
      const std::uint32_t endFirst = Back(endLast, end_.size() - 1);
      const std::uint32_t after = next_[endLast];
      Unlink(spanFirst, markerLast);
      Unlink(endFirst, endLast);
      jump = after;
      settled = before;
    }
    std::string out;
    for (std::uint32_t c = next_[kHead]; c != tail_; c = next_[c]) out.push_back(bytes_[c]);
    return out;
  }

 private:
  static constexpr std::uint32_t kHead = 0;

  // The node `count` live nodes before c.
  std::uint32_t Back(std::uint32_t c, std::size_t count) const {
    while (count-- > 0) c = prev_[c];
    return c;
  }

  // Scans from node c for the pattern; returns the node where it ends, or the tail.
  std::uint32_t ScanFor(const KmpMatcher& pattern, std::uint32_t c, std::size_t state) const {
    for (; c != tail_; c = next_[c]) {
      state = pattern.Step(state, bytes_[c]);
      if (state == pattern.size()) return c;
    }
    return tail_;
  }

  void Unlink(std::uint32_t first, std::uint32_t last) {
    const std::uint32_t before = prev_[first];
    const std::uint32_t after = next_[last];
    next_[before] = after;
    prev_[after] = before;
  }

  KmpMatcher lead_;
  KmpMatcher rest_;
  KmpMatcher end_;
  std::string bytes_;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> prev_;
  std::vector<State> leadState_;  // lead matcher state after each settled node
  std::uint32_t tail_ = 0;
};

// Suffix automaton of a code-point text, for "does this substring occur" walks.
class SuffixAutomaton {
 public:
  explicit SuffixAutomaton(const std::u32string& text) {
    states_.reserve(2 * text.size() + 1);
    states_.push_back({});
    int last = 0;
    for (char32_t c : text) {
      const int current = static_cast<int>(states_.size());
      states_.push_back({states_[last].length + 1, -1, {}});
      int p = last;
      while (p != -1 && !states_[p].next.count(c)) {
        states_[p].next[c] = current;
        p = states_[p].link;
      }
      if (p == -1) {
        states_[current].link = 0;
      } else {
        const int q = states_[p].next[c];
        if (states_[p].length + 1 == states_[q].length) {
          states_[current].link = q;
        } else {
          const int clone = static_cast<int>(states_.size());
          State copy = states_[q];
          copy.length = states_[p].length + 1;
          states_.push_back(copy);
          while (p != -1 && states_[p].next[c] == q) {
            states_[p].next[c] = clone;
            p = states_[p].link;
          }
          states_[q].link = clone;
          states_[current].link = clone;
        }
      }
      last = current;
    }
  }

  // Sum over every end position i of `text` of min(longest substring ending at i that occurs
  // in the automaton's text, cap): the number of (position, length <= cap) substrings found.
  std::uint64_t FoundSubstrings(const std::u32string& text, int cap) const {
    std::uint64_t found = 0;
    int state = 0;
    int length = 0;
    for (char32_t c : text) {
      while (state != 0 && !states_[state].next.count(c)) {
        state = states_[state].link;
        length = states_[state].length;
      }
      const auto it = states_[state].next.find(c);
      if (it != states_[state].next.end()) {
        state = it->second;
        ++length;
      } else {
        length = 0;
      }
      found += static_cast<std::uint64_t>(std::min(length, cap));
    }
    return found;
  }

 private:
  struct State {
    int length = 0;
    int link = -1;
    std::map<char32_t, int> next;
  };
  std::vector<State> states_;
};

// Code points of the text, lower-cased, with characters the legacy code page lacks as '?'.
std::u32string SimilarityChars(std::string_view text) {
  const std::string roundTrip = LegacyToUtf8(Utf8ToLegacy(text));
  std::u32string out;
  std::size_t pos = 0;
  while (pos < roundTrip.size()) {
    char32_t c = '?';
    const std::size_t length = DecodeUtf8At(roundTrip, pos, &c);
    pos += length == 0 ? 1 : length;
    out.push_back(LowerChar(c));
  }
  return out;
}

std::uint64_t TriedSubstrings(std::size_t n, std::size_t cap) {
  std::uint64_t tried = 0;
  for (std::size_t length = 1; length <= cap && length <= n; ++length) tried += n - length + 1;
  return tried;
}

// The search automaton of ReplaceText: a full transition table when it is small enough
// (O(1) per byte whatever came before), else the KMP matcher.
class SearchAutomaton {
 public:
  explicit SearchAutomaton(std::string_view search) : kmp_(search), size_(search.size()) {
    std::uint32_t classes = 0;
    classOf_.fill(0xFFFF);
    for (char c : search) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (classOf_[b] == 0xFFFF) classOf_[b] = static_cast<std::uint16_t>(classes++);
    }
    for (auto& cls : classOf_) {
      if (cls == 0xFFFF) cls = static_cast<std::uint16_t>(classes);
    }
    width_ = classes + 1;
    if (size_ * width_ > (std::size_t{1} << 22)) return;  // too big: KMP steps
    table_.assign(size_ * width_, 0);
    std::vector<std::uint32_t> fail(size_ + 1, 0);
    for (std::size_t q = 0; q < size_; ++q) {
      for (std::size_t k = 0; k + 1 < width_; ++k) {
        const std::size_t expected = classOf_[static_cast<unsigned char>(search[q])];
        std::uint32_t next;
        if (k == expected) {
          next = static_cast<std::uint32_t>(q + 1);
        } else {
          next = q == 0 ? 0 : table_[fail[q] * width_ + k];
        }
        table_[q * width_ + k] = next;
      }
      // fail[q + 1]: where the automaton goes from fail[q] on search[q].
      if (q + 1 < size_) {
        fail[q + 1] =
            q == 0 ? 0 : table_[fail[q] * width_ + classOf_[static_cast<unsigned char>(search[q])]];
      }
    }
  }

  // State after byte c in state (state < size()); size() means an occurrence ends here.
  std::uint32_t Step(std::uint32_t state, char c) const {
    if (table_.empty()) return static_cast<std::uint32_t>(kmp_.Step(state, c));
    return table_[state * width_ + classOf_[static_cast<unsigned char>(c)]];
  }

 private:
  KmpMatcher kmp_;
  std::size_t size_;
  std::array<std::uint16_t, 256> classOf_{};
  std::size_t width_ = 1;
  std::vector<std::uint32_t> table_;
};

// "Replace the first occurrence and start again" for a replacement shorter than the search
// text that does not contain it, in one scan with an output stack. The output never holds an
// occurrence, so the first occurrence to complete at its end is the leftmost one of the
// current text; it is popped and the replacement is put back in front of the unread input.
// The replacement is re-read after every round; to keep that cheap, its run through the
// automaton is computed once per start state and pushed as one block. The output keeps plain
// bytes and their automaton states in two flat arrays (State is the smallest type that holds
// every state, so a short search text costs two bytes per output byte) and the blocks aside.
template <typename State>
class CascadeReplacer {
 public:
  CascadeReplacer(std::string_view search, std::string_view replacement)
      : automaton_(search),
        size_(static_cast<std::uint32_t>(search.size())),
        replacement_(replacement),
        memoIndex_(search.size(), kNoMemo) {}

  std::string Run(std::string_view text) {
    chars_.reserve(text.size());
    states_.reserve(text.size());
    const std::uint32_t rsize = static_cast<std::uint32_t>(replacement_.size());
    std::size_t pos = 0;
    for (;;) {
      char c;
      if (!pending_.empty()) {
        if (pending_.back() == rsize) {
          pending_.pop_back();
          continue;
        }
        if (pending_.back() == 0) {
          if (const Memo* memo = MemoFor(CurrentState())) {
            if (memo->firstMatch < 0) {
              blocks_.push_back(
                  {static_cast<std::uint32_t>(memo - memos_.data()), rsize, chars_.size()});
              pending_.pop_back();
            } else {
              const std::uint32_t j = static_cast<std::uint32_t>(memo->firstMatch);
              pending_.back() = j + 1;
              Pop(size_ - j - 1);
              pending_.push_back(0);
            }
            continue;
          }
        }
        c = replacement_[pending_.back()++];
      } else if (pos < text.size()) {
        c = text[pos++];
      } else {
        break;
      }
      const std::uint32_t state = automaton_.Step(CurrentState(), c);
      if (state == size_) {
        Pop(size_ - 1);
        if (rsize > 0) pending_.push_back(0);
        continue;
      }
      chars_.push_back(c);
      states_.push_back(static_cast<State>(state));
    }
    std::string out;
    std::size_t copied = 0;
    for (const Block& block : blocks_) {
      out.append(chars_, copied, block.at - copied);
      copied = block.at;
      out.append(replacement_, 0, block.length);
    }
    out.append(chars_, copied, std::string::npos);
    return out;
  }

 private:
  static constexpr std::size_t kMemoBudget = std::size_t{1} << 23;  // stored states in all
  static constexpr std::uint32_t kNoMemo = 0xFFFFFFFF;

  // The first `length` bytes of the replacement, standing after the first `at` plain bytes.
  struct Block {
    std::uint32_t memo;
    std::uint32_t length;
    std::size_t at;
  };
  struct Memo {
    std::vector<std::uint32_t> states;  // after each replacement byte, up to a match
    std::int64_t firstMatch = -1;       // replacement byte at which an occurrence ends
  };

  bool BlockOnTop() const { return !blocks_.empty() && blocks_.back().at == chars_.size(); }

  std::uint32_t CurrentState() const {
    if (BlockOnTop()) return memos_[blocks_.back().memo].states[blocks_.back().length - 1];
    return states_.empty() ? 0 : states_.back();
  }

  void Pop(std::uint32_t count) {
    while (count > 0) {
      if (BlockOnTop()) {
        Block& top = blocks_.back();
        if (top.length <= count) {
          count -= top.length;
          blocks_.pop_back();
        } else {
          top.length -= count;
          count = 0;
        }
        continue;
      }
      const std::size_t floor = blocks_.empty() ? 0 : blocks_.back().at;
      const std::size_t take = std::min<std::size_t>(count, chars_.size() - floor);
      chars_.resize(chars_.size() - take);
      states_.resize(states_.size() - take);
      count -= static_cast<std::uint32_t>(take);
    }
  }

  // The replacement's run from a start state, computed once; nullptr when the budget of
  // stored states is used up (the replacement is then read byte by byte).
  const Memo* MemoFor(std::uint32_t start) {
    if (memoIndex_[start] != kNoMemo) return &memos_[memoIndex_[start]];
    if (memoUsed_ + replacement_.size() > kMemoBudget) return nullptr;
    Memo memo;
    std::uint32_t state = start;
    for (std::size_t t = 0; t < replacement_.size(); ++t) {
      state = automaton_.Step(state, replacement_[t]);
      if (state == size_) {
        memo.firstMatch = static_cast<std::int64_t>(t);
        break;
      }
      memo.states.push_back(state);
    }
    memoUsed_ += memo.states.size() + 1;
    memoIndex_[start] = static_cast<std::uint32_t>(memos_.size());
    memos_.push_back(std::move(memo));
    return &memos_.back();
  }

  SearchAutomaton automaton_;
  std::uint32_t size_;
  std::string replacement_;
  std::string chars_;                   // plain output bytes
  std::vector<State> states_;           // automaton state after each plain byte
  std::vector<Block> blocks_;           // in output order
  std::vector<std::uint32_t> pending_;  // offsets into the replacement still to read
  std::vector<Memo> memos_;
  std::vector<std::uint32_t> memoIndex_;  // per start state: index into memos_, or kNoMemo
  std::size_t memoUsed_ = 0;
};

// Span replacement with a replacement text ("replace the first complete span and start
// again"), in one scan. The output stack holds the settled text (no lead in it) with the lead
// automaton's state after each byte. When a lead completes at its top, the scan reads on for
// the rest of the start marker and then for the end marker, keeping what it read aside;
// when the end marker completes, the lead is popped, what was read aside is dropped and the
// replacement is put back in front of the unread input. The replacement is re-read after every
// round; its passes (per mode, automaton state and starting offset) are computed once and then
// applied as a whole, so a round costs O(1) plus the bytes it reads for the first time.
template <typename State>
class SpanCascade {
 public:
  SpanCascade(const StartMarker& start, std::string_view endMarker, std::string_view replacement)
      : lead_(start.lead),
        rest_(start.rest),
        end_(endMarker),
        leadSize_(static_cast<std::uint32_t>(start.lead.size())),
        restSize_(static_cast<std::uint32_t>(start.rest.size())),
        endSize_(static_cast<std::uint32_t>(endMarker.size())),
        replacement_(replacement) {}

  std::string Run(std::string_view text) {
    text_ = text;
    chars_.reserve(text.size());
    states_.reserve(text.size());
    const std::uint32_t rsize = static_cast<std::uint32_t>(replacement_.size());
    std::size_t pos = 0;
    for (;;) {
      if (!pending_.empty()) {
        const std::uint32_t offset = pending_.back();
        if (offset == rsize) {
          pending_.pop_back();
          continue;
        }
        if (const Pass* pass = PassFor(offset)) {
          Apply(*pass, offset);
          continue;
        }
        ++pending_.back();
        Read(replacement_[offset], kFromReplacement, offset);
      } else if (pos < text.size()) {
        Read(text[pos], kFromText, pos);
        ++pos;
      } else {
        break;
      }
    }
    std::string out;
    std::size_t copied = 0;
    for (const Block& block : blocks_) {
      out.append(chars_, copied, block.at - copied);
      copied = block.at;
      out.append(replacement_, block.from, block.to - block.from);
    }
    out.append(chars_, copied, std::string::npos);
    for (const Piece& piece : aside_) {
      const std::string_view source = piece.source == kFromText ? text_ : replacement_;
      out.append(source.substr(piece.from, piece.to - piece.from));
    }
    return out;
  }

 private:
  enum Mode : std::uint32_t { kLead = 0, kRest = 1, kEnd = 2 };
  static constexpr std::uint32_t kFromText = 0;
  static constexpr std::uint32_t kFromReplacement = 1;
  static constexpr std::size_t kPassBudget = std::size_t{1} << 24;  // bytes scanned for passes

  // A stretch [from, to) of the replacement, standing after the first `at` plain bytes.
  struct Block {
    std::uint32_t pass;
    std::uint32_t from, to;
    std::size_t at;
  };
  struct Piece {  // bytes read aside while a span is open
    std::uint32_t source;
    std::size_t from, to;
  };
  // The outcome of reading the replacement from an offset in one mode and state.
  struct Pass {
    std::uint32_t offset = 0;
    std::vector<std::uint32_t> leadStates;  // kLead: lead state after each byte read
    std::uint32_t stop = 0;                 // offset after the last byte read
    bool event = false;                     // kLead: a lead completed; else: the span completed
    Mode endMode = kLead;                   // else: mode and state at the replacement's end
    std::uint32_t endState = 0;
  };

  bool BlockOnTop() const { return !blocks_.empty() && blocks_.back().at == chars_.size(); }

  std::uint32_t LeadState() const {
    if (BlockOnTop()) {
      const Block& top = blocks_.back();
      const Pass& pass = passes_[top.pass];
      return pass.leadStates[top.to - 1 - pass.offset];
    }
    return states_.empty() ? 0 : states_.back();
  }

  void OpenSpan() {
    mode_ = restSize_ > 0 ? kRest : kEnd;
    state_ = 0;
  }

  void CompleteSpan() {
    Pop(leadSize_);
    aside_.clear();
    mode_ = kLead;
    state_ = 0;
    if (!replacement_.empty()) pending_.push_back(0);
  }

  // One byte read in the current mode.
  void Read(char c, std::uint32_t source, std::size_t index) {
    if (mode_ == kLead) {
      const std::uint32_t state = lead_.Step(LeadState(), c);
      chars_.push_back(c);
      states_.push_back(static_cast<State>(state));
      if (state == leadSize_) OpenSpan();
      return;
    }
    aside_.push_back({source, index, index + 1});
    if (mode_ == kRest) {
      state_ = rest_.Step(state_, c);
      if (state_ == restSize_) {
        mode_ = kEnd;
        state_ = 0;
      }
      return;
    }
    state_ = end_.Step(state_, c);
    if (state_ == endSize_) CompleteSpan();
  }

  void Apply(const Pass& pass, std::uint32_t offset) {
    pending_.back() = pass.stop;
    if (mode_ == kLead) {
      if (pass.stop > offset) {
        blocks_.push_back(
            {static_cast<std::uint32_t>(&pass - passes_.data()), offset, pass.stop, chars_.size()});
      }
      if (pass.event) OpenSpan();
      return;
    }
    aside_.push_back({kFromReplacement, offset, pass.stop});
    if (pass.event) {
      CompleteSpan();
    } else {
      mode_ = pass.endMode;
      state_ = pass.endState;
    }
  }

  void Pop(std::uint32_t count) {
    while (count > 0) {
      if (BlockOnTop()) {
        Block& top = blocks_.back();
        const std::uint32_t length = top.to - top.from;
        if (length <= count) {
          count -= length;
          blocks_.pop_back();
        } else {
          top.to -= count;
          count = 0;
        }
        continue;
      }
      const std::size_t floor = blocks_.empty() ? 0 : blocks_.back().at;
      const std::size_t take = std::min<std::size_t>(count, chars_.size() - floor);
      chars_.resize(chars_.size() - take);
      states_.resize(states_.size() - take);
      count -= static_cast<std::uint32_t>(take);
    }
  }

  // The pass from this offset in the current mode and state, computed once; nullptr when the
  // budget is used up (the replacement is then read byte by byte).
  const Pass* PassFor(std::uint32_t offset) {
    const std::uint32_t state = mode_ == kLead ? LeadState() : state_;
    const std::uint64_t key =
        ((static_cast<std::uint64_t>(mode_) << 62) | (static_cast<std::uint64_t>(state) << 32)) |
        offset;
    const auto found = passIndex_.find(key);
    if (found != passIndex_.end()) return &passes_[found->second];
    if (passBudget_ < replacement_.size() - offset) return nullptr;
    Pass pass;
    pass.offset = offset;
    std::uint32_t t = offset;
    if (mode_ == kLead) {
      std::uint32_t s = state;
      while (t < replacement_.size() && !pass.event) {
        s = lead_.Step(s, replacement_[t++]);
        pass.leadStates.push_back(s);
        pass.event = s == leadSize_;
      }
    } else {
      Mode mode = mode_;
      std::uint32_t s = state;
      while (t < replacement_.size() && !pass.event) {
        const char c = replacement_[t++];
        if (mode == kRest) {
          s = rest_.Step(s, c);
          if (s == restSize_) mode = kEnd, s = 0;
        } else {
          s = end_.Step(s, c);
          pass.event = s == endSize_;
        }
      }
      pass.endMode = mode;
      pass.endState = s;
    }
    pass.stop = t;
    passBudget_ -= t - offset;
    passIndex_.emplace(key, static_cast<std::uint32_t>(passes_.size()));
    passes_.push_back(std::move(pass));
    return &passes_.back();
  }

  SearchAutomaton lead_;
  SearchAutomaton rest_;
  SearchAutomaton end_;
  std::uint32_t leadSize_, restSize_, endSize_;
  std::string replacement_;
  std::string_view text_;
  Mode mode_ = kLead;
  std::uint32_t state_ = 0;    // rest or end automaton state while a span is open
  std::string chars_;          // settled plain bytes
  std::vector<State> states_;  // lead state after each plain byte
  std::vector<Block> blocks_;  // in output order
  std::vector<Piece> aside_;
  std::vector<std::uint32_t> pending_;  // offsets into the replacement still to read
  std::vector<Pass> passes_;
  std::unordered_map<std::uint64_t, std::uint32_t> passIndex_;
  std::size_t passBudget_ = kPassBudget;
};

}  // namespace

bool WildcardMatch(std::string_view text, std::string_view pattern) {
  if (text.empty() || pattern.empty()) return false;
  const std::string t = LowerCase(text);
  const std::string p = LowerCase(pattern);
  const std::vector<std::string> segments = SplitText(p, '*');
  if (segments.size() == 1) return t.size() == p.size() && SegmentMatchesAt(t, 0, p);
  const std::string& first = segments.front();
  const std::string& last = segments.back();
  if (t.size() < first.size() + last.size()) return false;
  if (!SegmentMatchesAt(t, 0, first)) return false;
  const std::size_t limit = t.size() - last.size();
  if (!SegmentMatchesAt(t, limit, last)) return false;
  // Middle segments, each at its leftmost place after the previous one: the greedy choice
  // leaves the most room for the rest, so it finds a match whenever one exists.
  std::size_t pos = first.size();
  for (std::size_t i = 1; i + 1 < segments.size(); ++i) {
    if (segments[i].empty()) continue;
    const std::size_t found = FindSegment(t, pos, limit, segments[i]);
    if (found == kNpos) return false;
    pos = found + segments[i].size();
  }
  return true;
}

bool StartsWith(std::string_view text, std::string_view affix) {
  return text.substr(0, affix.size()) == affix;
}

bool EndsWith(std::string_view text, std::string_view affix) {
  return text.size() >= affix.size() && text.substr(text.size() - affix.size()) == affix;
}

bool IsDigits(std::string_view text, bool allowHex) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(allowHex && hex)) return false;
  }
  return true;
}

std::string GetField(std::string_view text, char separator, int index) {
  if (index < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t sep = text.find(separator, start);
    if (sep == kNpos) return {};
    start = sep + 1;
  }
  const std::size_t end = text.find(separator, start);
  if (end == kNpos) return {};
  return std::string(text.substr(start, end - start));
}

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t sep = text.find(separator, start);
    if (sep == kNpos) break;
    parts.emplace_back(text.substr(start, sep - start));
    start = sep + 1;
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker) {
  std::string_view rest = text;
  if (!startMarker.empty()) {
    const StartMarker start(startMarker);
    std::size_t lead = start.lead.empty() ? kNpos : FindLinear(rest, start.lead);
    if (startMarker.find('*') == kNpos) {
      if (lead != kNpos) rest = rest.substr(lead + start.lead.size());
    } else if (lead != kNpos) {
      rest = rest.substr(lead + start.lead.size());
      if (!start.rest.empty()) {
        const std::size_t found = FindLinear(rest, start.rest);
        if (found != kNpos) rest = rest.substr(found + start.rest.size());
      }
    }
  }
  if (!endMarker.empty()) {
    const std::size_t end = FindLinear(rest, endMarker);
    if (end != kNpos) rest = rest.substr(0, end);
  }
  return std::string(rest);
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, std::string_view replacement) {
  const StartMarker start(startMarker);
  const SpanPosition first = FindFirstSpan(text, start, endMarker);
  if (first.spanStart == kNpos) return std::string(text);
  const bool keepInside = replacement == kKeepInside;
  if (keepInside) {
    if (start.lead.size() < 0xFF) return SpanReplacer<std::uint8_t>(text, start, endMarker).Run();
    return SpanReplacer<std::uint32_t>(text, start, endMarker).Run();
  }
  if (replacement.size() < start.lead.size() + start.rest.size() + endMarker.size()) {
    // Every round shortens the text, so the cascade ends.
    if (start.lead.size() < 0xFF) {
      return SpanCascade<std::uint8_t>(start, endMarker, replacement).Run(text);
    }
    return SpanCascade<std::uint32_t>(start, endMarker, replacement).Run(text);
  }
  // A replacement as long as the shortest span could recreate spans without end: one
  // left-to-right pass, each search going on after the inserted replacement.
  const KmpMatcher lead(start.lead);
  const KmpMatcher rest(start.rest);
  const KmpMatcher end(endMarker);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t leadAt = lead.Find(text, pos);
    if (leadAt == kNpos) break;
    std::size_t inside = leadAt + start.lead.size();
    if (!start.rest.empty()) {
      const std::size_t restAt = rest.Find(text, inside);
      if (restAt == kNpos) break;
      inside = restAt + start.rest.size();
    }
    const std::size_t endAt = end.Find(text, inside);
    if (endAt == kNpos) break;
    out.append(text.substr(pos, leadAt - pos));
    out.append(replacement);
    pos = endAt + endMarker.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string TagAttribute(std::string_view tag, std::string_view name) {
  const std::string framed = " " + Trim(tag) + " ";
  const std::string lowered = LowerCase(framed);
  const std::string probe = " " + LowerCase(Trim(name)) + "=";
  for (const char quote : {'"', '\'', '\0'}) {
    const std::string full = quote == '\0' ? probe : probe + quote;
    const std::size_t found = FindLinear(lowered, full);
    if (found == kNpos) continue;
    const std::string_view value = std::string_view(framed).substr(found + full.size(), 1024);
    const std::size_t end = value.find(quote == '\0' ? ' ' : quote);
    if (end == kNpos) return quote == '\0' ? std::string(value) : std::string();
    return std::string(value.substr(0, end));
  }
  return {};
}

int TextSimilarity(std::string_view a, std::string_view b) {
  constexpr int kMaxLength = 100;
  const std::u32string first = SimilarityChars(a);
  const std::u32string second = SimilarityChars(b);
  const std::uint64_t tried =
      TriedSubstrings(first.size(), kMaxLength) + TriedSubstrings(second.size(), kMaxLength);
  if (tried == 0 || first.empty() || second.empty()) return 0;
  const std::uint64_t found = SuffixAutomaton(second).FoundSubstrings(first, kMaxLength) +
                              SuffixAutomaton(first).FoundSubstrings(second, kMaxLength);
  return static_cast<int>(found * 100 / tried);
}

std::string ReplaceText(std::string_view text, std::string_view search,
                        std::string_view replacement, bool firstOnly) {
  if (search.empty()) return std::string(text);
  // Nothing to replace: a plain search is much cheaper than setting up the matcher.
  if (text.find(search) == std::string_view::npos) return std::string(text);
  const KmpMatcher matcher(search);
  const std::size_t first = matcher.Find(text);
  if (first == kNpos) return std::string(text);
  const bool once = firstOnly || matcher.Find(replacement) != kNpos;
  if (once || replacement.size() >= search.size()) {
    // No cascade: every occurrence of the text (or only the first) in one pass.
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t found = first; found != kNpos; found = matcher.Find(text, pos)) {
      out.append(text.substr(pos, found - pos));
      out.append(replacement);
      pos = found + search.size();
      if (once) break;
    }
    out.append(text.substr(pos));
    return out;
  }
  if (search.size() < 0x100) return CascadeReplacer<std::uint8_t>(search, replacement).Run(text);
  if (search.size() < 0x10000) {
    return CascadeReplacer<std::uint16_t>(search, replacement).Run(text);
  }
  return CascadeReplacer<std::uint32_t>(search, replacement).Run(text);
}

std::string ReplaceChar(std::string_view text, char from, char to, bool firstOnly) {
  std::string out(text);
  for (char& c : out) {
    if (c == from) {
      c = to;
      if (firstOnly) break;
    }
  }
  return out;
}

std::string ReplacePairs(std::string_view text, const std::vector<std::string>& pairs) {
  std::string out(text);
  if (pairs.size() % 2 != 0) return out;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    const std::string& search = pairs[i];
    const std::string& replacement = pairs[i + 1];
    if (search.empty()) continue;
    if (search.size() == 1 && replacement.size() == 1) {
      out = ReplaceChar(out, search[0], replacement[0]);
    } else {
      out = ReplaceText(out, search, replacement);
    }
  }
  return out;
}

std::string ReplacePairs(std::string_view text, std::initializer_list<TextPair> pairs) {
  std::string current(text);
  for (const auto& [search, replacement] : pairs) {
    if (search.empty()) continue;
    const std::size_t first = current.find(search);
    if (first == std::string::npos) continue;
    // The common case of a single occurrence at the very start: when the text with it
    // replaced holds no occurrence, repeated replacement has nothing more to do.
    if (first == 0 && current.find(search, 1) == std::string::npos) {
      std::string replaced = std::string(replacement) + current.substr(search.size());
      if (replaced.find(search) == std::string::npos) {
        current = std::move(replaced);
        continue;
      }
    }
    current = search.size() == 1 && replacement.size() == 1
                  ? ReplaceChar(current, search[0], replacement[0])
                  : ReplaceText(current, search, replacement);
  }
  return current;
}

std::string UrlEncode(std::string_view text, bool spaceAsPercent20) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
        c == '*' || c == '-' || c == '.') {
      out.push_back(ch);
    } else if (c == ' ') {
      out.append(spaceAsPercent20 ? "%20" : "+");
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string ReplaceEachOccurrence(std::string_view text, std::string_view search,
                                  std::string_view replacement) {
  if (search.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(search); at != std::string_view::npos;
       at = text.find(search, start)) {
    out.append(text.substr(start, at - start));
    out.append(replacement);
    start = at + search.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string PercentDecode(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = text[i] == '%' && i + 2 < text.size() ? digit(text[i + 1]) : -1;
    const int low = high >= 0 ? digit(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  // Digits are taken as they come: any byte is given the value of its low bits the way a
  // hexadecimal digit would be read, so no input is rejected.
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return (static_cast<unsigned char>(c) - '0') & 15;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= text.size()) {
        out.push_back('%');
        break;
      }
      out.push_back(static_cast<char>(digit(text[i + 1]) * 16 + digit(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string DoubleAmpersands(std::string_view text) {
  // Both replacements leave a text without "&" and without "$amp;$" as it is: most titles.
  if (text.find('&') == std::string_view::npos && text.find("$amp;$") == std::string_view::npos)
    return std::string(text);
  return ReplacePairs(text, {"&", "$amp;$", "$amp;$", "&&"});
}

std::string SafeFileName(std::string_view text) {
  return ReplacePairs(text, {"\\", "_", "/", "_", ":", "_", "*", "_", "?", "_", "\"", "_", "<", "_",
                             ">", "_", "|", "_"});
}

std::string EscapeIniKey(std::string_view key) {
  if (key.empty()) return "$empty";
  return ReplaceText(ReplaceText(key, "=", "%3D"), "|", "%7C");
}

std::string ShortenText(std::string_view text, std::size_t maxChars) {
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < maxChars) {
    char32_t c;
    const std::size_t length = DecodeUtf8At(text, pos, &c);
    pos += length == 0 ? 1 : length;
    ++count;
  }
  if (pos >= text.size()) return std::string(text);
  std::string out(text.substr(0, pos));
  out.append("\xE2\x80\xA6");
  return out;
}

std::string FirstUtf8Chars(std::string_view text, std::size_t maxChars) {
  std::size_t chars = 0, i = 0;
  while (i < text.size() && chars < maxChars) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  return std::string(text.substr(0, i));
}

std::string CapitalizeFirst(std::string_view text) {
  char32_t c;
  const std::size_t length = DecodeUtf8At(text, 0, &c);
  if (length == 0) return std::string(text);
  std::string out;
  AppendUtf8(out, UpperChar(c));
  out.append(text.substr(length));
  return out;
}

std::string DecodeXmlEntities(std::string_view text) {
  if (text.find('&') == kNpos) return std::string(text);
  return ReplacePairs(
      text, {"&amp;", "&", "&quot;", "\"", "&apos;", "'", "&lt;", "<", "&gt;", ">", "&#39;", "'"});
}

std::string HostFromUrl(std::string_view url, bool dropPort) {
  std::string_view host = url;
  const std::size_t scheme = url.find("://");
  if (scheme != kNpos) host = url.substr(scheme + 3, 1024);
  host = host.substr(0, host.find('/'));
  if (dropPort) host = host.substr(0, host.find(':'));
  return std::string(host);
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string_view TrimView(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  std::size_t end = text.size();
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::string TrimLeft(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return std::string(text.substr(start));
}

std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

std::string TrimChars(std::string_view text, std::string_view chars) {
  const std::size_t begin = text.find_first_not_of(chars);
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(chars);
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace kvelo
