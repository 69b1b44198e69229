/*
 * Converts between numbers and text with explicit handling of the range limits. Parsing saturates
 * instead of overflowing, and formatting takes magnitudes in unsigned arithmetic so that the
 * smallest 64-bit value works too. CompareVersions builds on ParseLeadingInt, and
 * FormatTwoDecimals on RoundHalfEven.
 */
#include "util/numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kvelo {

std::int32_t ParseLeadingInt(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  // One more than INT32_MAX, so that "-2147483648" negates exactly to INT32_MIN; the positive case
  // is lowered by one after the loop. Clamping at each digit keeps the 64-bit product from
  // overflowing.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;  // saturate; keeps reading the digits
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) {
    value = std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

std::string FormatSignedInt(std::int64_t value, int minDigits, bool plusForPositive,
                            bool plusAlways) {
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  if (minDigits > 0 && digits.size() < static_cast<std::size_t>(minDigits)) {
    digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  if (value < 0) return "-" + digits;
  if ((value > 0 && plusForPositive) || plusAlways) return "+" + digits;
  return digits;
}

std::string FormatOffset(std::int64_t value, bool plusForPositive) {
  return FormatSignedInt(value, 0, plusForPositive);
}

std::string FormatTwoDecimals(double value) {
  if (std::isnan(value)) return "0";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  const double scaled = value * 100.0;
  std::string text;
  // Below this bound the hundredths fit in 64 bits. 0.05 becomes 5 and prints "0.05", 1.5 becomes
  // 150 and prints "1.5", and -0.001 rounds to 0, so no sign is printed.
  if (std::fabs(scaled) < 9.0e18) {
    const std::int64_t cents = RoundHalfEven(scaled);
    const std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    text = std::to_string(magnitude / 100);
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    if (fraction != 0) {
      text.push_back('.');
      text.push_back(static_cast<char>('0' + fraction / 10));
      if (fraction % 10 != 0) text.push_back(static_cast<char>('0' + fraction % 10));
    }
    return cents < 0 ? "-" + text : text;
  }
  // Values this large have no fractional part in a double. The longest has 309 digits, which fits
  // with sign and terminator.
  char buffer[400];
  std::snprintf(buffer, sizeof(buffer), "%.0f", std::nearbyint(value));
  return buffer;
}

int CompareVersions(std::string_view a, std::string_view b) {
  // Skips index dots and reads the number there; parsing stops at the next dot. Parts compare as
  // numbers, so "1.10" is higher than "1.9", and "1.2" equals "1.2.0".
  const auto part = [](std::string_view text, int index) -> std::int32_t {
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
      const std::size_t dot = text.find('.', start);
      if (dot == std::string_view::npos) return 0;
      start = dot + 1;
    }
    return ParseLeadingInt(text.substr(start));
  };
  for (int i = 0; i < 6; ++i) {
    const std::int32_t pa = part(a, i);
    const std::int32_t pb = part(b, i);
    if (pa > pb) return 1;
    if (pa < pb) return 2;
  }
  return 0;
}

std::int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // nearbyint rounds in the current rounding mode, which is to-nearest-even unless a caller
  // changed it; the explicit form below does not depend on that.
  double rounded = std::floor(value);
  // Because of floor, diff is never negative. For -2.5 the floor is -3 with diff 0.5; -3 is odd,
  // so it moves up to -2.
  const double diff = value - rounded;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  // Checked before the cast, which is undefined for a double out of range. Infinities end here
  // too: their diff is NaN and fails both tests above.
  if (rounded >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (rounded <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

}  // namespace kvelo
