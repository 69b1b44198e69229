#include "app/hot_keys.h"

#include <gtest/gtest.h>

#include <map>

#include "app/menu_commands.h"
#include "platform/keys.h"

namespace kvelo {
namespace {

std::function<std::string(const std::string&)> Section(std::map<std::string, std::string> values) {
  return [values](const std::string& key) {
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
}

// The built-in table binds the keys the menu captions advertise.
TEST(HotKeyTable, DefaultsBindTheDocumentedKeys) {
  HotKeyTable table;
  struct Case {
    int command;
    int key;
    int modifiers;
  } cases[] = {{47, 8, 0},   {51, 191, 0}, {34, 113, 0}, {35, 114, 0}, {36, 115, 0},
               {8, 67, 0},   {0, 70, 0},   {1, 70, 8},   {49, 71, 0},  {7, 76, 0},
               {64, 88, 32}, {60, 80, 8},  {32, 32, 0},  {42, 77, 0},  {43, 65, 0},
               {33, 83, 8},  {37, 79, 8},  {38, 86, 8},  {45, 33, 0},  {46, 34, 0}};
  int bound = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(table.Get(c.command), (HotKey{c.key, c.modifiers})) << c.command;
  }
  for (int command = 0; command < HotKeyTable::kSize; ++command) {
    if (table.Get(command).key != 0) ++bound;
  }
  EXPECT_EQ(bound, 20);
  EXPECT_EQ(table.KeyNameFor(1), "Ctrl+F");
  EXPECT_EQ(table.KeyNameFor(45), "Page Up");
  EXPECT_EQ(table.KeyNameFor(3), "");
}

// "Keys" entries replace the slot of their command; key 0 removes it; bad entries are skipped.
TEST(HotKeyTable, OverridesReplaceRemoveAndSkipBadEntries) {
  HotKeyTable table;
  table.ApplyOverrides(Section({{"count", "6"},
                                {"0", "0;0;42"},     // M no longer mutes
                                {"1", "78;8;3"},     // Ctrl+N → surfing
                                {"2", "65;0;67"},    // command outside 0…66: ignored
                                {"3", "garbage"},    // not three numbers: ignored
                                {"4", "13;0;5"},     // Enter: stored, but never dispatched
                                {"6", "66;0;9"}}));  // beyond count: never read
  EXPECT_EQ(table.Get(42), HotKey{});
  EXPECT_EQ(table.Get(3), (HotKey{78, 8}));
  EXPECT_EQ(table.Get(5), (HotKey{13, 0}));
  EXPECT_EQ(table.Get(9), HotKey{});
  EXPECT_EQ(table.Get(43), (HotKey{65, 0}));  // untouched by the bad entry
  EXPECT_TRUE(table.CommandsFor(77, 0).empty());
  EXPECT_EQ(table.CommandsFor(78, 8), std::vector<int>{3});
  EXPECT_TRUE(table.CommandsFor(13, 0).empty());
}

// A missing or bad count leaves the defaults in place.
TEST(HotKeyTable, NoCountNoOverrides) {
  HotKeyTable table;
  table.ApplyOverrides(Section({{"0", "0;0;42"}}));
  EXPECT_EQ(table.Get(42), (HotKey{77, 0}));
  table.ApplyOverrides(Section({{"count", "x"}, {"0", "0;0;42"}}));
  EXPECT_EQ(table.Get(42), (HotKey{77, 0}));
}

// Every command bound to a key fires, in table order; arrows never match the table.
TEST(HotKeyTable, SeveralCommandsOnOneKeyAndArrowsExcluded) {
  HotKeyTable table;
  table.Set(59, {70, 0});
  table.Set(9, {38, 0});
  EXPECT_EQ(table.CommandsFor(70, 0), (std::vector<int>{0, 59}));
  EXPECT_TRUE(table.CommandsFor(38, 0).empty());
  EXPECT_TRUE(table.CommandsFor(70, 4).empty());
}

// Captions get the key name after a tab; an old key name after a tab is replaced.
TEST(MenuCommands, CaptionsAndVideoSizes) {
  EXPECT_EQ(CaptionWithKeyName("Выход", "Alt+X"), "Выход\t(Alt+X)");
  EXPECT_EQ(CaptionWithKeyName("Выход\t(Alt+Q)", "Alt+X"), "Выход\t(Alt+X)");
  EXPECT_EQ(CaptionWithKeyName("\tx", "F"), "\tx\t(F)");
  EXPECT_EQ(CaptionWithKeyName("Выход\t(Alt+Q)", ""), "Выход");
  ASSERT_TRUE(VideoSizeFromCaption("640x480").has_value());
  EXPECT_EQ(VideoSizeFromCaption("1280x720")->width, 1280);
  EXPECT_EQ(VideoSizeFromCaption("1280x720\t(F9)")->height, 720);
  EXPECT_FALSE(VideoSizeFromCaption("Выход").has_value());
  EXPECT_FALSE(VideoSizeFromCaption("x480").has_value());
}

// The template numbers its items 0…67 with the documented captions and submenus.
TEST(MenuCommands, TemplateNumbering) {
  auto items = MainMenuTemplate();
  ASSERT_EQ(items.size(), 68u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].number, static_cast<int>(i));
  EXPECT_STREQ(FindMenuItem(kCmdExit)->caption, "Выход");
  EXPECT_STREQ(FindMenuItem(kCmdSettings)->caption, "Настройки");
  EXPECT_EQ(FindMenuItem(22)->parent, kCmdVideoSizeMenu);
  EXPECT_TRUE(FindMenuItem(12)->hidden);
  EXPECT_TRUE(FindMenuItem(67)->disabled);
  EXPECT_EQ(FindMenuItem(68), nullptr);
  for (int n = kCmdVideoSizeFirst; n <= kCmdVideoSizeLast; ++n) {
    EXPECT_TRUE(VideoSizeFromCaption(FindMenuItem(n)->caption).has_value()) << n;
  }
}

}  // namespace
}  // namespace kvelo
