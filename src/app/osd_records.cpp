/*
 * Turns on-screen display events into bar-separated records, reads them back, and derives the
 * shown texts. The builders end each field with a bar, so counting bars tells the parser how many
 * fields are complete. ParseOsdRecord chooses by tag and fills an OsdRecord, from which the lower
 * line and the upcoming label are made. No state is kept between calls.
 */
#include "app/osd_records.h"

#include <algorithm>
#include <string>

#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

std::string Join(std::initializer_list<std::string_view> fields) {
  std::string record;
  for (std::string_view field : fields) {
    record += field;
    record += '|';
  }
  return record;
}

// The length check keeps std::stoll within long long, so it cannot throw. A lone "-" or a leading
// "+" gives nothing, and "9999999999" is clamped to 2147483647.
std::optional<int> ParseInt(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size() || !IsDigits(std::string_view(text).substr(start))) return std::nullopt;
  if (text.size() > 10) return std::nullopt;
  long long value = std::stoll(text);
  return static_cast<int>(std::clamp<long long>(value, -2147483647LL, 2147483647LL));
}

// Fields that a bar ends.
size_t FieldCount(std::string_view record) {
  return static_cast<size_t>(std::count(record.begin(), record.end(), '|'));
}

}  // namespace

std::string OsdMessageRecord(std::string_view text) { return Join({kOsdMessageTag, text}); }

std::string OsdAdjustmentRecord(int mode, std::string_view name, int percent,
                                std::string_view value) {
  return Join({kOsdAdjustmentTag, std::to_string(mode), name, std::to_string(percent), value});
}

std::string OsdPositionRecord(int number, double fraction, std::string_view position,
                              std::string_view duration, std::string_view addressName) {
  // A fraction of 0.4567 gives 457. Only the lower end is limited here; the parser caps the value
  // at 1000.
  long long progress = std::max<long long>(0, RoundHalfEven(fraction * 1000));
  return Join({kOsdChannelTag, std::to_string(number), std::to_string(progress), position, duration,
               addressName});
}

// channelRecord must already end with its bar, otherwise the appended text would run into the
// title instead of becoming the seventh field.
std::string OsdWithUpcoming(std::string_view channelRecord, std::string_view start,
                            std::string_view title) {
  // A bar would end the field early; the title keeps its words.
  return std::string(channelRecord) +
         ReplaceChar(std::string(start) + " " + std::string(title), '|', '/') + "|";
}

// The kind is set only after the checks pass, so each early return hands back a kEmpty record.
OsdRecord ParseOsdRecord(std::string_view record) {
  OsdRecord parsed;
  std::string tag = GetField(record, '|', 0);
  if (tag == kOsdMessageTag) {
    parsed.kind = OsdRecordKind::kMessage;
    // The message is everything up to the final bar, so bars inside it survive.
    std::string_view body = record.substr(tag.size() + 1);
    // Only the one bar added by Join is removed: "$info|a||" yields "a|".
    if (!body.empty() && body.back() == '|') body.remove_suffix(1);
    parsed.text = std::string(body);
  } else if (tag == kOsdAdjustmentTag) {
    std::optional<int> mode = ParseInt(GetField(record, '|', 1));
    std::optional<int> percent = ParseInt(GetField(record, '|', 3));
    if (!mode || !percent || FieldCount(record) < 5) return parsed;
    parsed.kind = OsdRecordKind::kAdjustment;
    parsed.mode = *mode;
    parsed.percent = std::clamp(*percent, 0, 100);
    // Puts the percentage on the same 0 to 1000 scale as channel progress, so 37 becomes 370.
    parsed.progress = parsed.percent * 10;
    parsed.text = GetField(record, '|', 2) + ": " + GetField(record, '|', 4);
  } else if (tag == kOsdChannelTag) {
    std::optional<int> number = ParseInt(GetField(record, '|', 1));
    std::optional<int> progress = ParseInt(GetField(record, '|', 2));
    if (!number || !progress || FieldCount(record) < 6) return parsed;
    parsed.kind = OsdRecordKind::kChannel;
    parsed.number = *number;
    parsed.progress = std::clamp(*progress, 0, 1000);
    parsed.left = GetField(record, '|', 3);
    parsed.right = GetField(record, '|', 4);
    parsed.title = GetField(record, '|', 5);
    // The seventh bar is there only when a following programme was appended.
    if (FieldCount(record) >= 7) parsed.next = GetField(record, '|', 6);
  }
  return parsed;
}

std::string OsdChannelLowerLine(const OsdRecord& record) {
  // Halves go to the even number: 25 thousandths show as 2%, 35 as 4%.
  int percent = static_cast<int>(RoundHalfEven(record.progress.value_or(0) / 10.0));
  std::string line = " " + std::to_string(percent) + "% " + record.title;
  // The blank in the prefix keeps " 10%" from matching. Erasing three characters turns " 0% News"
  // into " News".
  if (record.left.empty() && StartsWith(line, " 0%")) line.erase(0, 3);
  return line;
}

std::string OsdUpcomingLine(const OsdRecord& record) {
  if (record.kind != OsdRecordKind::kChannel || record.next.empty()) return {};
  return " \u2192 " + record.next + " ";
}

std::string OsdAdjustmentValue(int mode, int percent) {
  switch (mode) {
    case 0:
      return std::to_string(percent) + "%";
    case 1:
    case 2:
      // The slider's middle, 50, is the zero point: 55 gives an offset of 5, 47 gives -3.
      return FormatOffset(percent - 50);
    case 3:
      return "+" + std::to_string(percent) + "%";
    default:
      return std::to_string(percent);
  }
}

// Number 12, "News", option 1 and "18:05" give " 12. News | 18:05  "; with option 0 the clock text
// is ignored.
std::string OsdChannelLine(int number, std::string_view title, int clockOption,
                           std::string_view clock) {
  std::string line = " " + std::to_string(number) + ". " + std::string(title);
  if (clockOption != 0) line += " | " + std::string(clock);
  return line + "  ";
}

}  // namespace kvelo
