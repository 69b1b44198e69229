#include "platform/keys.h"

#include <gtest/gtest.h>

namespace kvelo {
namespace {

// Key names follow the fixed caption names first, then the keyboard labels, then "#code".
TEST(VirtualKeyName, FixedLabelAndNumberedNames) {
  struct Case {
    int key;
    const char* name;
  } cases[] = {
      {0, "<None>"},     {19, "Break"},    {33, "Page Up"}, {34, "Page Down"}, {35, "End"},
      {36, "Home"},      {37, "Left"},     {38, "Up"},      {39, "Right"},     {40, "Down"},
      {45, "Insert"},    {46, "Delete"},   {91, "Win"},     {110, "Num ."},    {111, "Num /"},
      {144, "Num Lock"}, {191, "?"},       {70, "F"},       {48, "0"},         {113, "F2"},
      {135, "F24"},      {8, "Backspace"}, {32, "Space"},   {96, "Num 0"},     {107, "Num +"},
      {187, "="},        {189, "-"},       {7, "#7"},       {255, "#255"},     {65535, "#65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyName(c.key), c.name) << c.key;
}

// Modifier prefixes read Ctrl+, then Alt+, then Shift+ in front of the key name.
TEST(HotKeyName, ModifierPrefixOrder) {
  EXPECT_EQ(HotKeyName(70, 0), "F");
  EXPECT_EQ(HotKeyName(70, kModCtrl), "Ctrl+F");
  EXPECT_EQ(HotKeyName(37, kModShift), "Shift+Left");
  EXPECT_EQ(HotKeyName(88, kModAlt), "Alt+X");
  EXPECT_EQ(HotKeyName(70, kModCtrl | kModAlt | kModShift), "Ctrl+Alt+Shift+F");
  EXPECT_EQ(HotKeyName(70, kModAlt | kModShift), "Alt+Shift+F");
}

// The extended bit is dropped only beside none, Shift or Ctrl.
TEST(NormalizeModifiers, ExtendedBitOnlyWithPlainShiftOrCtrl) {
  EXPECT_EQ(NormalizeModifiers(64), 0);
  EXPECT_EQ(NormalizeModifiers(68), 4);
  EXPECT_EQ(NormalizeModifiers(72), 8);
  EXPECT_EQ(NormalizeModifiers(64 | 32), 96);
  EXPECT_EQ(NormalizeModifiers(64 | 4 | 8), 76);
  EXPECT_EQ(NormalizeModifiers(12), 12);
}

}  // namespace
}  // namespace kvelo
