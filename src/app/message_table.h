#pragma once
// The numbered, translatable messages of the user interface (on-screen messages, message
// boxes, tooltips). "\n" in the texts is the two characters backslash and n; message boxes
// show it as a line break (MessageBoxText); "%s" stands for a value the caller puts in.
// Thread-safe.
#include <string>

namespace kvelo {

// Number of entries (0 … kMessageCount − 1).
inline constexpr int kMessageCount = 40;

// The Russian text of entry n, "" beyond the table.
const char* MessageSource(int index);

// Entry n, translated (TranslateText); "" beyond the table.
std::string MessageText(int index);

// Entry n, translated, with every backslash-n pair turned into a line break and "%s"
// replaced by value.
std::string MessageBoxText(int index, const std::string& value = {});

// The help text of the settings window's fourth page (extra keys, mouse, command-line
// switches), translated, with CR LF line breaks.
std::string HelpText();

}  // namespace kvelo
