#include "util/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvelo {
namespace {

// Leading integers: optional sign, digits up to the first non-digit, no blank skipping.
TEST(ParseLeadingInt, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"42", 42},
      {"+07:00", 7},
      {"-3:30", -3},
      {" 5", 0},
      {"-", 0},
      {"+", 0},
      {"", 0},
      {"12abc", 12},
      {"0009", 9},
      {"x1", 0},
      {"2147483647", 2147483647},
      {"99999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-99999999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseLeadingInt(c.text), c.expected) << c.text;
}

// Signed formatting with padding and the two plus rules.
TEST(FormatSignedInt, PadsAndSigns) {
  EXPECT_EQ(FormatSignedInt(5, 2, true), "+05");
  EXPECT_EQ(FormatSignedInt(5, 2, false), "05");
  EXPECT_EQ(FormatSignedInt(-5, 2, true), "-05");
  EXPECT_EQ(FormatSignedInt(0, 2, true), "00");
  EXPECT_EQ(FormatSignedInt(0, 2, false, true), "+00");
  EXPECT_EQ(FormatSignedInt(123, 2, false), "123");
  EXPECT_EQ(FormatSignedInt(std::numeric_limits<std::int64_t>::min(), 0, false),
            "-9223372036854775808");
  EXPECT_EQ(FormatOffset(3), "+3");
  EXPECT_EQ(FormatOffset(-2), "-2");
  EXPECT_EQ(FormatOffset(0), "0");
}

// Two decimals, halves to even, no trailing zeros, '.' as separator.
TEST(FormatTwoDecimals, RoundsToHundredths) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {1.5, "1.5"},     {12, "12"},    {1.0 / 3, "0.33"}, {0.125, "0.12"}, {0.375, "0.38"},
      {-1.25, "-1.25"}, {-0.001, "0"}, {99.999, "100"},   {0, "0"},        {2.05, "2.05"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTwoDecimals(c.value), c.expected) << c.value;
  EXPECT_EQ(FormatTwoDecimals(std::nan("")), "0");
}

// Versions compare by up to six numeric parts; missing parts count as 0.
TEST(CompareVersions, ComparesNumericParts) {
  EXPECT_EQ(CompareVersions("1.2.3", "1.2.3"), 0);
  EXPECT_EQ(CompareVersions("1.2", "1.2.0.0"), 0);
  EXPECT_EQ(CompareVersions("1.10", "1.9"), 1);
  EXPECT_EQ(CompareVersions("1.9", "1.10"), 2);
  EXPECT_EQ(CompareVersions("2", "1.99.99"), 1);
  EXPECT_EQ(CompareVersions("1.1.1.1.1.1.9", "1.1.1.1.1.1.1"), 0);  // seventh part ignored
  EXPECT_EQ(CompareVersions("1.1.1.1.1.2", "1.1.1.1.1.1"), 1);
  EXPECT_EQ(CompareVersions("", "0"), 0);
}

// Rounding to the nearest integer sends halves to the even neighbour.
TEST(RoundHalfEven, RoundsHalvesToEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(-3.5), -4);
  EXPECT_EQ(RoundHalfEven(2.4999), 2);
  EXPECT_EQ(RoundHalfEven(-0.6), -1);
  EXPECT_EQ(RoundHalfEven(1e30), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(Clamp(-5, 0, 3), 0);
  EXPECT_EQ(Clamp(2, 0, 3), 2);
}

}  // namespace
}  // namespace kvelo
