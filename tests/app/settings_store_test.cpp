#include "app/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/profile.h"
#include "app/settings_keys.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "util/ini_file.h"
#include "util/numbers.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::string User() const { return (dir_ / "kvelo-player.User.ini").string(); }
  std::string Provider() const { return (dir_ / "Provider.ini").string(); }
  SettingsStore Store(const std::string& profileName = "") const {
    return SettingsStore(User(), Provider(), profileName);
  }
  void TearDown() override { IniForgetCache(); }

  test::ScratchDir dir_{"settings-store"};
};

// The three sources: U reads the user file, P the provider file, P→U the user file with the
// provider value as default.
TEST_F(SettingsStoreTest, SourcesUserProviderAndBoth) {
  WriteFile(Provider(), "[Settings]\npanel-border=0\ncache=900\nvolume=77\napptitle1=Prov\n");
  WriteFile(User(), "[Settings]\ncache=1200\napptitle1=User\n");
  SettingsStore store = Store();
  EXPECT_EQ(store.ReadInt("volume", 10, SettingSource::kUser), 10);  // provider value unseen
  EXPECT_EQ(store.ReadInt("volume", 10, SettingSource::kProvider), 77);
  EXPECT_FALSE(store.ReadBool("panel-border", true, SettingSource::kProviderThenUser));
  EXPECT_EQ(store.ReadText("cache", "Auto", SettingSource::kProviderThenUser), "1200");
  EXPECT_EQ(store.ReadText("aulang", "Auto", SettingSource::kProviderThenUser), "Auto");
  // Table-driven reads take the row's source.
  EXPECT_EQ(store.Read("panel-border"), "0");
  EXPECT_EQ(store.Read("cache"), "1200");
  EXPECT_EQ(store.Read("volume"), "10");
  EXPECT_EQ(store.Read("apptitle1"), "Prov");
  // "U, or P→U while no module has set a value" reads as P→U by default.
  WriteFile(Provider(), "[Settings]\nurl-tvrec=http://prov/${start}\n");
  EXPECT_EQ(store.Read("url-tvrec"), "http://prov/${start}");
  EXPECT_EQ(store.ReadText("url-tvrec", "", SettingSource::kUser), "");
  // No provider file at all: the defaults.
  SettingsStore noProvider(User(), "", "");
  EXPECT_EQ(noProvider.Read("apptitle1"), "Kvelo Player");
}

// With a profile name, prefixed keys are read and written as name + "_" + key; the others are
// shared by all profiles.
TEST_F(SettingsStoreTest, ProfileNamePrefix) {
  SettingsStore abc = Store("abc");
  SettingsStore none = Store();
  EXPECT_EQ(abc.PrefixedKey("url-m3u"), "abc_url-m3u");
  EXPECT_EQ(none.PrefixedKey("url-m3u"), "url-m3u");
  ASSERT_EQ(abc.Write("url-m3u", "http://x/list.m3u"), SettingWriteStatus::kOk);
  ASSERT_EQ(abc.Write("volume", "33"), SettingWriteStatus::kOk);
  ASSERT_TRUE(abc.WriteBoolPrefixed("m3uautoload", false));
  ASSERT_TRUE(none.WriteTextPrefixed("url-m3u", "plain.m3u"));
  EXPECT_EQ(ReadFile(User()),
            "[Settings]\nabc_url-m3u=http://x/list.m3u\nvolume=33\nabc_m3uautoload=0\n"
            "url-m3u=plain.m3u\n");
  EXPECT_EQ(abc.Read("url-m3u"), "http://x/list.m3u");
  EXPECT_EQ(none.Read("url-m3u"), "plain.m3u");
  EXPECT_EQ(abc.ReadTextPrefixed("url-m3u", ""), "http://x/list.m3u");
  EXPECT_EQ(none.Read("volume"), "33");
  EXPECT_EQ(abc.ChannelSectionName(), "Settings_MRLs_abc");
  EXPECT_EQ(none.ChannelSectionName(), "Settings_MRLs");
  EXPECT_FALSE(abc.ReadBoolPrefixed("m3uautoload", true));
}

// Table reads apply the row's type and limits: numbers are the leading number, flags any
// non-zero number, and values beyond a limit are brought back to it.
TEST_F(SettingsStoreTest, TypesAndLimits) {
  WriteFile(User(),
            "[Settings]\npanel-height=50\ncfgpage=5\nosdtime=-1\nvolume=12px\nrcserv=7\n"
            "video-fs=abc\nmux=9\n");
  SettingsStore store = Store();
  EXPECT_EQ(store.ReadInt("panel-height"), 93);
  EXPECT_EQ(store.ReadInt("cfgpage"), 2);
  EXPECT_EQ(store.ReadInt("osdtime"), -1);  // only an upper limit is given
  EXPECT_EQ(store.ReadInt("volume"), 12);
  EXPECT_EQ(store.Read("rcserv"), "1");
  EXPECT_FALSE(store.ReadBool("video-fs"));
  EXPECT_EQ(store.ReadInt("mux"), 2);
  EXPECT_EQ(store.ReadInt("rcserv-port"), 1331);
  EXPECT_EQ(store.Read("unknown-key"), "");
}

// Defaults that follow other values or the surroundings are computed by the table.
TEST_F(SettingsStoreTest, ComputedDefaults) {
  SettingsStore store = Store("p1");
  EXPECT_EQ(store.Read("m3uautoload"), "0");
  struct {
    const char* address;
    const char* autoload;
  } addresses[] = {{"HTTP://host/a.m3u", "1"},
                   {"https://h/x", "1"},
                   {"Ftp://h/x", "1"},
                   {"/home/u/list.m3u", "0"},
                   {"udp://@239.0.0.1", "0"}};
  for (const auto& c : addresses) {
    ASSERT_EQ(store.Write("url-m3u", c.address), SettingWriteStatus::kOk);
    EXPECT_EQ(store.Read("m3uautoload"), c.autoload) << c.address;
  }
  ASSERT_EQ(store.Write("url-m3u", "http://host/list.m3u"), SettingWriteStatus::kOk);
  ASSERT_EQ(store.Write("m3uautoload", "0"), SettingWriteStatus::kOk);
  EXPECT_EQ(store.Read("m3uautoload"), "0");  // a stored value beats the default

  ASSERT_TRUE(store.WriteText("initvlcvars", "--no-audio"));
  EXPECT_EQ(store.Read("setvlcargv"), "--no-audio");
  WriteFile(Provider(), "[Settings]\nplugin.updater.url=http://upd/\nplugin.updater.intver=42\n");
  EXPECT_EQ(store.Read("customdist-updurl"), "http://upd/");
  EXPECT_EQ(store.ReadInt("customdist-ver"), 42);

  SettingDefaultContext geometry;
  geometry.mainWindowWidth = 400;
  geometry.playlistWidth = 250;
  EXPECT_EQ(store.Read("video-width", &geometry), "650");
  EXPECT_EQ(store.Read("video-height", &geometry), "488");  // 650 * 3 / 4 = 487.5 -> 488
  geometry.playlistShown = false;
  EXPECT_EQ(store.Read("video-width", &geometry), "400");
  ASSERT_TRUE(store.WriteInt("video-width", 1018));
  EXPECT_EQ(store.Read("video-height", &geometry), "764");  // 763.5 -> 764 (even)
  geometry.screenWidth = 1920;
  geometry.screenHeight = 1080;
  EXPECT_EQ(store.Read("video-height-overflow", &geometry), "1");
  geometry.screenWidth = 1600;
  geometry.screenHeight = 1000;
  EXPECT_EQ(store.Read("video-height-overflow", &geometry), "0");
  EXPECT_EQ(store.Read("support-url"), std::string(DefaultHomeUrl()) + "#docs");
  EXPECT_EQ(store.Read("docked"), "1");
  EXPECT_EQ(store.Read("font"), "MS Shell Dlg 2");
}

// The update plug-in library beside the program turns the preprocessor default off and
// forces update checking off.
TEST_F(SettingsStoreTest, UpdatePluginDefaults) {
  SettingsStore store = Store();
  SettingDefaultContext context;
  context.executablePath = (dir_ / "kvelo-player").string();
  ASSERT_TRUE(store.WriteBool("update-check", true));
  EXPECT_EQ(store.Read("hlsget", &context), "1");
  EXPECT_EQ(store.Read("update-check", &context), "1");
  WriteFile((dir_ / "kvelo-player.Plugin.ZadeDuzav.so").string(), "");
  EXPECT_EQ(store.Read("hlsget", &context), "0");
  EXPECT_EQ(store.Read("update-check", &context), "0");
  ASSERT_TRUE(store.WriteBool("hlsget", true));
  EXPECT_EQ(store.Read("hlsget", &context), "1");  // only the default changes
}

// The recording folder default is the user's video folder, then documents, with a "/".
TEST_F(SettingsStoreTest, RecordingFolderDefault) {
  test::ScopedEnv env;
  env.Set("HOME", (dir_ / "home").string());
  env.Set("XDG_CONFIG_HOME", (dir_ / "home/.config").string());
  env.Unset("XDG_VIDEOS_DIR");
  env.Unset("XDG_DOCUMENTS_DIR");
  const std::string home = (dir_ / "home").string();
  fs::create_directories(home);
  EXPECT_EQ(DefaultRecordingFolder(), home + "/");
  fs::create_directories(home + "/Documents");
  EXPECT_EQ(DefaultRecordingFolder(), home + "/Documents/");
  fs::create_directories(home + "/Videos");
  EXPECT_EQ(DefaultRecordingFolder(), home + "/Videos/");
  WriteFile(home + "/.config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Видео\"\n");
  EXPECT_EQ(DefaultRecordingFolder(), home + "/Видео/");
  EXPECT_EQ(Store().Read("rec-dir"), home + "/Видео/");
}

// The snapshot folder default is the user's pictures folder, else ~/Pictures, else the
// recording folder (the stored one when set), with a "/".
TEST_F(SettingsStoreTest, SnapshotFolderDefault) {
  test::ScopedEnv env;
  env.Set("HOME", (dir_ / "home").string());
  env.Set("XDG_CONFIG_HOME", (dir_ / "home/.config").string());
  env.Unset("XDG_VIDEOS_DIR");
  env.Unset("XDG_DOCUMENTS_DIR");
  env.Unset("XDG_PICTURES_DIR");
  const std::string home = (dir_ / "home").string();
  fs::create_directories(home + "/Videos");
  EXPECT_EQ(Store().Read("snapshot-dir"), home + "/Videos/");
  ASSERT_TRUE(Store().WriteText("rec-dir", "/srv/rec"));
  EXPECT_EQ(Store().Read("snapshot-dir"), "/srv/rec/");
  fs::create_directories(home + "/Pictures");
  EXPECT_EQ(Store().Read("snapshot-dir"), home + "/Pictures/");
  WriteFile(home + "/.config/user-dirs.dirs",
            "XDG_VIDEOS_DIR=\"$HOME/Видео\"\nXDG_PICTURES_DIR=\"$HOME/Изображения\"\n");
  EXPECT_EQ(Store().Read("snapshot-dir"), home + "/Изображения/");
  EXPECT_EQ(Store().Read("rec-dir"), "/srv/rec");
  ASSERT_TRUE(Store().WriteText("snapshot-dir", "/srv/snap"));
  EXPECT_EQ(Store().Read("snapshot-dir"), "/srv/snap");
}

// Table writes refuse unknown keys, provider-only keys and non-numbers for numeric keys, and
// store flags as "0"/"1".
TEST_F(SettingsStoreTest, WriteStatuses) {
  SettingsStore store = Store();
  EXPECT_EQ(store.Write("no-such-key", "1"), SettingWriteStatus::kUnknownKey);
  EXPECT_EQ(store.Write("apptitle1", "X"), SettingWriteStatus::kProviderOnly);
  EXPECT_EQ(store.Write("volume", "loud"), SettingWriteStatus::kBadValue);
  EXPECT_EQ(store.Write("volume", "12px"), SettingWriteStatus::kBadValue);
  EXPECT_EQ(store.Write("rcserv", "yes"), SettingWriteStatus::kBadValue);
  EXPECT_FALSE(fs::exists(User()));
  EXPECT_EQ(store.Write("VOLUME", "+15"), SettingWriteStatus::kOk);
  EXPECT_EQ(store.Write("rcserv", "5"), SettingWriteStatus::kOk);
  EXPECT_EQ(ReadFile(User()), "[Settings]\nvolume=15\nrcserv=1\n");
  SettingsStore nowhere((dir_ / "missing/x.ini").string(), "", "");
  EXPECT_EQ(nowhere.Write("volume", "1"), SettingWriteStatus::kWriteFailed);
}

// The per-channel section: one key, a batch of 2047 channels in one rewrite, all keys, and
// erasure, separately for each profile name.
TEST_F(SettingsStoreTest, PerChannelSection) {
  SettingsStore store = Store("abc");
  SettingsStore shared = Store();
  ASSERT_TRUE(shared.WriteChannelSetting("k0", "|shared|"));
  ASSERT_TRUE(store.WriteChannelSetting("k0", "|one|"));
  EXPECT_EQ(store.ReadChannelSetting("k0", "?"), "|one|");
  EXPECT_EQ(store.ReadChannelSetting("k1", "?"), "?");
  IniValues batch;
  for (int i = 0; i < 2047; ++i)
    batch.emplace_back("k" + std::to_string(i), "|" + std::to_string(i) + "|");
  ASSERT_TRUE(store.WriteChannelSettings(batch));
  IniValues all = store.ReadChannelSettings();
  ASSERT_EQ(all.size(), 2047u);
  EXPECT_EQ(all[0].second, "|0|");
  EXPECT_EQ(all[2046], (std::pair<std::string, std::string>("k2046", "|2046|")));
  ASSERT_TRUE(store.EraseChannelSettings());
  EXPECT_TRUE(store.ReadChannelSettings().empty());
  EXPECT_EQ(shared.ReadChannelSetting("k0", "?"), "|shared|");
}

// Threads writing through one store at the same time lose no key.
TEST_F(SettingsStoreTest, ThreadSafeWrites) {
  SettingsStore store = Store();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      for (int k = 0; k < 40; ++k)
        store.WriteInt("t" + std::to_string(t) + "k" + std::to_string(k), k);
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 40; ++k)
      EXPECT_EQ(store.ReadInt("t" + std::to_string(t) + "k" + std::to_string(k), -1), k);
}

// The key table has one well-formed row per key: unique lower-case names, defaults that fit
// their type, a note for every computed default.
TEST(SettingsKeysTest, TableRowsAreWellFormed) {
  std::set<std::string> seen;
  for (const SettingKey& row : SettingsKeys()) {
    std::string key(row.key);
    EXPECT_TRUE(seen.insert(key).second) << "duplicate " << key;
    for (char c : key) EXPECT_FALSE(c >= 'A' && c <= 'Z') << key;
    EXPECT_FALSE(row.meaning.empty()) << key;
    EXPECT_FALSE(row.writtenNote.empty()) << key;
    if (row.rule != SettingDefaultRule::kFixed) {
      EXPECT_FALSE(row.defaultNote.empty()) << key;
    }
    if (row.type == SettingType::kFlag && row.rule == SettingDefaultRule::kFixed) {
      EXPECT_TRUE(row.defaultValue == "0" || row.defaultValue == "1") << key;
    }
    if (row.type == SettingType::kInt && !row.defaultValue.empty()) {
      EXPECT_EQ(std::to_string(ParseLeadingInt(row.defaultValue)), row.defaultValue) << key;
    }
    EXPECT_EQ(FindSettingKey(key), &row);
  }
  EXPECT_EQ(seen.size(), 111u);  // the 100 keys of the settings table, "mrl-enc-key",
                                 // "relaxed-cert-hosts", "unpack-limit-mb", "download-max-mb",
                                 // "m3u-deadline", "mrl-settings-limit", "tvg-maxchannels",
                                 // "tvg-maxnames", the two built-in provider directory
                                 // addresses and "snapshot-dir"
  EXPECT_EQ(FindSettingKey("URL-M3U"), FindSettingKey("url-m3u"));
  EXPECT_TRUE(FindSettingKey("url-m3u")->prefixed);
  EXPECT_EQ(FindSettingKey("panel-height")->minimum, 93);
  EXPECT_EQ(NormalizeHomeUrl("http://a.org/http://"), "http://a.org/");
  EXPECT_EQ(NormalizeHomeUrl("a.org"), "http://a.org");
  EXPECT_EQ(NormalizeHomeUrl("https://a.org"), "https://a.org");
}

}  // namespace
}  // namespace kvelo
