/*
 * Keeps one hot key per command in a fixed array indexed by command number. The constructor fills
 * it from the built-in defaults, and ApplyOverrides then replaces single slots with entries parsed
 * from text, so the last entry for a command wins. Lookups run both ways: from a command to its
 * key by index, and from a key to its commands by scanning the array.
 */
#include "app/hot_keys.h"

#include <charconv>
#include <string_view>

#include "platform/keys.h"
#include "util/text.h"

namespace kvelo {
namespace {

struct DefaultHotKey {
  int key;
  int modifiers;
  int command;
};

// Each command here must lie in 0…66, because the constructor uses it as an array index without a
// check. Letters are written as capitals, since the virtual-key number of a letter is the ASCII
// code of its capital.
constexpr DefaultHotKey kDefaults[] = {
    {kVkBack, kModNone, kCmdPreviousChannel},
    {kVkOemSlash, kModNone, kCmdShowProgramme},
    {kVkF1 + 1, kModNone, kCmdRecord},            // F2
    {kVkF1 + 2, kModNone, kCmdBackgroundRecord},  // F3
    {kVkF1 + 3, kModNone, kCmdSnapshot},          // F4
    {'C', kModNone, kCmdControlPanel},
    {'F', kModNone, kCmdFullScreen},
    {'F', kModCtrl, kCmdOtherMonitor},
    {'G', kModNone, kCmdGuidePanel},
    {'L', kModNone, kCmdChannelList},
    {'X', kModAlt, kCmdExit},
    {'P', kModCtrl, kCmdSettings},
    {kVkSpace, kModNone, kCmdPlayPause},
    {'M', kModNone, kCmdMute},
    {'A', kModNone, kCmdAudioTrack},
    {'S', kModCtrl, kCmdStop},
    {'O', kModCtrl, kCmdOpenFile},
    {'V', kModCtrl, kCmdOpenClipboard},
    {kVkPrior, kModNone, kCmdChannelBack},
    {kVkNext, kModNone, kCmdChannelForward},
};

// A whole decimal integer, optionally signed; blanks around it are allowed.
bool ParseInt(std::string_view entry, int& value) {
  // Kept in a named string because text is a view into it.
  const std::string trimmed = TrimChars(entry, " ");
  std::string_view text = trimmed;
  if (StartsWith(text, "+")) text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not part of the number, so "12a" yields 12 but
  // is refused here because the end was not reached. value is already overwritten then and counts
  // only when the result is true.
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseEntry(std::string_view text, int& key, int& modifiers, int& command) {
  // For "70;2;1" the separators are at 2 and 4, which gives key 70, modifiers 2 and command 1.
  size_t first = text.find(';');
  if (first == std::string_view::npos) return false;
  size_t second = text.find(';', first + 1);
  if (second == std::string_view::npos) return false;
  std::string_view rest = text.substr(second + 1);
  // A trailing ";" after the third number is tolerated.
  if (!rest.empty() && rest.back() == ';') rest.remove_suffix(1);
  return ParseInt(text.substr(0, first), key) &&
         ParseInt(text.substr(first + 1, second - first - 1), modifiers) && ParseInt(rest, command);
}

}  // namespace

HotKeyTable::HotKeyTable() {
  for (const DefaultHotKey& entry : kDefaults) {
    keys_[static_cast<size_t>(entry.command)] = {entry.key, entry.modifiers};
  }
}

void HotKeyTable::ApplyOverrides(const std::function<std::string(const std::string&)>& readValue) {
  int count = 0;
  if (!ParseInt(readValue("count"), count) || count <= 0) return;
  for (int i = 0; i < count; ++i) {
    int key = 0, modifiers = 0, command = 0;
    if (!ParseEntry(readValue(std::to_string(i)), key, modifiers, command)) continue;
    if (command < 0 || command >= kSize) continue;
    // Key codes are 16-bit numbers.
    keys_[static_cast<size_t>(command)] = {key & 0xFFFF, modifiers};
  }
}

HotKey HotKeyTable::Get(int command) const {
  if (command < 0 || command >= kSize) return {};
  return keys_[static_cast<size_t>(command)];
}

void HotKeyTable::Set(int command, HotKey hotKey) {
  if (command < 0 || command >= kSize) return;
  keys_[static_cast<size_t>(command)] = hotKey;
}

std::vector<int> HotKeyTable::CommandsFor(int key, int modifiers) const {
  std::vector<int> commands;
  // Slots without a hot key hold key 0, so a lookup of key 0 without modifiers would otherwise
  // return all of them.
  if (key == kVkNone || key == kVkReturn || (key >= kVkLeft && key <= kVkDown)) return commands;
  for (int command = 0; command < kSize; ++command) {
    const HotKey& entry = keys_[static_cast<size_t>(command)];
    if (entry.key == key && entry.modifiers == modifiers) commands.push_back(command);
  }
  return commands;
}

std::string HotKeyTable::KeyNameFor(int command) const {
  HotKey entry = Get(command);
  if (entry.key == kVkNone) return {};
  return HotKeyName(entry.key, entry.modifiers);
}

}  // namespace kvelo
