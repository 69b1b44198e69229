// The provider lists of the list menu: profiles found in the settings file, switching, adding
// and deleting them, and the removal of a deleted profile's files at shutdown.
#include "channels/provider_profiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/profile.h"
#include "app/settings_store.h"
#include "channels/provider_directory.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "util/ini_file.h"
#include "util/md5.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// A profile folder of its own (through the environment variable), so that the profile name,
// the guide folder and the cache file follow "prefix" as in the player.
class ProviderProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", (root_ / "config").string());
    env_.Set("HOME", (root_ / "home").string());
    env_.Set("TMPDIR", (root_ / "tmp").string());
    env_.Set("KveloPlayerProfile", (root_ / "p").string());
    fs::create_directories(root_ / "prog");
    fs::create_directories(root_ / "tmp");
    Restart();
  }
  void TearDown() override { IniForgetCache(); }

  // What a restart does to the profile: the early initialisation reads "prefix" again.
  void Restart() { ASSERT_TRUE(InitProfile((root_ / "prog/kvelo-player").string(), {}).ok()); }
  std::string InProfile(const std::string& name) const { return (root_ / "p" / name).string(); }
  std::string UserFile() const { return InProfile("kvelo-player.User.ini"); }

  test::ScratchDir root_{"provider-profiles"};
  test::ScopedEnv env_;
};

// Profiles are the unprefixed "url-m3u" ("-", first) and every "<name>_url-m3u" of the section
// "Settings", in file order, whatever section comes first; names compare without case, the
// first occurrence counts, and captions double "&" and show "<None>" for an empty address.
TEST_F(ProviderProfilesTest, FindsProfilesInTheSettingsFile) {
  WriteFile(UserFile(),
            "[Settings_MRLs]\nzz_url-m3u=not a profile\n"
            "[Settings]\nvolume=3\nb7c1_url-m3u=http://b/list.m3u?a=1&b=2\n_url-m3u=no name\n"
            "url-m3u=\nABC_URL-M3U=http://abc/\nabc_url-m3u=second\nabc_url-tvg=http://abc/tv\n"
            "[Tasks]\nt_url-m3u=not a profile\n");
  const std::vector<ProviderProfile> profiles = FindProviderProfiles(UserFile());
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[0].name, "-");
  EXPECT_EQ(profiles[0].address, "");
  EXPECT_EQ(profiles[1].name, "b7c1");
  EXPECT_EQ(profiles[1].address, "http://b/list.m3u?a=1&b=2");
  EXPECT_EQ(profiles[2].name, "ABC");
  EXPECT_EQ(profiles[2].address, "http://abc/");

  ProviderLists lists{profiles, "abc"};
  EXPECT_EQ(lists.CurrentIndex(), 2);
  const std::vector<ProviderListItem> items = lists.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].caption, "<None>");
  EXPECT_EQ(items[1].caption, "http://b/list.m3u?a=1&&b=2");
  EXPECT_FALSE(items[1].current);
  EXPECT_TRUE(items[2].current);
  EXPECT_TRUE(lists.CanDeleteCurrent());
  EXPECT_EQ(lists.DeleteQuestion("Удалить "), "Удалить \"http://abc/\" ?");
  EXPECT_FALSE((ProviderLists{profiles, "-"}.CanDeleteCurrent()));

  // No settings file: only the default profile.
  EXPECT_EQ(FindProviderProfiles(InProfile("missing.ini")).size(), 1u);
}

// Two profiles keep their own "url-m3u", guide folder and per-channel section in one settings
// file; switching between them is a "prefix" write that the next start follows.
TEST_F(ProviderProfilesTest, TwoProfilesKeepTheirOwnSettings) {
  const SettingsStore first;
  ASSERT_EQ(first.ProfileName(), "");
  ASSERT_TRUE(ApplyProviderAddress(first, "http://first.example/list.m3u"));
  ASSERT_TRUE(first.WriteChannelSetting("k1", "|first|"));
  const std::string firstGuide = FilePath(AppFile::kGuideFolder);

  // "Добавить": a new profile name, and a restart into the provider dialog.
  const DateTime now = 739000.25;
  std::optional<ProfileChange> added = AddProviderProfile(first, now);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->restartArgs, "/preconf");
  EXPECT_FALSE(added->removeProfileAtShutdown);
  const std::string name = NewProfileName(now);
  EXPECT_EQ(name.size(), 8u);
  EXPECT_EQ(name, Md5Hex("739000.2500000000").substr(0, 8));
  Restart();
  ASSERT_EQ(Profile().profileName, name);

  const SettingsStore second;
  ASSERT_TRUE(ApplyProviderAddress(second, "http://second.example/list.m3u"));
  ASSERT_TRUE(second.WriteChannelSetting("k1", "|second|"));
  const std::string secondGuide = FilePath(AppFile::kGuideFolder);
  EXPECT_EQ(secondGuide, firstGuide + "/" + name);
  EXPECT_NE(FilePath(AppFile::kPlaylistCache), FilePathForProfileName(AppFile::kPlaylistCache, ""));

  IniForgetCache();
  EXPECT_EQ(first.ReadTextPrefixed("url-m3u", "?"), "http://first.example/list.m3u");
  EXPECT_EQ(second.ReadTextPrefixed("url-m3u", "?"), "http://second.example/list.m3u");
  EXPECT_EQ(first.ReadChannelSetting("k1", "?"), "|first|");
  EXPECT_EQ(second.ReadChannelSetting("k1", "?"), "|second|");

  // The list menu sees both, the second one current; switching to the first writes "-".
  ProviderLists lists = LoadProviderLists(second);
  ASSERT_EQ(lists.profiles.size(), 2u);
  EXPECT_EQ(lists.profiles[0].address, "http://first.example/list.m3u");
  EXPECT_EQ(lists.profiles[1].name, name);
  EXPECT_EQ(lists.profiles[1].address, "http://second.example/list.m3u");
  EXPECT_EQ(lists.CurrentIndex(), 1);
  EXPECT_EQ(SwitchProviderProfile(second, lists, 1), std::nullopt);  // already current
  EXPECT_EQ(SwitchProviderProfile(second, lists, 2), std::nullopt);
  std::optional<ProfileChange> back = SwitchProviderProfile(second, lists, 0);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->restartArgs, " ");
  EXPECT_FALSE(back->removeProfileAtShutdown);
  Restart();
  EXPECT_EQ(Profile().profileName, "");
  EXPECT_EQ(SettingsStore().ReadTextPrefixed("url-m3u", "?"), "http://first.example/list.m3u");
}

// Deleting the current list writes "prefix" = "-" and asks for the removal, which the shutdown
// carries out: the profile's cache file, guide folders, per-channel section and keys go, the
// other profile's stay. The default profile cannot be deleted.
TEST_F(ProviderProfilesTest, DeletedProfileIsRemovedAtShutdown) {
  WriteFile(UserFile(),
            "[Settings]\nprefix=abc\nurl-m3u=http://default/\nabc_url-m3u=http://abc/\n"
            "abc_url-tvg=http://abc/tv.xml\nvolume=4\n"
            "[Settings_MRLs]\nk=|default|\n[Settings_MRLs_abc]\nk=|abc|\n");
  Restart();
  ASSERT_EQ(Profile().profileName, "abc");
  WriteFile(FilePath(AppFile::kPlaylistCache), "#EXTM3U\n");
  WriteFile(FilePath(AppFile::kGuideFolder) + "/1.jtv", "guide");
  WriteFile(FilePath(AppFile::kGuideFolder) + ".tmp/part", "guide");
  WriteFile(FilePathForProfileName(AppFile::kPlaylistCache, ""), "#EXTM3U\n");

  const SettingsStore store;
  ProviderLists lists = LoadProviderLists(store);
  ASSERT_TRUE(lists.CanDeleteCurrent());
  std::optional<ProfileChange> deleted = DeleteCurrentProviderProfile(store, lists);
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(deleted->restartArgs, " ");
  EXPECT_TRUE(deleted->removeProfileAtShutdown);
  IniForgetCache();
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "prefix", "?"), "-");
  // Nothing is removed before the shutdown.
  EXPECT_TRUE(fs::exists(FilePath(AppFile::kGuideFolder) + "/1.jtv"));
  EXPECT_TRUE(RemoveDeletedProfile(false, Profile().profileName));
  EXPECT_TRUE(fs::exists(FilePath(AppFile::kPlaylistCache)));

  ASSERT_TRUE(RemoveDeletedProfile(deleted->removeProfileAtShutdown, Profile().profileName));
  EXPECT_FALSE(fs::exists(FilePath(AppFile::kPlaylistCache)));
  EXPECT_FALSE(fs::exists(FilePath(AppFile::kGuideFolder)));
  EXPECT_FALSE(fs::exists(FilePath(AppFile::kGuideFolder) + ".tmp"));
  EXPECT_TRUE(fs::exists(FilePathForProfileName(AppFile::kPlaylistCache, "")));
  EXPECT_EQ(ReadFile(UserFile()),
            "[Settings]\nprefix=-\nurl-m3u=http://default/\nvolume=4\n"
            "[Settings_MRLs]\nk=|default|\n");

  // After the restart the default profile is current and cannot be deleted.
  Restart();
  const SettingsStore after;
  lists = LoadProviderLists(after);
  EXPECT_EQ(lists.currentName, "-");
  EXPECT_EQ(lists.profiles.size(), 1u);
  EXPECT_FALSE(lists.CanDeleteCurrent());
  EXPECT_EQ(DeleteCurrentProviderProfile(after, lists), std::nullopt);
}

// A command whose "prefix" cannot be written asks for no restart.
TEST_F(ProviderProfilesTest, FailedWritesChangeNothing) {
  const SettingsStore unwritable((root_ / "no-such-folder/x.User.ini").string(), "", "");
  ProviderLists lists{{{"-", ""}, {"abc", "http://abc/"}}, "-"};
  EXPECT_EQ(SwitchProviderProfile(unwritable, lists, 1), std::nullopt);
  EXPECT_EQ(AddProviderProfile(unwritable, 739000.5), std::nullopt);
  lists.currentName = "abc";
  EXPECT_EQ(DeleteCurrentProviderProfile(unwritable, lists), std::nullopt);
}

}  // namespace
}  // namespace kvelo
