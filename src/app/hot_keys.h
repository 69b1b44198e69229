#pragma once
// The hot-key table: one key (virtual-key number, 0 = none) and modifier set per menu
// command 0…66, filled from the built-in defaults and then from the user's "Keys" section,
// and never changed afterwards. Not thread-safe; the user-interface thread owns it.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/menu_commands.h"

namespace kvelo {

struct HotKey {
  int key = 0;        // virtual-key number, 0 = none
  int modifiers = 0;  // kModShift | kModCtrl | kModAlt
  bool operator==(const HotKey&) const = default;
};

class HotKeyTable {
 public:
  static constexpr int kSize = kLastFixedCommand + 1;

  // The built-in defaults (Backspace → 47, F → 0, Ctrl+F → 1, Page Up → 45, …).
  HotKeyTable();

  // Applies the user's overrides. readValue gives the value of a key of the "Keys" section
  // (empty when absent): "count", then the entries "0" … count − 1, each "key;modifiers;command".
  // Each entry replaces the slot of its command (key 0 removes the hot key); entries that are
  // not three integers or whose command lies outside 0…66 are skipped.
  void ApplyOverrides(const std::function<std::string(const std::string&)>& readValue);

  // The slot of a command; an empty key for numbers outside 0…66.
  HotKey Get(int command) const;
  void Set(int command, HotKey hotKey);

  // The commands whose hot key is this key and modifier set, in table order. Entries whose
  // key is 0, Enter or an arrow key never match (those keys have their own meaning).
  std::vector<int> CommandsFor(int key, int modifiers) const;

  // "Ctrl+F" for a command that has a hot key, "" otherwise.
  std::string KeyNameFor(int command) const;

 private:
  std::array<HotKey, kSize> keys_{};
};

}  // namespace kvelo
