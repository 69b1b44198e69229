#include "util/line_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "support/test_support.h"
#include "util/encoding.h"

namespace kvelo {
namespace {

// The lines of a whole text as the readers of lists and guides split it.
std::vector<std::string> SplitWhole(const std::string& bytes, std::size_t maxLine) {
  const std::string text = NormalizeLineBreaks(bytes);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, std::min(end - pos, maxLine)));
    pos = end + 2;
  }
  return lines;
}

std::vector<std::string> ReadAll(const std::string& path, std::size_t maxLine, int* cuts) {
  LineReader reader(path, maxLine);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) {
    lines.emplace_back(line);
    if (cuts) *cuts += reader.Cut();
  }
  EXPECT_FALSE(reader.Failed());
  return lines;
}

// Random texts of line feeds, carriage returns and letters give the lines of the whole-text
// split, with long lines cut to the limit, also across the reader's 1 MiB refills.
TEST(LineReader, SameLinesAsTheWholeTextSplit) {
  test::ScratchDir dir("lines");
  const std::string path = (dir / "t.txt").string();
  const std::vector<std::string> parts = {"\n", "\r", "\r\n", "a", "bc", "ж", "\n\n", "\r\r"};
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) text += parts[rng() % parts.size()];
    for (const std::size_t maxLine : {std::size_t{3}, std::size_t{1000}}) {
      test::WriteFile(path, text);
      ASSERT_EQ(ReadAll(path, maxLine, nullptr), SplitWhole(text, maxLine)) << text;
    }
  }
  // Lines that span refills, one longer than the limit.
  std::string big = std::string(3 << 20, 'x') + "\r\n" + std::string(1 << 20, 'y') + "\r";
  big += "\n" + std::string((1 << 20) - 1, 'z') + "\r\nend";
  test::WriteFile(path, big);
  int cuts = 0;
  EXPECT_EQ(ReadAll(path, 2 << 20, &cuts), SplitWhole(big, 2 << 20));
  EXPECT_EQ(cuts, 1);
}

// A missing file reads as no lines.
TEST(LineReader, MissingFile) {
  LineReader reader("/nonexistent/file", 10);
  EXPECT_FALSE(reader.ok());
  std::string_view line;
  EXPECT_FALSE(reader.Next(line));
}

}  // namespace
}  // namespace kvelo
