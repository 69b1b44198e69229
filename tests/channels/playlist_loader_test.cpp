// LoadPlaylist end to end on local files: text sources, the settings merge and write-back,
// failures that keep the list, the user-interface calls, the header attributes.
#include "channels/playlist_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "channels/channel_settings.h"
#include "channels/channel_view.h"
#include "loader_fixture.h"
#include "util/encoding.h"
#include "util/md5.h"

namespace kvelo::test {
namespace {

const char kTwoChannels[] =
    "#EXTM3U\r\n"
    "#EXTINF:-1 tvg-id=\"one\" group-title=\"News\",One\r\nhttp://h/1\r\n"
    "#EXTINF:-1,Two\r\nhttp://h/2\r\n";

// A first load from a file fills the list, the menu, the selector and the rows, writes the
// cache and the settings, and logs what it did.
TEST_F(LoaderTest, LoadsAFileAndShowsIt) {
  UseList(kTwoChannels);
  loader_->LoadPlaylist(false);
  ASSERT_EQ(list_->HighIndex, 2);
  EXPECT_TRUE(loader_->LastReport().fetched);
  EXPECT_EQ((*list_)[0].Name, "Файл или поток");
  EXPECT_EQ((*list_)[0].Mrl, "?");
  EXPECT_EQ((*list_)[0].Settings, DefaultChannelSettings());
  EXPECT_EQ((*list_)[1].Group, "News");
  EXPECT_EQ((*list_)[2].Group, "");
  EXPECT_EQ((*list_)[1].Settings, "|1|100|100|0|100|100|1|None|0|||||0|one|0|0|0||");
  EXPECT_EQ((*list_)[2].Settings, "");  // no attributes: entry 0's settings apply

  EXPECT_EQ(ui_.MenuCaptions(),
            (std::vector<std::string>{"0. Файл или поток", "1. One", "2. Two"}));
  EXPECT_EQ(ui_.SelectorEntries(), (std::vector<std::string>{"Файл или поток", "One", "Two"}));
  EXPECT_EQ(ui_.Rows(), (std::vector<int>{1, 2}));
  EXPECT_EQ(ui_.MenuBreaks()[1], MenuBreak::kColumn);  // few channels: a column of their own
  EXPECT_EQ(ui_.Calls().front(), "SetReloadCommandEnabled 0");
  EXPECT_EQ(ui_.Calls().back(), "SetReloadCommandEnabled 1");
  EXPECT_TRUE(ui_.ReloadEnabled());

  EXPECT_EQ(ReadFile(CacheFile()), kTwoChannels);
  EXPECT_EQ(Stored("?"), DefaultChannelSettings());
  EXPECT_EQ(Stored("http://h/1"), "-");  // equal to the playlist's settings
  EXPECT_EQ(Stored("hash_http://h/1"), list_->AttrHash[1]);
  EXPECT_EQ(Stored("http://h/2"), "-");
  EXPECT_EQ(CountInLog("playlist loaded from \"" + ListFile() +
                       "\" len=" + std::to_string(sizeof kTwoChannels - 1)),
            1);
  EXPECT_EQ(CountInLog("reloadplaylist done 2ch"), 1);
}

// At start-up without refresh the cached text is parsed and the source is not read.
TEST_F(LoaderTest, StartUpUsesTheCache) {
  WriteFile(CacheFile(), kTwoChannels);
  loader_->Options().playlistAddress = ListFile("missing.m3u");
  loader_->LoadPlaylist(false);
  EXPECT_EQ(list_->HighIndex, 2);
  EXPECT_FALSE(loader_->LastReport().fetched);
  EXPECT_EQ(CountInLog("playlist loaded from"), 0);
}

// User settings survive reloads under the address key (a renamed channel keeps them), and
// under name keys (a channel whose address changed keeps them, a renamed one loses them).
TEST_F(LoaderTest, SettingsSurviveReloadsByKey) {
  const std::string user = "|1|150|100|0|100|100|3|4:3|0|||||0|one|0|0|0||";
  UseList("#EXTM3U\n#EXTINF:-1,One\nhttp://h/1\n#EXTINF:-1,Two\nhttp://h/2\n");
  loader_->LoadPlaylist(true);
  (*list_)[1].Settings = user;
  (*list_)[2].Settings = user;
  SaveSettings();

  Reset();
  UseList("#EXTM3U\n#EXTINF:-1,One renamed\nhttp://h/1\n#EXTINF:-1,Two\nhttp://h/2b\n");
  loader_->LoadPlaylist(true);
  EXPECT_EQ((*list_)[1].Settings, user);  // same address
  EXPECT_EQ((*list_)[2].Settings, "");    // new address, no attributes

  // Name keys.
  Reset();
  UseList("#EXTM3U nameaskey=1\n#EXTINF:-1 tvg-id=one,One\nhttp://h/1\n");
  loader_->LoadPlaylist(true);
  ASSERT_TRUE(list_->KeyByName);
  (*list_)[1].Settings = user;
  SaveSettings();
  EXPECT_EQ(Stored(Md5Hex("One")), user);
  Reset();
  UseList(
      "#EXTM3U nameaskey=1\n#EXTINF:-1 tvg-id=one,One\nhttp://h/moved\n"
      "#EXTINF:-1 tvg-id=one,Other\nhttp://h/1\n");
  loader_->LoadPlaylist(true);
  EXPECT_EQ((*list_)[1].Settings, user);                          // same name, new address
  EXPECT_EQ((*list_)[2].Settings, (*list_)[2].PlaylistSettings);  // old address, new name
}

// "m3u intelli update" replaces a channel's own settings only when its attributes changed on
// a list fetched from its source; a cached text never overwrites, and a stored "-" takes the
// new attributes silently.
TEST_F(LoaderTest, IntelliUpdateOnlyForChangedFetchedLists) {
  const std::string user = "|1|150|100|0|100|100|1|None|0|||||0|a|0|0|0||";
  UseList("#EXTM3U\n#EXTINF:-1 tvg-id=a,A\nhttp://h/a\n#EXTINF:-1 tvg-id=b,B\nhttp://h/b\n");
  loader_->LoadPlaylist(true);
  (*list_)[1].Settings = user;  // A: own settings; B stays "-"
  SaveSettings();

  // The same list again: nothing overwritten.
  Reset();
  loader_->Options().playlistAddress = ListFile();
  loader_->LoadPlaylist(true);
  EXPECT_EQ((*list_)[1].Settings, user);
  EXPECT_EQ(CountInLog("m3u intelli update"), 0);

  // Changed attributes in the cache (no fetch): kept. This load stores the new hashes.
  Reset();
  WriteFile(CacheFile(),
            "#EXTM3U\n#EXTINF:-1 tvg-id=a1,A\nhttp://h/a\n#EXTINF:-1 tvg-id=b1,B\nhttp://h/b\n");
  loader_->Options().playlistAddress = ListFile();
  loader_->LoadPlaylist(false);
  ASSERT_FALSE(loader_->LastReport().fetched);
  EXPECT_EQ((*list_)[1].Settings, user);
  EXPECT_EQ(CountInLog("m3u intelli update"), 0);

  // Changed attributes fetched from the source: A overwritten (logged), B silently new.
  Reset();
  WriteFile(CacheFile(), "");
  UseList("#EXTM3U\n#EXTINF:-1 tvg-id=a2,A\nhttp://h/a\n#EXTINF:-1 tvg-id=b2,B\nhttp://h/b\n");
  loader_->LoadPlaylist(true);
  EXPECT_EQ((*list_)[1].Settings, (*list_)[1].PlaylistSettings);
  EXPECT_EQ(SettingsField((*list_)[1].Settings, SettingsFieldId::kGuideId), "a2");
  EXPECT_EQ(SettingsField((*list_)[2].Settings, SettingsFieldId::kGuideId), "b2");
  EXPECT_EQ(CountInLog("m3u intelli update: settings for channel \"A\" overwritten"), 1);
  EXPECT_EQ(CountInLog("m3u intelli update"), 1);
  EXPECT_EQ(loader_->LastReport().overwritten, 1);
}

// A channel whose address is empty finds its stored attribute hash again: the hash is read
// under the key it is written under. (A list no longer gives such a channel, an entry whose
// address line is blank being left out; the store keeps handling the empty key.)
TEST_F(LoaderTest, IntelliUpdateForAnEmptyAddress) {
  const std::string user = "|1|150|100|0|100|100|1|None|0|||||0|a|0|0|0||";
  UseList("#EXTM3U\n#EXTINF:-1 tvg-id=a,A\n\n");
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().usedPlaceholder);

  ChannelList list;
  list.HighIndex = 1;
  list[0].Mrl = "?";
  list[0].Settings = list[0].PlaylistSettings = DefaultChannelSettings();
  list[1].Name = "A";
  list[1].PlaylistSettings = "|1|100|100|0|100|100|1|None|0|||||0|a|0|0|0||";
  list[1].Settings = user;
  list.AttrHash.assign(ChannelList::kCapacity, "");
  list.AttrHash[1] = std::string(32, 'c');
  ChannelSettingsStore(SettingsStore(SettingsFile(), "", "")).WriteBack(list, true);
  ChannelSettingsStore store(SettingsStore(SettingsFile(), "", ""));
  store.Load();
  EXPECT_EQ(store.ReadWithHash("", "default"), std::make_pair(user, std::string(32, 'c')));
}

// The playlist-settings-win request overwrites every channel's settings once.
TEST_F(LoaderTest, OverwriteAllRequestIsOneShot) {
  UseList("#EXTM3U\n#EXTINF:-1 tvg-id=a,A\nhttp://h/a\n");
  loader_->LoadPlaylist(true);
  (*list_)[1].Settings = "|1|150|100|0|100|100|1|None|0|||||0|a|0|0|0||";
  SaveSettings();
  Reset();
  loader_->Options().playlistAddress = ListFile();
  loader_->started = true;
  loader_->overwriteAllRequested = true;
  loader_->LoadPlaylist(true);
  EXPECT_EQ((*list_)[1].Settings, (*list_)[1].PlaylistSettings);
  EXPECT_FALSE(loader_->overwriteAllRequested);
}

// A short list (a provider's five-entry service notice) between two loads of the full list
// of 1,000 channels leaves every stored setting of the absent channels in place, so that the
// full list comes back with all of them.
TEST_F(LoaderTest, ShortListKeepsTheSettingsOfAbsentChannels) {
  std::string full = "#EXTM3U\n";
  for (int i = 1; i <= 1000; ++i)
    full += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + "\",Channel " + std::to_string(i) +
            "\nhttp://h/" + std::to_string(i) + "\n";
  std::string notice = "#EXTM3U\n";
  for (int i = 1; i <= 5; ++i)
    notice +=
        "#EXTINF:-1,Notice " + std::to_string(i) + "\nhttp://notice/" + std::to_string(i) + "\n";
  auto userSettings = [](int i) {
    return "|1|" + std::to_string(100 + i % 100) + "|100|0|100|100|2|4:3|0|||||0|c" +
           std::to_string(i) + "|0|0|0||";
  };
  UseList(full);
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1000);
  for (int i = 1; i <= 1000; ++i) (*list_)[i].Settings = userSettings(i);
  SaveSettings();
  const size_t keysBefore = IniReadSection(SettingsFile(), "Settings_MRLs").size();
  ASSERT_EQ(keysBefore, 2001u);  // every channel and its hash, and entry 0
  ASSERT_GT(std::filesystem::file_size(SettingsFile()), 65536u);

  Reset();
  UseList(notice, "notice.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 5);
  EXPECT_EQ(IniReadSection(SettingsFile(), "Settings_MRLs").size(), keysBefore + 10);
  EXPECT_EQ(Stored("http://h/1"), userSettings(1));
  EXPECT_EQ(Stored("http://h/1000"), userSettings(1000));

  Reset();
  UseList(full);
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1000);
  int restored = 0;
  for (int i = 1; i <= 1000; ++i) restored += (*list_)[i].Settings == userSettings(i);
  EXPECT_EQ(restored, 1000);
  EXPECT_EQ(loader_->LastReport().overwritten, 0);
}

// The settings of channels that left the list stay until the per-channel section would pass
// its size limit ("mrl-settings-limit"); then the channels listed longest ago go first, a key
// with its hash, while the list's own settings and the other sections stay.
TEST_F(LoaderTest, LargeSettingsSectionDropsTheLeastRecentlyListed) {
  std::string text = "#EXTM3U\n";
  for (int i = 1; i <= 6; ++i)
    text += "#EXTINF:-1,C" + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  IniWriteText(SettingsFile(), "Settings_MRLs", "http://gone/small", "|1|120|");
  IniWriteText(SettingsFile(), "Settings_MRLs", "hash_http://gone/small", "abc");
  UseList(text);
  loader_->LoadPlaylist(true);
  EXPECT_EQ(Stored("http://gone/small"), "|1|120|");

  // Stored after the small one: listed longer ago as far as the section can tell.
  IniValues stale;
  for (int i = 0; i < 2000; ++i) {
    stale.emplace_back("http://gone/" + std::to_string(i), std::string(40, 'x'));
    stale.emplace_back("hash_http://gone/" + std::to_string(i), std::string(32, 'h'));
  }
  IniWriteSection(SettingsFile(), "Settings_MRLs", stale);
  IniWriteText(SettingsFile(), "Settings", "volume", "33");
  Reset();
  loader_->Options().playlistAddress = ListFile();
  loader_->Options().channelSettingsLimitBytes = 65536;
  loader_->LoadPlaylist(true);
  const IniValues section = IniReadSection(SettingsFile(), "Settings_MRLs");
  size_t bytes = 0;
  for (const auto& [key, value] : section) bytes += key.size() + value.size() + 3;
  EXPECT_LE(bytes, 65536u);
  EXPECT_GT(bytes, 60000u);
  EXPECT_EQ(Stored("http://h/6"), "-");
  EXPECT_EQ(Stored("http://gone/small"), "|1|120|");
  EXPECT_EQ(Stored("hash_http://gone/small"), "abc");
  EXPECT_EQ(Stored("http://gone/5"), std::string(40, 'x'));
  EXPECT_EQ(Stored("http://gone/1999"), "<none>");
  EXPECT_EQ(Stored("hash_http://gone/1999"), "<none>");
  for (int i = 0; i < 2000; ++i) {
    const bool kept = Stored("http://gone/" + std::to_string(i)) != "<none>";
    EXPECT_EQ(kept, Stored("hash_http://gone/" + std::to_string(i)) != "<none>") << i;
  }
  EXPECT_EQ(IniReadText(SettingsFile(), "Settings", "volume", ""), "33");

  // The limit 0 keeps the list's settings only.
  Reset();
  loader_->Options().playlistAddress = ListFile();
  loader_->Options().channelSettingsLimitBytes = 0;
  loader_->LoadPlaylist(true);
  EXPECT_EQ(IniReadSection(SettingsFile(), "Settings_MRLs").size(), 13u);
  EXPECT_EQ(Stored("http://gone/small"), "<none>");
  EXPECT_EQ(Stored("http://h/1"), "-");
}

// After start-up a failed, HTML or unchanged reload keeps the list and says why; at start-up
// a missing list gives the placeholder channel.
TEST_F(LoaderTest, FailedReloadsKeepTheList) {
  UseList(kTwoChannels);
  loader_->LoadPlaylist(true);
  loader_->started = true;
  ui_.ClearCalls();

  loader_->LoadPlaylist(true);  // unchanged
  EXPECT_TRUE(loader_->LastReport().keptList);
  EXPECT_EQ(ui_.OsdMessages(), std::vector<std::string>{"Список каналов не изменился"});

  UseList("<html><head><TITLE>502 Bad Gateway</TITLE></head></html>");
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().keptList);
  EXPECT_EQ(ui_.OsdMessages().back(), "Ошибка при обновлении списка каналов");

  loader_->Options().playlistAddress = ListFile("missing.m3u");
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().keptList);
  EXPECT_EQ(ui_.OsdMessages().size(), 3u);
  EXPECT_EQ(list_->HighIndex, 2);
  EXPECT_EQ((*list_)[2].Name, "Two");
  EXPECT_EQ(ui_.CountCalls("ChannelListChanged"), 0);  // the view was not touched
  EXPECT_EQ(ReadFile(CacheFile()), kTwoChannels);
  EXPECT_TRUE(ui_.ReloadEnabled());

  // A changed list is taken, with the success note.
  UseList(std::string(kTwoChannels) + "#EXTINF:-1,Three\r\nhttp://h/3\r\n");
  loader_->LoadPlaylist(true);
  EXPECT_EQ(list_->HighIndex, 3);
  EXPECT_EQ(ui_.OsdMessages().back(), "Список каналов успешно обновлён (0 Kb)");
}

// With no usable text at start-up, or a list without channels, the placeholder channel
// stands in and the cache is emptied.
TEST_F(LoaderTest, PlaceholderForEmptyLists) {
  loader_->LoadPlaylist(false);  // no address, no cache
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Список каналов пуст!");
  EXPECT_EQ((*list_)[1].Mrl, "?");
  EXPECT_TRUE(list_->PlaylistText.empty());

  Reset();
  WriteFile(CacheFile(), "old");
  UseList("#EXTM3U\n# nothing here\n");
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().usedPlaceholder);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Список каналов пуст!");
  EXPECT_EQ(ReadFile(CacheFile()), "");
}

// The File-or-stream settings the user changed survive the shutdown write-back even when a
// channel of the list shares entry 0's key (the placeholder channel's address is "?" too).
TEST_F(LoaderTest, EntryZeroSettingsSurviveASharedKey) {
  const std::string user = "|1|170|100|0|100|100|2|4:3|0|||||0||0|0|0||";
  loader_->LoadPlaylist(false);  // no list: the placeholder channel, address "?"
  ASSERT_EQ((*list_)[1].Mrl, "?");
  (*list_)[0].Settings = user;
  SaveSettings();
  EXPECT_EQ(Stored("?"), user);
  Reset();
  loader_->LoadPlaylist(false);
  EXPECT_EQ((*list_)[0].Settings, user);
}

// With name keys too, the File-or-stream settings are written under the key they are read
// under, so a change of them survives a reload (also one that erases a large section).
TEST_F(LoaderTest, EntryZeroSettingsSurviveNameKeys) {
  const std::string user = "|1|170|100|0|100|100|2|4:3|0|||||0||0|0|0||";
  std::string text = "#EXTM3U nameaskey=1\n";
  for (int i = 1; i <= 6; ++i)
    text += "#EXTINF:-1,C" + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  UseList(text);
  loader_->LoadPlaylist(true);
  ASSERT_TRUE(list_->KeyByName);
  (*list_)[0].Settings = user;
  SaveSettings();
  IniValues stale;
  for (int i = 0; i < 2000; ++i)
    stale.emplace_back("http://gone/" + std::to_string(i), std::string(40, 'x'));
  IniWriteSection(SettingsFile(), "Settings_MRLs", stale);
  for (int round = 0; round < 2; ++round) {
    Reset();
    loader_->Options().playlistAddress = ListFile();
    loader_->LoadPlaylist(true);
    EXPECT_EQ((*list_)[0].Settings, user) << round;
  }
}

// A refresh after start-up re-selects the playing channel by name: without restarting
// playback when its address is unchanged, with a restart when it moved.
TEST_F(LoaderTest, ReselectsThePlayingChannel) {
  UseList(kTwoChannels);
  loader_->LoadPlaylist(true);
  loader_->started = true;
  list_->CurrentIndex = 2;
  UseList(std::string("#EXTM3U\r\n#EXTINF:-1,Zero\r\nhttp://h/0\r\n") + (kTwoChannels + 9));
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 3);
  EXPECT_EQ(ui_.Switches().back(), std::make_pair(3, false));

  list_->CurrentIndex = 3;
  UseList("#EXTM3U\r\n#EXTINF:-1,Two\r\nhttp://h/2-moved\r\n");
  loader_->LoadPlaylist(true);
  EXPECT_EQ(ui_.Switches().back(), std::make_pair(1, true));
}

// Favourites, collapsed groups and the favourites-only filter come from the settings at
// start-up and from the list itself on later loads.
TEST_F(LoaderTest, RestoresFavouritesGroupsAndFilter) {
  const std::string text =
      "#EXTM3U\n#EXTINF:-1 group-title=G,A\nu1\n#EXTINF:-1 group-title=G,B\nu2\n"
      "#EXTINF:-1 group-title=H,C\nu3\n";
  UseList(text);
  loader_->Options().storedFavourites = "b|c|";
  loader_->Options().storedCollapsedGroups = "G|";
  loader_->LoadPlaylist(false);
  EXPECT_FALSE((*list_)[1].Favourite);
  EXPECT_TRUE((*list_)[2].Favourite);
  EXPECT_TRUE((*list_)[3].Favourite);
  EXPECT_FALSE((*list_)[1].Visible);
  EXPECT_FALSE((*list_)[2].Visible);
  EXPECT_TRUE((*list_)[3].Visible);
  EXPECT_TRUE(list_->ShowAll);
  EXPECT_FALSE(ui_.FavouritesView());

  // Later loads carry the list's own state; the filter shows favourites only.
  loader_->started = true;
  (*list_)[1].Favourite = true;
  (*list_)[2].Favourite = false;
  loader_->favouritesViewSelected = true;
  UseList(text + "#EXTINF:-1,D\nu4\n");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 4);
  EXPECT_TRUE((*list_)[1].Favourite);
  EXPECT_FALSE((*list_)[2].Favourite);
  EXPECT_FALSE(list_->ShowAll);
  EXPECT_TRUE((*list_)[1].Visible);
  EXPECT_FALSE((*list_)[4].Visible);
  EXPECT_TRUE(ui_.FavouritesView());
  EXPECT_GE(ui_.RebuildCount(), 2);
}

// A reload keeps the favourites-only view that the list panel switched on (the list's own
// ShowAll), not only the one the loader was told of.
TEST_F(LoaderTest, ReloadKeepsTheFavouritesViewOfTheList) {
  const std::string text =
      "#EXTM3U\n#EXTINF:-1 group-title=G,A\nu1\n#EXTINF:-1 group-title=G,B\nu2\n";
  UseList(text);
  loader_->LoadPlaylist(false);
  loader_->started = true;
  (*list_)[2].Favourite = true;
  ASSERT_TRUE(ShowFavouritesOnly(*list_, ui_, true));
  UseList(text + "#EXTINF:-1,C\nu3\n");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 3);
  EXPECT_FALSE(list_->ShowAll);
  EXPECT_FALSE((*list_)[1].Visible);
  EXPECT_TRUE((*list_)[2].Visible);
}

// "group-collapse" applies only while no collapsed groups are stored.
TEST_F(LoaderTest, GroupCollapseAttribute) {
  UseList(
      "#EXTM3U\n#EXTINF:-1 group-title=G group-collapse=1,A\nu1\n#EXTINF:-1,B\nu2\n"
      "#EXTINF:-1 group-title=H,C\nu3\n");
  loader_->LoadPlaylist(false);
  EXPECT_FALSE((*list_)[1].Visible);
  EXPECT_FALSE((*list_)[2].Visible);
  EXPECT_TRUE((*list_)[3].Visible);
  Reset();
  loader_->Options().playlistAddress = ListFile();
  loader_->Options().storedCollapsedGroups = "H|";
  loader_->LoadPlaylist(false);
  EXPECT_TRUE((*list_)[1].Visible);
  EXPECT_FALSE((*list_)[3].Visible);
}

// The list-wide header attributes change the settings the table names.
TEST_F(LoaderTest, ListWideAttributes) {
  int guideUpdates = 0;
  std::string screenLogo;
  loader_->Hooks().startGuideUpdate = [&] { ++guideUpdates; };
  loader_->Hooks().showScreenLogo = [&](const std::string& url) { screenLogo = url; };
  UseList(
      "#EXTM3U url-tvg=\"http://g/guide.xml\" cache=1500 reportstat=http://s/ "
      "url-tvrec=http://r/${start} url-scrlogo=http://l/logo.png\n"
      "#EXTINF:-1,A\nu1\n");
  loader_->Options().statisticsAddress = "";
  loader_->LoadPlaylist(false);
  EXPECT_EQ(loader_->Options().guideAddress, "http://g/guide.xml");
  EXPECT_EQ(guideUpdates, 1);
  EXPECT_EQ(loader_->Options().networkCache, "1500");
  EXPECT_EQ(loader_->Options().statisticsAddress, "http://s/");
  EXPECT_EQ(loader_->Options().archiveTemplate, "http://r/${start}");
  EXPECT_EQ(screenLogo, "http://l/logo.png");

  // One channel added, the other not new: a guide address the user set stays, and a set
  // cache value is not changed.
  loader_->started = true;
  loader_->Options().guideAddress = "http://mine/guide.xml";
  loader_->Options().networkCache = "3000";
  UseList(
      "#EXTM3U url-tvg=\"http://g/guide.xml\" cache=1500 reportstat=http://s/ "
      "url-tvrec=http://r/${start} url-scrlogo=http://l/logo.png\n"
      "#EXTINF:-1,A\nu1\n#EXTINF:-1,B\nu2\n");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(loader_->LastReport().newCount, 1);
  EXPECT_EQ(loader_->Options().guideAddress, "http://mine/guide.xml");
  EXPECT_EQ(loader_->Options().networkCache, "3000");
  EXPECT_EQ(guideUpdates, 1);
}

// "nocache" empties the cache file, switches to name keys and turns auto-loading on.
TEST_F(LoaderTest, NoCacheHeader) {
  WriteFile(CacheFile(), "old text");
  UseList("#EXTM3U nocache=1\n#EXTINF:-1,A\nu1\n");
  loader_->LoadPlaylist(true);
  EXPECT_EQ(ReadFile(CacheFile()), "");
  EXPECT_TRUE(list_->KeyByName);
  EXPECT_TRUE(loader_->Options().autoLoad);
  EXPECT_EQ(Stored(Md5Hex("A")), "-");
}

// A header "url-m3u" on a list whose channels are all new sends the load to that address;
// two lists naming each other end after a bounded number of loads.
TEST_F(LoaderTest, UrlM3uRedirects) {
  WriteFile(ListFile("b.m3u"), "#EXTM3U\n#EXTINF:-1,From B\nhttp://b/1\n");
  UseList("#EXTM3U url-m3u=\"" + ListFile("b.m3u") + "\"\n#EXTINF:-1,From A\nhttp://a/1\n",
          "a.m3u");
  loader_->LoadPlaylist(true);
  EXPECT_EQ(loader_->Options().playlistAddress, ListFile("b.m3u"));
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "From B");

  Reset();
  WriteFile(CacheFile(), "");
  WriteFile(ListFile("x.m3u"),
            "#EXTM3U url-m3u=\"" + ListFile("y.m3u") + "\"\n#EXTINF:-1,X\nhttp://x/1\n");
  WriteFile(ListFile("y.m3u"),
            "#EXTM3U url-m3u=\"" + ListFile("x.m3u") + "\"\n#EXTINF:-1,Y\nhttp://y/1\n");
  loader_->Options().playlistAddress = ListFile("x.m3u");
  loader_->LoadPlaylist(true);  // must return
  EXPECT_GE(list_->HighIndex, 1);
}

// A module's "getlist" answer or a "javascript:" address can supply the text or the address
// to fetch; an embedded script goes to the module host.
TEST_F(LoaderTest, ModulesAndEmbeddedScript) {
  modules_.getListAnswer = "#EXTM3U\n#EXTINF:-1,Module\nhttp://m/1\n";
  loader_->Options().playlistAddress = "provider://list";
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Module");

  UseList("#EXTM3U\n#EXTINF:-1,File\nhttp://f/1\n", "other.m3u");
  modules_.scriptAnswer = ListFile("other.m3u");
  loader_->Options().playlistAddress = "javascript:makeList()";
  loader_->LoadPlaylist(true);
  EXPECT_EQ(modules_.evaluated.back(), "makeList()");
  EXPECT_EQ((*list_)[1].Name, "File");

  modules_.scriptAnswer.clear();
  modules_.getListAnswer.clear();
  UseList("#EXTM3U\n#EXTINF:-1,S\nhttp://s/1\n#JAVASCRIPT\nfunction getMrl(u){return u;}\n");
  loader_->LoadPlaylist(true);
  EXPECT_EQ(modules_.playlistScripts.back(), "function getMrl(u){return u;}\n");
}

// A UTF-16 list and a list in the legacy code page come out as UTF-8.
TEST_F(LoaderTest, Utf16AndLegacyText) {
  const std::string utf8 = "#EXTM3U\r\n#EXTINF:-1,Первый\r\nhttp://h/1\r\n";
  std::u16string wide = u"#EXTM3U\r\n#EXTINF:-1,Первый\r\nhttp://h/1\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  UseList(bytes);
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Первый");

  UseList("#EXTM3U\r\n#EXTINF:-1,\xCF\xE5\xF0\xE2\xFB\xE9 2\r\nhttp://h/2\r\n");  // Windows-1251
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Первый 2");
}

// While a foreground recording runs a load does nothing at all.
TEST_F(LoaderTest, RefusedWhileRecording) {
  UseList(kTwoChannels);
  loader_->foregroundRecording = true;
  loader_->LoadPlaylist(true);
  EXPECT_FALSE(loader_->LastReport().ran);
  EXPECT_EQ(list_->HighIndex, 0);
  EXPECT_TRUE(ui_.Calls().empty());
}

// The channel menu is split into columns by the screen height.
TEST_F(LoaderTest, ChannelMenuColumns) {
  std::string text = "#EXTM3U\n";
  for (int i = 1; i <= 50; ++i)
    text += "#EXTINF:-1,C" + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  ui_.SetMenuMetrics({448, 21});  // (448 - 48) / 20 = 20 rows
  UseList(text);
  loader_->LoadPlaylist(true);  // k = 2: breaks at 21 and 41
  auto breaks = ui_.MenuBreaks();
  EXPECT_EQ(breaks[21], MenuBreak::kBarColumn);
  EXPECT_EQ(breaks[41], MenuBreak::kBarColumn);
  EXPECT_EQ(breaks[1], MenuBreak::kNone);

  ui_.SetMenuMetrics({1048, 21});  // 50 rows: k = 1, the second half starts at 27
  loader_->LoadPlaylist(true);
  breaks = ui_.MenuBreaks();
  EXPECT_EQ(breaks[21], MenuBreak::kNone);  // reused entries lose their break
  EXPECT_EQ(breaks[27], MenuBreak::kBarColumn);
}

}  // namespace
}  // namespace kvelo::test
