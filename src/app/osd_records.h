#pragma once
// The tagged texts of the on-screen display's information box, and the texts derived from
// them. Whatever wants to tell the user something briefly writes one of these records
// (through UserInterface::ShowOsd); the box's painter parses it and draws accordingly:
//   message     "$info|" text "|"
//   adjustment  "$vol|" mode "|" name "|" percent "|" value "|"
//   channel     "$ch|" number "|" progress "|" left "|" right "|" title "|"
// (progress in thousandths, empty for none), optionally followed by the programme after it,
// "HH:mm Title" "|", which a label of its own shows above the box. Any other text is an empty
// box.
//
// Pure functions; thread-safe.
#include <optional>
#include <string>
#include <string_view>

namespace kvelo {

inline constexpr std::string_view kOsdMessageTag = "$info";
inline constexpr std::string_view kOsdAdjustmentTag = "$vol";
inline constexpr std::string_view kOsdChannelTag = "$ch";

enum class OsdRecordKind { kEmpty, kMessage, kAdjustment, kChannel };

struct OsdRecord {
  OsdRecordKind kind = OsdRecordKind::kEmpty;
  std::string text;                // message text; adjustment: name + ": " + value
  int mode = 0;                    // adjustment mode
  int percent = 0;                 // adjustment: 0 ... 100
  int number = 0;                  // channel number
  std::optional<int> progress;     // channel: thousandths; adjustment: percent × 10
  std::string left, right, title;  // channel: the two time texts and the title
  std::string next;                // channel: "HH:mm Title" of the following programme, or empty
};

std::string OsdMessageRecord(std::string_view text);
std::string OsdAdjustmentRecord(int mode, std::string_view name, int percent,
                                std::string_view value);
// The record of a played file or archive programme: progress = max(0, round(fraction × 1000));
// addressName is DisplayNameOfMrl of the played address.
std::string OsdPositionRecord(int number, double fraction, std::string_view position,
                              std::string_view duration, std::string_view addressName);

// A channel record with the programme that follows appended ("HH:mm Title").
std::string OsdWithUpcoming(std::string_view channelRecord, std::string_view start,
                            std::string_view title);

// Reads a record; a text with another tag, too few fields or a channel record with an empty
// progress is kEmpty (the box is drawn empty).
OsdRecord ParseOsdRecord(std::string_view record);

// The lower line of a channel record: " " + round(progress / 10) + "% " + title, without the
// leading " 0%" when the record has no left time.
std::string OsdChannelLowerLine(const OsdRecord& record);

// The label of the programme that follows a channel record's: " → HH:mm Title "; empty when
// the record is no channel record or names none.
std::string OsdUpcomingLine(const OsdRecord& record);

// The adjusted value's text for an adjustment mode (0 volume, 1 brightness, 2 contrast,
// 3 zoom) at a slider percentage: "37%", "+5" / "-3" / "0", "+120%".
std::string OsdAdjustmentValue(int mode, int percent);

// The channel line: " " + number + ". " + title, " | HH:mm" when the clock option is on (1 or
// 2), and two blanks.
std::string OsdChannelLine(int number, std::string_view title, int clockOption,
                           std::string_view clock);

}  // namespace kvelo
