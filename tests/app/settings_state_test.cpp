#include "app/settings_state.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/panel_state.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "channels/channel.h"
#include "channels/playlist_loader.h"
#include "playback/playback_panel.h"
#include "support/shutdown_key_order.h"
#include "support/test_support.h"
#include "util/ini_file.h"

namespace kvelo {
namespace {

using test::WriteFile;

const std::vector<std::string>& kShutdownOrder = test::ShutdownKeyOrder();

std::vector<std::string> KeysOf(const IniValues& values) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : values) keys.push_back(key);
  return keys;
}

std::string ValueOf(const IniValues& values, const std::string& key) {
  for (const auto& [name, value] : values) {
    if (name == key) return value;
  }
  return "<absent>";
}

class SettingsStateTest : public ::testing::Test {
 protected:
  SettingsStateTest() : store_(User(), "", "") {}
  void TearDown() override { IniForgetCache(); }

  std::string User() const { return (dir_ / "kvelo-player.User.ini").string(); }
  SettingsHolders Holders(const CloseValues* close = nullptr) {
    SettingsHolders holders;
    holders.windows = &windows_;
    holders.playback = &panel_;
    holders.playlist = &options_;
    holders.state = &state_;
    holders.store = &store_;
    holders.close = close;
    return holders;
  }

  test::ScratchDir dir_{"settings-state"};
  SettingsStore store_;
  PanelState windows_;
  PlaybackPanel panel_;
  PlaylistOptions options_;
  SettingsState state_;
};

// The close batch holds exactly the keys the table marks as written at close, in the
// shutdown's order; the keys written only while their control is offered follow once it is.
TEST_F(SettingsStateTest, CloseBatchFollowsTheTableInShutdownOrder) {
  const CloseValues close;
  EXPECT_EQ(KeysOf(CloseSettingsBatch(SettingsKeys(), Holders(&close))), kShutdownOrder);

  state_.SetOffered("update-check", true);
  state_.SetOffered("update-silent", true);
  state_.SetOffered("hlsget", true);
  state_.Set("update-silent", "0");
  std::vector<std::string> expected = kShutdownOrder;
  expected.insert(expected.end(), {"update-check", "update-silent", "hlsget"});
  const IniValues batch = CloseSettingsBatch(SettingsKeys(), Holders(&close));
  EXPECT_EQ(KeysOf(batch), expected);
  // "update-silent" is written as 0 only while its control is off.
  state_.Set("update-silent", "1");
  expected.erase(expected.end() - 2);
  EXPECT_EQ(KeysOf(CloseSettingsBatch(SettingsKeys(), Holders(&close))), expected);
}

// Every numbered place belongs to one key written at close; the table and the batch agree.
TEST_F(SettingsStateTest, CloseOrderIsUniqueAndOnlyOnCloseKeys) {
  std::set<int> places;
  for (const SettingKey& row : SettingsKeys()) {
    if (row.closeOrder == 0) continue;
    EXPECT_EQ(row.written, SettingWritten::kClose) << row.key;
    EXPECT_TRUE(places.insert(row.closeOrder).second) << "place taken twice: " << row.key;
  }
  EXPECT_EQ(places.size(), kShutdownOrder.size() + 3);
}

// Each value comes from where the program keeps it: the windows' state, the settings panel,
// the list options, the values of the close, or (for keys without a holder) the settings
// state, falling back to the stored value.
TEST_F(SettingsStateTest, ValuesComeFromTheirHolders) {
  WriteFile(User(), "[Settings]\nrcserv-port=1444\nexpertmode=1\npanel-left=999\n");
  windows_.panelLeft = 42;
  windows_.docked = false;
  windows_.colors = "1;2;";
  panel_.commonRatio = "16:9";
  panel_.cache = "700";
  panel_.container = 1;
  options_.playlistAddress = "http://list/m3u";
  options_.autoLoad = true;
  state_.Set("expertmode", "0");
  CloseValues close;
  close.lastChannel = "0123456789abcdef0123456789abcdef";
  close.panelBorder = false;
  windows_.panelBorder = true;  // the close's value wins (it knows the docking)
  const IniValues batch = CloseSettingsBatch(SettingsKeys(), Holders(&close));
  EXPECT_EQ(ValueOf(batch, "panel-left"), "42");
  EXPECT_EQ(ValueOf(batch, "docked"), "0");
  EXPECT_EQ(ValueOf(batch, "colors"), "1;2;");
  EXPECT_EQ(ValueOf(batch, "cmn-ratio"), "16:9");
  EXPECT_EQ(ValueOf(batch, "cache"), "700");
  EXPECT_EQ(ValueOf(batch, "mux"), "1");
  EXPECT_EQ(ValueOf(batch, "url-m3u"), "http://list/m3u");
  EXPECT_EQ(ValueOf(batch, "m3uautoload"), "1");
  EXPECT_EQ(ValueOf(batch, "mrl"), close.lastChannel);
  EXPECT_EQ(ValueOf(batch, "panel-border"), "0");
  EXPECT_EQ(ValueOf(batch, "rcserv-port"), "1444");    // kept as stored
  EXPECT_EQ(ValueOf(batch, "expertmode"), "0");        // changed this run
  EXPECT_EQ(ValueOf(batch, "playlist-scale"), "100");  // the default when nothing is stored
}

// Prefixed keys are written under the profile name's prefix.
TEST_F(SettingsStateTest, PrefixedKeysCarryTheProfileName) {
  SettingsStore store(User(), "", "abc");
  SettingsHolders holders = Holders();
  holders.store = &store;
  options_.playlistAddress = "list.m3u";
  const IniValues batch = CloseSettingsBatch(SettingsKeys(), holders);
  EXPECT_EQ(ValueOf(batch, "abc_url-m3u"), "list.m3u");
  EXPECT_EQ(ValueOf(batch, "url-m3u"), "<absent>");
  EXPECT_EQ(ValueOf(batch, "abc_playlist-favs"), "");
  EXPECT_EQ(ValueOf(batch, "volume"), "10");
}

// The close keeps the channel list's view as it is then (collapsed groups, favourites, the
// filter), and the list panel's options from the windows' state; without a list the stored
// view stays.
TEST_F(SettingsStateTest, CloseWritesTheListViewAndThePanelOptions) {
  WriteFile(User(), "[Settings]\nplaylist-collapse=Old|\nplaylist-favs=Gone|\nplaylist-filter=0\n");
  ChannelList list;
  list.HighIndex = 4;
  const char* names[] = {"", "News", "Sport 1", "Sport 2", "Music"};
  const char* groups[] = {"", "News", "Sport", "", "Music"};
  for (int i = 1; i <= 4; ++i) {
    list[i].Name = names[i];
    list[i].Group = groups[i];
  }
  list[2].Visible = list[3].Visible = false;  // "Sport" collapsed
  list[4].Favourite = list[1].Favourite = true;
  windows_.listShown = false;
  windows_.listOnLeft = true;
  windows_.listScale = 140;
  windows_.listPlainRows = true;

  SettingsHolders holders = Holders();
  holders.channels = &list;
  IniValues batch = CloseSettingsBatch(SettingsKeys(), holders);
  EXPECT_EQ(ValueOf(batch, "playlist-collapse"), "Sport|");
  EXPECT_EQ(ValueOf(batch, "playlist-favs"), "News|Music|");
  EXPECT_EQ(ValueOf(batch, "playlist-filter"), "0");
  EXPECT_EQ(ValueOf(batch, "playlist"), "0");
  EXPECT_EQ(ValueOf(batch, "playlist-side"), "1");
  EXPECT_EQ(ValueOf(batch, "playlist-scale"), "140");
  EXPECT_EQ(ValueOf(batch, "playlist-style"), "1");

  // The favourites view: no group counts as collapsed, the filter is on.
  list.ShowAll = false;
  batch = CloseSettingsBatch(SettingsKeys(), holders);
  EXPECT_EQ(ValueOf(batch, "playlist-collapse"), "");
  EXPECT_EQ(ValueOf(batch, "playlist-filter"), "1");

  holders.channels = nullptr;
  batch = CloseSettingsBatch(SettingsKeys(), holders);
  EXPECT_EQ(ValueOf(batch, "playlist-collapse"), "Old|");
  EXPECT_EQ(ValueOf(batch, "playlist-favs"), "Gone|");
}

// The start-up restores every bound key into its holder, with the table's limits; holders
// that are not given are left alone.
TEST_F(SettingsStateTest, RestoreFillsTheHoldersThatAreThere) {
  WriteFile(User(),
            "[Settings]\npanel-left=33\npanel-height=20\ndocked=0\nvolume=7\ncmn-ratio=4:3\n"
            "rec-delay=1\ncache=500\nurl-m3u=http://x/list\nplaylist-favs=a|b|\n"
            "playlist-filter=1\ninactivetime=1,5\n");
  SettingsHolders holders = Holders();
  holders.playlist = nullptr;
  RestoreSettings(SettingsKeys(), holders);
  EXPECT_EQ(windows_.panelLeft, 33);
  EXPECT_EQ(windows_.panelHeight, 93);  // raised to the table's minimum
  EXPECT_FALSE(windows_.docked);
  EXPECT_EQ(windows_.volume, 7);
  EXPECT_EQ(windows_.inactiveHours, "1,5");
  EXPECT_EQ(panel_.commonRatio, "4:3");
  EXPECT_TRUE(panel_.rewindMode);
  EXPECT_EQ(panel_.cache, "500");
  EXPECT_EQ(options_.playlistAddress, "");  // not given: untouched
  EXPECT_EQ(options_.networkCache, "Auto");

  SettingsHolders listOnly;
  listOnly.playlist = &options_;
  listOnly.store = &store_;
  windows_.volume = 55;
  RestoreSettings(SettingsKeys(), listOnly);
  EXPECT_EQ(options_.playlistAddress, "http://x/list");
  EXPECT_EQ(options_.networkCache, "500");
  EXPECT_EQ(options_.storedFavourites, "a|b|");
  EXPECT_EQ(options_.storedFilter, 1);
  EXPECT_EQ(windows_.volume, 55);
}

// What the close writes, the next start-up restores: every bound value survives a round trip.
TEST_F(SettingsStateTest, CloseThenRestoreRoundTrip) {
  windows_ = {.panelLeft = 101,
              .panelTop = 102,
              .panelHeight = 300,
              .panelOnTop = true,
              .panelBorder = false,
              .panelMaximized = true,
              .panelVisible = false,
              .panelMini = false,
              .videoLeft = 7,
              .videoTop = 8,
              .videoWidth = 640,
              .videoHeight = 360,
              .videoOnTop = true,
              .videoFsOnTop = false,
              .videoFs = true,
              .docked = false,
              .volume = 66,
              .muted = true,
              .zoom = 12,
              .fitToWidth = 2,
              .intaskbar = false,
              .osdTime = 2,
              .inactiveHours = "3",
              .colors = "5;",
              .userColors = false};
  panel_.commonDeinterlaceOn = true;
  panel_.commonDeinterlace = 4;
  panel_.commonCroppingX = "10";
  panel_.multicastInterface = "192.168.1.2";
  panel_.audioLanguage = "ru,en";
  panel_.recordingFolder = "/tmp/rec/";
  panel_.openGl = true;
  panel_.cache = "3000";
  options_.guideAddress = "http://guide/xml";
  CloseValues close;
  close.panelBorder = windows_.panelBorder;
  ASSERT_TRUE(store_.WriteMany(CloseSettingsBatch(SettingsKeys(), Holders(&close))));

  const PanelState savedWindows = windows_;
  const PlaybackPanel savedPanel = panel_;
  windows_ = {};
  panel_ = {};
  options_ = {};
  SettingsHolders holders = Holders();
  RestoreSettings(SettingsKeys(), holders);
  EXPECT_EQ(windows_.panelLeft, savedWindows.panelLeft);
  EXPECT_EQ(windows_.panelHeight, savedWindows.panelHeight);
  EXPECT_EQ(windows_.panelBorder, savedWindows.panelBorder);
  EXPECT_EQ(windows_.panelMaximized, savedWindows.panelMaximized);
  EXPECT_EQ(windows_.panelMini, savedWindows.panelMini);
  EXPECT_EQ(windows_.videoWidth, savedWindows.videoWidth);
  EXPECT_EQ(windows_.videoFs, savedWindows.videoFs);
  EXPECT_EQ(windows_.docked, savedWindows.docked);
  EXPECT_EQ(windows_.volume, savedWindows.volume);
  EXPECT_EQ(windows_.muted, savedWindows.muted);
  EXPECT_EQ(windows_.fitToWidth, savedWindows.fitToWidth);
  EXPECT_EQ(windows_.inactiveHours, savedWindows.inactiveHours);
  EXPECT_EQ(windows_.colors, savedWindows.colors);
  EXPECT_EQ(windows_.userColors, savedWindows.userColors);
  EXPECT_EQ(panel_.commonDeinterlaceOn, savedPanel.commonDeinterlaceOn);
  EXPECT_EQ(panel_.commonDeinterlace, savedPanel.commonDeinterlace);
  EXPECT_EQ(panel_.commonCroppingX, savedPanel.commonCroppingX);
  EXPECT_EQ(panel_.multicastInterface, savedPanel.multicastInterface);
  EXPECT_EQ(panel_.audioLanguage, savedPanel.audioLanguage);
  EXPECT_EQ(panel_.recordingFolder, savedPanel.recordingFolder);
  EXPECT_EQ(panel_.openGl, savedPanel.openGl);
  EXPECT_EQ(panel_.cache, savedPanel.cache);
  EXPECT_EQ(options_.guideAddress, "http://guide/xml");
  EXPECT_EQ(options_.networkCache, "3000");
}

// A key added to the table alone is saved by the close and restored by the next start: its
// value is the stored one until the settings window changes it, and the change survives.
TEST_F(SettingsStateTest, AKeyAddedToTheTableAloneIsSavedAndRestored) {
  std::vector<SettingKey> table(SettingsKeys().begin(), SettingsKeys().end());
  table.push_back({.key = "added-key",
                   .group = SettingGroup::kWindows,
                   .type = SettingType::kText,
                   .defaultValue = "plain",
                   .written = SettingWritten::kClose,
                   .writtenNote = "close",
                   .meaning = "a key with no code of its own"});
  const SettingKey& added = table.back();
  EXPECT_EQ(CurrentSettingValue(added, Holders()), "plain");  // the default

  WriteFile(User(), "[Settings]\nadded-key=first\n");
  EXPECT_EQ(CurrentSettingValue(added, Holders()), "first");
  IniValues batch = CloseSettingsBatch(table, Holders());
  ASSERT_FALSE(batch.empty());
  EXPECT_EQ(batch.back(), std::make_pair(std::string("added-key"), std::string("first")));

  state_.Set("added-key", "second");  // as the settings window would
  batch = CloseSettingsBatch(table, Holders());
  EXPECT_EQ(batch.back(), std::make_pair(std::string("added-key"), std::string("second")));
  ASSERT_TRUE(store_.WriteMany(batch));

  SettingsState nextRun;
  SettingsHolders next = Holders();
  next.state = &nextRun;
  EXPECT_EQ(CurrentSettingValue(added, next), "second");
  EXPECT_EQ(IniReadText(User(), "Settings", "added-key", ""), "second");
}

}  // namespace
}  // namespace kvelo
