#pragma once
// Number reading, writing and rounding. Pure functions, thread-safe, never throw.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvelo {

// An optional '+' or '-', then decimal digits up to the first non-digit; no digits give 0.
// Leading blanks are not skipped (" 5" gives 0). A value beyond the 32-bit range is clamped
// to INT32_MIN / INT32_MAX.
std::int32_t ParseLeadingInt(std::string_view text);

// The digits of |value| left-padded with '0' to minDigits, preceded by '-' for a negative
// value, by '+' for a positive value when plusForPositive is set and for any non-negative
// value (0 too) when plusAlways is set. FormatSignedInt(5, 2, true) is "+05".
std::string FormatSignedInt(std::int64_t value, int minDigits, bool plusForPositive,
                            bool plusAlways = false);

// FormatSignedInt(value, 0, plusForPositive): "+3", "-2", "0".
std::string FormatOffset(std::int64_t value, bool plusForPositive = true);

// The number rounded to hundredths (halves to even), '.' as decimal separator, no trailing
// zeros: "1.5", "12", "0.33". NaN gives "0"; infinities give "inf" / "-inf".
std::string FormatTwoDecimals(double value);

// Compares two dotted versions by up to six numeric parts (ParseLeadingInt of each, a missing
// part is 0): 0 when equal, 1 when a is higher, 2 when b is higher.
int CompareVersions(std::string_view a, std::string_view b);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 ->
// -2). NaN gives 0; values beyond the 64-bit range are clamped.
std::int64_t RoundHalfEven(double value);

// value limited to [low, high] (low when high < low).
template <typename T>
constexpr T Clamp(T value, T low, T high) {
  if (value > high) value = high;
  if (value < low) value = low;
  return value;
}

}  // namespace kvelo
