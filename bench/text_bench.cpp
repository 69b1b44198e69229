// Shows that the text helpers run in time linear in the input: every benchmark runs on 1, 4
// and 20 MB inputs (and the nested-marker ones on growing depths) and reports the fitted
// complexity. Inputs are the unlucky ones for a naive "replace and start again" loop.
#include <benchmark/benchmark.h>

#include <string>

#include "util/text.h"

namespace {

constexpr std::int64_t kMb = 1024 * 1024;

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 * kMb)->Arg(4 * kMb)->Arg(20 * kMb)->Unit(benchmark::kMillisecond)->Complexity();
}

// Collapsing runs of blanks: every byte causes a replacement that cascades.
void BM_ReplaceTextCollapseBlanks(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), ' ');
  for (auto _ : state) benchmark::DoNotOptimize(kvelo::ReplaceText(text, "  ", " "));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceTextCollapseBlanks)->Apply(Sizes);

// An ordinary text with an occurrence every 64 bytes.
void BM_ReplaceTextSparse(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) {
    text += "Channel name &amp; more text that repeats over and over again...";
  }
  for (auto _ : state) benchmark::DoNotOptimize(kvelo::ReplaceText(text, "&amp;", "&"));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceTextSparse)->Apply(Sizes);

// A long search text whose shorter replacement is rebuilt after every byte of the text.
void BM_ReplaceTextLongSearch(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  const std::string search(1000, 'a');
  const std::string replacement(999, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(kvelo::ReplaceText(text, search, replacement));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReplaceTextLongSearch)->Apply(Sizes);

// A pattern whose '*' must skip almost the whole text before failing.
void BM_WildcardMatchBlanks(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), ' ');
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvelo::WildcardMatch(text, "* ?x? *"));
    benchmark::DoNotOptimize(kvelo::WildcardMatch(text, "*  *  *x"));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WildcardMatchBlanks)->Apply(Sizes);

// The classic quadratic case for backtracking matchers: "a*a*a*...b" against "aaaa...".
void BM_WildcardMatchManyStars(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  std::string pattern;
  for (int i = 0; i < 50; ++i) pattern += "a*";
  pattern += "b";
  for (auto _ : state) benchmark::DoNotOptimize(kvelo::WildcardMatch(text, pattern));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WildcardMatchManyStars)->Apply(Sizes);

// Nested markers with the inside kept: "<<<<x>>>>" unwraps one layer per round.
void BM_TextBetweenNestedKeepInside(benchmark::State& state) {
  const std::size_t half = static_cast<std::size_t>(state.range(0)) / 2;
  const std::string text = std::string(half, '<') + "x" + std::string(half, '>');
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvelo::TextBetween(text, "<", ">", kvelo::kKeepInside));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextBetweenNestedKeepInside)->Apply(Sizes);

// Cutting to the first line: the replacement recreates a span with every following line.
void BM_TextBetweenFirstLine(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "a line of text\r\n";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvelo::TextBetween(text, "\r\n", "\r\n", "\r\n"));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextBetweenFirstLine)->Apply(Sizes);

// Link tags stripped from a long message, keeping the link text.
void BM_TextBetweenLinkTags(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) {
    text += "see <a href=\"http://example.com/x\">the link</a> and more; ";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvelo::TextBetween(text, "<a*>", "</a>", kvelo::kKeepInside));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextBetweenLinkTags)->Apply(Sizes);

// Long markers with a replacement that forms the next span with the text after it.
void BM_TextBetweenLongMarkers(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  const std::string marker(500, 'a');
  const std::string replacement(999, 'a');
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvelo::TextBetween(text, marker, marker, replacement));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextBetweenLongMarkers)->Apply(Sizes);

// A 20 MB line of blanks through the markers that never close.
void BM_TextBetweenBlanks(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), ' ');
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvelo::TextBetween(text, " ", " ", kvelo::kKeepInside));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TextBetweenBlanks)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
