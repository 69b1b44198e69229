#include "app/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/app_log.h"
#include "app/settings_store.h"
#include "channels/channel_settings_store.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "util/case_map.h"
#include "util/ini_file.h"
#include "util/md5.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Every test gets its own program folder, configuration home, home and temporary folder.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", (root_ / "config").string());
    env_.Set("XDG_CACHE_HOME", (root_ / "cache").string());
    env_.Set("HOME", (root_ / "home").string());
    env_.Set("TMPDIR", (root_ / "tmp").string());
    env_.Unset("KveloPlayerProfile");
    fs::create_directories(root_ / "prog");
    fs::create_directories(root_ / "tmp");
  }
  void TearDown() override { IniForgetCache(); }

  std::string Root(const std::string& name) const { return (root_ / name).string(); }
  std::string Exe() const { return Root("prog/kvelo-player"); }
  std::string ConfigProfile() const { return Root("config/kvelo-player"); }
  std::string CacheFolder() const { return Root("cache/kvelo-player"); }
  std::string LegacyProfile() const { return Root("config/Kvelo Player"); }

  test::ScratchDir root_{"profile"};
  test::ScopedEnv env_;
};

// A writable program folder keeps the files beside the executable, and the writability test
// leaves nothing behind and never touches the profile folder.
TEST_F(ProfileTest, WritableProgramFolderIsPortable) {
  ProfileInitResult result = InitProfile(Exe(), {});
  ASSERT_TRUE(result.ok());
  const ProfileState& profile = Profile();
  EXPECT_FALSE(profile.useProfileDirectory);
  EXPECT_EQ(profile.programFolder, Root("prog/"));
  EXPECT_EQ(profile.fileBase, Exe());
  EXPECT_EQ(profile.profileDirectory, ConfigProfile());
  EXPECT_EQ(profile.instanceKey, Md5Hex(LowerCase(Exe())));
  EXPECT_TRUE(fs::is_empty(root_ / "prog"));
  EXPECT_FALSE(fs::exists(ConfigProfile()));
  EXPECT_EQ(FilePath(AppFile::kUserSettings), Root("prog/kvelo-player.User.ini"));
  EXPECT_FALSE(fs::exists(ConfigProfile()));

  // Settings already beside the program: they stay there, untouched.
  WriteFile(Root("prog/kvelo-player.User.ini"), "[Settings]\nvolume=3\n");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_FALSE(Profile().useProfileDirectory);
  EXPECT_EQ(ReadFile(Root("prog/kvelo-player.User.ini")), "[Settings]\nvolume=3\n");
  EXPECT_FALSE(fs::exists(ConfigProfile()));
}

// A program folder where the test file cannot be made moves the files to the profile folder.
TEST_F(ProfileTest, UnwritableProgramFolderMovesToProfileFolder) {
  // The folder does not exist (as root, permissions cannot make a folder unwritable).
  std::string exe = Root("readonly/bin/kvelo-player");
  ASSERT_TRUE(InitProfile(exe, {}).ok());
  EXPECT_TRUE(Profile().useProfileDirectory);
  EXPECT_EQ(Profile().fileBase, ConfigProfile() + "/kvelo-player");
  EXPECT_TRUE(fs::is_directory(ConfigProfile()));
  EXPECT_FALSE(fs::exists(Root("readonly")));
  EXPECT_EQ(FilePath(AppFile::kUserSettings), ConfigProfile() + "/kvelo-player.User.ini");
  // The key still comes from the executable path.
  EXPECT_EQ(Profile().instanceKey, Md5Hex(LowerCase(exe)));
  if (geteuid() != 0) {
    fs::create_directories(Root("locked"));
    ::chmod(Root("locked").c_str(), 0555);
    ASSERT_TRUE(InitProfile(Root("locked/kvelo-player"), {}).ok());
    EXPECT_TRUE(Profile().useProfileDirectory);
    EXPECT_TRUE(fs::is_empty(Root("locked")));
  }
}

// The "UseProfile" marker in the program folder selects the profile folder.
TEST_F(ProfileTest, MarkerFileSelectsProfileFolder) {
  WriteFile(Root("prog/UseProfile"), "");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_TRUE(Profile().useProfileDirectory);
  EXPECT_EQ(Profile().profileDirectory, ConfigProfile());
  EXPECT_TRUE(fs::is_directory(ConfigProfile()));
  EXPECT_EQ(FilePath(AppFile::kLog), ConfigProfile() + "/kvelo-player.log");
  // Without XDG_CONFIG_HOME the folder is ~/.config.
  env_.Unset("XDG_CONFIG_HOME");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(Profile().profileDirectory, Root("home/.config/kvelo-player"));
}

// "/pd" (any case, last one wins) is made absolute against the working directory, stored in
// the environment for children, and gives the key from profile folder + executable name.
TEST_F(ProfileTest, ProfileSwitchSetsEnvironmentAndKey) {
  const fs::path previous = fs::current_path();
  fs::current_path(root_.path());
  ProfileInitResult result = InitProfile(Exe(), {"/pd", "ignored", "/PD", "shared/"});
  fs::current_path(previous);
  ASSERT_TRUE(result.ok());
  const std::string folder = Root("shared");
  EXPECT_TRUE(Profile().useProfileDirectory);
  EXPECT_EQ(Profile().profileDirectory, folder);
  EXPECT_TRUE(fs::is_directory(folder));
  const char* variable = std::getenv("KveloPlayerProfile");
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(fs::path(variable).lexically_normal(), fs::path(folder + "/").lexically_normal());
  EXPECT_EQ(Profile().instanceKey, Md5Hex(LowerCase(folder + "/kvelo-player")));
  EXPECT_EQ(Profile().fileBase, folder + "/kvelo-player");

  // A relative variable is made absolute too (children start in another folder), and
  // "/pd" without a value selects nothing.
  env_.Set("KveloPlayerProfile", "relative");
  fs::current_path(root_.path());
  result = InitProfile(Exe(), {});
  fs::current_path(previous);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(Profile().profileDirectory, Root("relative"));
  EXPECT_EQ(std::string(std::getenv("KveloPlayerProfile")), Root("relative"));
  ASSERT_TRUE(InitProfile(Exe(), {"/pd"}).ok());
  EXPECT_FALSE(Profile().useProfileDirectory);
}

// With the variable set, installations in different folders share the profile folder and
// get the same key only when their executable names are equal.
TEST_F(ProfileTest, EnvironmentVariableSharesProfile) {
  env_.Set("KveloPlayerProfile", Root("Shared Profile") + "/");
  ASSERT_TRUE(InitProfile(Root("a/kvelo-player"), {}).ok());
  const ProfileState first = Profile();
  ASSERT_TRUE(InitProfile(Root("b/kvelo-player"), {}).ok());
  const ProfileState second = Profile();
  ASSERT_TRUE(InitProfile(Root("b/KVELO-player"), {}).ok());
  const ProfileState upper = Profile();
  ASSERT_TRUE(InitProfile(Root("b/other-player"), {}).ok());
  const ProfileState renamed = Profile();
  EXPECT_EQ(first.profileDirectory, Root("Shared Profile"));
  EXPECT_EQ(first.instanceKey, second.instanceKey);
  EXPECT_EQ(first.fileBase, second.fileBase);
  EXPECT_EQ(first.instanceKey, upper.instanceKey);  // lower-cased before hashing
  EXPECT_NE(first.instanceKey, renamed.instanceKey);
  EXPECT_EQ(first.instanceKey, Md5Hex(LowerCase(Root("Shared Profile") + "/kvelo-player")));
  // Without it, the executable path decides.
  env_.Unset("KveloPlayerProfile");
  ASSERT_TRUE(InitProfile(Root("a/kvelo-player"), {}).ok());
  std::string keyA = Profile().instanceKey;
  ASSERT_TRUE(InitProfile(Root("b/kvelo-player"), {}).ok());
  EXPECT_NE(keyA, Profile().instanceKey);
  EXPECT_EQ(keyA.size(), 32u);
}

// A profile folder that cannot be created is reported with the message to show; a file
// standing where the folder should be (given with "/pd" or the variable) is refused with a
// clear message and never deleted.
TEST_F(ProfileTest, ProfileFolderCreation) {
  WriteFile(Root("plain"), "x");
  env_.Set("KveloPlayerProfile", Root("plain/sub"));
  ProfileInitResult result = InitProfile(Exe(), {});
  EXPECT_EQ(result.status, ProfileStatus::kCannotCreateProfileFolder);
  EXPECT_EQ(result.message, "Не удаётся создать папку профиля!\n\n<" + Root("plain/sub") + ">");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"/pd", Root("plain")}}) {
    env_.Set("KveloPlayerProfile", args.empty() ? Root("plain") : "");
    result = InitProfile(Exe(), args);
    EXPECT_EQ(result.status, ProfileStatus::kCannotCreateProfileFolder);
    EXPECT_EQ(result.message, "Не удаётся создать папку профиля!\n\n<" + Root("plain") + ">\n\n" +
                                  std::string(kNotAFolderText));
    EXPECT_EQ(ReadFile(Root("plain")), "x");
  }
  fs::create_symlink(Root("plain"), Root("link"));
  env_.Set("KveloPlayerProfile", Root("link"));
  EXPECT_FALSE(InitProfile(Exe(), {}).ok());
  EXPECT_TRUE(fs::is_symlink(Root("link")));

  // A profile folder deleted while running is made again when a file name is asked for; a
  // file put in its place is left alone.
  env_.Set("KveloPlayerProfile", Root("made"));
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  fs::remove_all(Root("made"));
  EXPECT_EQ(FilePath(AppFile::kUserSettings), Root("made/kvelo-player.User.ini"));
  EXPECT_TRUE(fs::is_directory(Root("made")));
  fs::remove_all(Root("made"));
  WriteFile(Root("made"), "in the way");
  EXPECT_EQ(FilePath(AppFile::kUserSettings), Root("made/kvelo-player.User.ini"));
  EXPECT_EQ(ReadFile(Root("made")), "in the way");
}

// The log is written only when its file existed at start; deleting it stops logging, and
// creating it again does not restart logging before the next start.
TEST_F(ProfileTest, LogOnlyWithExistingFile) {
  const std::string log = Root("prog/kvelo-player.log");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_FALSE(Profile().loggingEnabled);
  AppLog::Write("not written");
  EXPECT_FALSE(fs::exists(log));

  WriteFile(log, "");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_TRUE(Profile().loggingEnabled);
  AppLog::Write("begin formcreate");
  std::string text = ReadFile(log);
  ASSERT_EQ(text.size(), std::string("yyyy-MM-dd HH:mm:ss begin formcreate\r\n").size());
  EXPECT_EQ(text.substr(19), " begin formcreate\r\n");
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[13], ':');

  fs::remove(log);
  AppLog::Write("lost");
  EXPECT_FALSE(fs::exists(log));
  WriteFile(log, "");
  AppLog::Write("still lost");
  EXPECT_EQ(ReadFile(log), "");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  AppLog::Write("next start");
  EXPECT_NE(ReadFile(log).find("next start"), std::string::npos);
}

// File names follow the file table, with the profile name in the playlist cache and the
// guide folder.
TEST_F(ProfileTest, FileTableWithProfileName) {
  env_.Set("KveloPlayerProfile", Root("p"));
  WriteFile(Root("p/kvelo-player.User.ini"), "[Settings]\nprefix=abc\n");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(Profile().profileName, "abc");
  const std::string p = Root("p");
  EXPECT_EQ(FilePath(AppFile::kBase), p + "/kvelo-player");
  EXPECT_EQ(FilePath(AppFile::kPlaylistCache), p + "/kvelo-player_abc.m3u");
  EXPECT_EQ(FilePath(AppFile::kOldTaskFile), p + "/kvelo-player.Shed.ini");
  EXPECT_EQ(FilePath(AppFile::kUserSettings), p + "/kvelo-player.User.ini");
  EXPECT_EQ(FilePath(AppFile::kEngineSettings), p + "/kvelo-player.Vlc.ini");
  EXPECT_EQ(FilePath(AppFile::kProviderLists), p + "/kvelo-player.ProvList.ini");
  EXPECT_EQ(FilePath(AppFile::kLog), p + "/kvelo-player.log");
  EXPECT_EQ(FilePath(AppFile::kProviderPreset), Root("prog/Provider.ini"));
  EXPECT_EQ(FilePath(AppFile::kGuideFolder), p + "/TVGuide/abc");
  EXPECT_EQ(FilePath(AppFile::kGuideIndex), p + "/TVGuide/abc/.index");
  EXPECT_EQ(FilePath(AppFile::kTranslation), Root("prog/kvelo-player.lng"));
  EXPECT_EQ(FileFolder(AppFile::kUserSettings), p + "/");
  // A provider preset beside FileBase wins over the program folder's.
  WriteFile(p + "/Provider.ini", "");
  EXPECT_EQ(FilePath(AppFile::kProviderPreset), p + "/Provider.ini");

  // "-" means no profile name.
  WriteFile(Root("p/kvelo-player.User.ini"), "[Settings]\nprefix=-\n");
  IniForgetCache();
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(Profile().profileName, "");
  EXPECT_EQ(FilePath(AppFile::kPlaylistCache), p + "/kvelo-player.m3u");
  EXPECT_EQ(FilePath(AppFile::kGuideFolder), p + "/TVGuide");
  // Extensions are replaced only in the file name, never in a folder name.
  EXPECT_EQ(ReplaceExtension("/a.b/kvelo-player", ".log"), "/a.b/kvelo-player.log");
  EXPECT_EQ(ReplaceExtension("/a/player.bin", ".log"), "/a/player.log");
}

// A profile name taken from a provider list cannot lead file names out of the profile.
TEST_F(ProfileTest, ProfileNameStaysInsideProfile) {
  env_.Set("KveloPlayerProfile", Root("p"));
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(FilePathForProfileName(AppFile::kGuideFolder, "../../x"), Root("p/TVGuide/.._.._x"));
  EXPECT_EQ(FilePathForProfileName(AppFile::kGuideFolder, ".."), Root("p/TVGuide/__"));
  EXPECT_EQ(FilePathForProfileName(AppFile::kPlaylistCache, "a/b"), Root("p/kvelo-player_a_b.m3u"));
}

// The temporary folder is made private in the system temporary folder, and falls back to a
// folder beside the settings when the usual one cannot be used.
TEST_F(ProfileTest, TempFolder) {
  env_.Set("KveloPlayerProfile", Root("p"));
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  std::string key4 = UpperCase(Profile().instanceKey.substr(0, 4));
  const std::string candidate = Root("tmp/kvel") + key4 + ".tmp";
  TempFolderResult temp = TempFolder(true, ".tmp");
  EXPECT_TRUE(temp.created);
  EXPECT_EQ(temp.path, candidate + "/");
  EXPECT_TRUE(temp.error.empty());
  struct stat info;
  ASSERT_EQ(::stat(candidate.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A plain file in the way is left alone: the folder beside the settings is used.
  fs::remove_all(candidate);
  WriteFile(candidate, "x");
  EXPECT_EQ(TempFolder(false, ".tmp").path, Root("p/kvelo-player.User.tmp/"));
  EXPECT_EQ(ReadFile(candidate), "x");
  fs::remove_all(Root("p/kvelo-player.User.tmp"));
  fs::remove(candidate);

  // A link planted in the shared folder is not used: the folder beside the settings is.
  fs::remove_all(candidate);
  fs::create_directories(Root("elsewhere"));
  fs::create_directory_symlink(Root("elsewhere"), candidate);
  temp = TempFolder(true, ".tmp");
  EXPECT_TRUE(temp.created);
  EXPECT_EQ(temp.path, Root("p/kvelo-player.User.tmp/"));
  EXPECT_TRUE(fs::is_directory(Root("p/kvelo-player.User.tmp")));

  // Both blocked: an error to show when asked for, otherwise just the path.
  fs::remove_all(Root("p/kvelo-player.User.tmp"));
  fs::create_directory_symlink(Root("elsewhere"), Root("p/kvelo-player.User.tmp"));
  temp = TempFolder(true, ".tmp");
  EXPECT_FALSE(temp.created);
  EXPECT_EQ(temp.error, "Не удаётся создать папку для временных файлов!\n\n<" + candidate + ">");
  temp = TempFolder(false, ".tmp");
  EXPECT_FALSE(temp.created);
  EXPECT_TRUE(temp.error.empty());
  EXPECT_EQ(temp.path, Root("p/kvelo-player.User.tmp/"));
}

// The title joins the two provider values, trims it and collapses runs of blanks; it is
// built once.
TEST_F(ProfileTest, AppTitle) {
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(AppTitle(), "Kvelo Player");
  WriteFile(Root("prog/Provider.ini"),
            "[Settings]\napptitle1=  My   TV \napptitle2=\"  Plus   One \"\n");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(AppTitle(), "My TV Plus One");
  WriteFile(Root("prog/Provider.ini"), "[Settings]\napptitle1=Changed\n");
  EXPECT_EQ(AppTitle(), "My TV Plus One");
}

// Removing a profile deletes its cache file, guide folders, per-channel section, prefixed
// keys and its own sections, and nothing of other profiles.
TEST_F(ProfileTest, RemoveProfileData) {
  env_.Set("KveloPlayerProfile", Root("p"));
  const std::string p = Root("p");
  WriteFile(p + "/kvelo-player.User.ini",
            "[Settings]\n"
            "prefix=-\n"
            "abc_url-m3u=http://a/list.m3u\n"
            "abcd_url-m3u=keep\n"
            "volume=5\n"
            "[Settings_MRLs]\n"
            "k1=|shared|\n"
            "[Settings_MRLs_abc]\n"
            "k2=|gone|\n"
            "[Tasks_x_abc]\n"
            "t=gone\n"
            "[Settings_MRLs_xabc]\n"
            "k3=|keep|\n");
  WriteFile(p + "/kvelo-player_abc.m3u", "#EXTM3U\n");
  WriteFile(p + "/kvelo-player_xabc.m3u", "#EXTM3U\n");
  WriteFile(p + "/TVGuide/abc/1.jtv", "x");
  WriteFile(p + "/TVGuide/abc/.index", "x");
  WriteFile(p + "/TVGuide/abc.tmp", "x");
  WriteFile(p + "/TVGuide/xabc/1.jtv", "x");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  ASSERT_TRUE(RemoveProfileData("abc"));
  EXPECT_EQ(ReadFile(p + "/kvelo-player.User.ini"),
            "[Settings]\n"
            "prefix=-\n"
            "abcd_url-m3u=keep\n"
            "volume=5\n"
            "[Settings_MRLs]\n"
            "k1=|shared|\n"
            "[Settings_MRLs_xabc]\n"
            "k3=|keep|\n");
  EXPECT_FALSE(fs::exists(p + "/kvelo-player_abc.m3u"));
  EXPECT_FALSE(fs::exists(p + "/TVGuide/abc"));
  EXPECT_FALSE(fs::exists(p + "/TVGuide/abc.tmp"));
  EXPECT_TRUE(fs::exists(p + "/kvelo-player_xabc.m3u"));
  EXPECT_TRUE(fs::exists(p + "/TVGuide/xabc/1.jtv"));
  // An empty name removes nothing.
  EXPECT_TRUE(RemoveProfileData(""));
  EXPECT_TRUE(fs::exists(p + "/TVGuide/xabc/1.jtv"));
}

// Keys of a profile whose name the settings file stores escaped ("=", "|", a leading "[",
// ";" or "#") are removed too, and the keys of a plain profile beside it stay.
TEST_F(ProfileTest, RemoveProfileDataMatchesEscapedKeys) {
  env_.Set("KveloPlayerProfile", Root("p"));
  const std::string file = Root("p") + "/kvelo-player.User.ini";
  for (const std::string name : {"a=b", "x|y", "[br", ";semi", "#hash", "plain"}) {
    SCOPED_TRACE(name);
    WriteFile(file, "[Settings]\nvolume=5\n");
    ASSERT_TRUE(InitProfile(Exe(), {}).ok());
    ASSERT_TRUE(IniWriteText(file, "Settings", name + "_url-m3u", "http://a/list.m3u"));
    ASSERT_TRUE(IniWriteText(file, "Settings", name + "_url-tvg", "http://a/guide.xml"));
    ASSERT_TRUE(IniWriteText(file, "Settings", "other_url-m3u", "keep"));
    ASSERT_TRUE(IniKeyExists(file, "Settings", name + "_url-m3u"));
    ASSERT_TRUE(RemoveProfileData(name));
    EXPECT_FALSE(IniKeyExists(file, "Settings", name + "_url-m3u")) << ReadFile(file);
    EXPECT_FALSE(IniKeyExists(file, "Settings", name + "_url-tvg")) << ReadFile(file);
    EXPECT_EQ(IniReadText(file, "Settings", "other_url-m3u", ""), "keep");
    EXPECT_EQ(IniReadText(file, "Settings", "volume", ""), "5");
  }
}

// The default per-user profile keeps its settings in the configuration folder and its caches
// (playlist cache, guide store, logo cache) in the cache folder, creating each on demand;
// "/pd" and a portable installation keep both in their one folder.
TEST_F(ProfileTest, CachesLiveInTheCacheFolder) {
  env_.Unset("XDG_CACHE_HOME");
  WriteFile(Root("prog/UseProfile"), "");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  const std::string cache = Root("home/.cache/kvelo-player");
  EXPECT_EQ(Profile().cacheDirectory, cache);
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_EQ(FilePath(AppFile::kPlaylistCache), cache + "/kvelo-player.m3u");
  EXPECT_TRUE(fs::is_directory(cache));
  EXPECT_EQ(FilePath(AppFile::kGuideFolder), cache + "/TVGuide");
  EXPECT_EQ(FilePath(AppFile::kGuideIndex), cache + "/TVGuide/.index");
  EXPECT_EQ(FilePath(AppFile::kLogoCache), cache + "/Logos cache");
  EXPECT_EQ(FilePath(AppFile::kUserSettings), ConfigProfile() + "/kvelo-player.User.ini");
  EXPECT_EQ(FilePath(AppFile::kLog), ConfigProfile() + "/kvelo-player.log");
  EXPECT_EQ(FilePathForProfileName(AppFile::kPlaylistCache, "abc"),
            cache + "/kvelo-player_abc.m3u");
  env_.Set("XDG_CACHE_HOME", Root("cache"));
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(FilePath(AppFile::kGuideFolder), CacheFolder() + "/TVGuide");

  // One folder for everything with "/pd", and beside a portable executable.
  ASSERT_TRUE(InitProfile(Exe(), {"/pd", Root("p")}).ok());
  EXPECT_EQ(FilePath(AppFile::kPlaylistCache), Root("p/kvelo-player.m3u"));
  EXPECT_EQ(FilePath(AppFile::kLogoCache), Root("p/Logos cache"));
  env_.Unset("KveloPlayerProfile");
  fs::remove(Root("prog/UseProfile"));
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(FilePath(AppFile::kPlaylistCache), Root("prog/kvelo-player.m3u"));
  EXPECT_EQ(FilePath(AppFile::kGuideFolder), Root("prog/TVGuide"));
  EXPECT_EQ(FilePath(AppFile::kLogoCache), Root("prog/Logos cache"));
}

// A profile of the earlier layout ("~/.config/Kvelo Player") is moved to the new folder once,
// with a log line: its settings and channel settings read back from there, its caches go to
// the cache folder, and a second start changes nothing.
TEST_F(ProfileTest, EarlierLayoutProfileIsMovedOnce) {
  WriteFile(Root("prog/UseProfile"), "");
  const std::string old = LegacyProfile();
  WriteFile(old + "/kvelo-player.User.ini",
            "[Settings]\r\nvolume=7\r\nurl-m3u=/lists/my.m3u\r\n"
            "[Settings_MRLs]\r\n0123456789abcdef0123456789abcdef=|1|2|\r\n");
  WriteFile(old + "/kvelo-player.log", "");
  WriteFile(old + "/kvelo-player.m3u", "#EXTM3U\n");
  WriteFile(old + "/kvelo-player_abc.m3u", "#EXTM3U\n");
  WriteFile(old + "/TVGuide/1.jtv", "guide");
  WriteFile(old + "/Logos cache/a.png", "png");
  WriteFile(old + "/other.txt", "mine");
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_FALSE(fs::exists(old));
  EXPECT_EQ(Profile().profileDirectory, ConfigProfile());
  SettingsStore store;
  EXPECT_EQ(store.UserFile(), ConfigProfile() + "/kvelo-player.User.ini");
  EXPECT_EQ(store.Read("volume"), "7");
  EXPECT_EQ(store.Read("url-m3u"), "/lists/my.m3u");
  ChannelSettingsStore channels;
  channels.Load();
  EXPECT_EQ(channels.Read("0123456789abcdef0123456789abcdef", ""), "|1|2|");
  EXPECT_EQ(ReadFile(ConfigProfile() + "/other.txt"), "mine");
  EXPECT_EQ(ReadFile(CacheFolder() + "/kvelo-player.m3u"), "#EXTM3U\n");
  EXPECT_TRUE(fs::exists(CacheFolder() + "/kvelo-player_abc.m3u"));
  EXPECT_EQ(ReadFile(CacheFolder() + "/TVGuide/1.jtv"), "guide");
  EXPECT_EQ(ReadFile(CacheFolder() + "/Logos cache/a.png"), "png");
  EXPECT_FALSE(fs::exists(ConfigProfile() + "/TVGuide"));
  const std::string log = ReadFile(ConfigProfile() + "/kvelo-player.log");
  EXPECT_NE(log.find("profile folder moved from " + old + " to " + ConfigProfile()),
            std::string::npos)
      << log;

  // Once moved, a folder of the earlier name that shows up again is left alone, and so is a
  // profile already in use at the new place.
  WriteFile(old + "/kvelo-player.User.ini", "[Settings]\r\nvolume=1\r\n");
  IniForgetCache();
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_EQ(SettingsStore().Read("volume"), "7");
  EXPECT_EQ(ReadFile(old + "/kvelo-player.User.ini"), "[Settings]\r\nvolume=1\r\n");

  // "/pd" and a portable installation never move it.
  fs::remove_all(ConfigProfile());
  ASSERT_TRUE(InitProfile(Exe(), {"/pd", Root("p")}).ok());
  EXPECT_TRUE(fs::exists(old + "/kvelo-player.User.ini"));
  env_.Unset("KveloPlayerProfile");
  fs::remove(Root("prog/UseProfile"));
  ASSERT_TRUE(InitProfile(Exe(), {}).ok());
  EXPECT_TRUE(fs::exists(old + "/kvelo-player.User.ini"));
  EXPECT_FALSE(fs::exists(ConfigProfile()));
}

// An installed executable ("<prefix>/bin" beside "<prefix>/share/kvelo-player") uses the
// per-user folders even when its own folder is writable, and reads its shipped files (the
// provider preset, the translation) from the data folder.
TEST_F(ProfileTest, InstalledExecutableUsesUserFolders) {
  fs::create_directories(Root("prefix/bin"));
  fs::create_directories(Root("prefix/share/kvelo-player"));
  const std::string exe = Root("prefix/bin/kvelo-player");
  ASSERT_TRUE(InitProfile(exe, {}).ok());
  EXPECT_TRUE(Profile().installed);
  EXPECT_TRUE(Profile().useProfileDirectory);
  EXPECT_EQ(Profile().dataFolder, Root("prefix/share/kvelo-player/"));
  EXPECT_EQ(FilePath(AppFile::kUserSettings), ConfigProfile() + "/kvelo-player.User.ini");
  EXPECT_EQ(FilePath(AppFile::kPlaylistCache), CacheFolder() + "/kvelo-player.m3u");
  EXPECT_EQ(FilePath(AppFile::kProviderPreset), Root("prefix/share/kvelo-player/Provider.ini"));
  EXPECT_EQ(FilePath(AppFile::kTranslation), Root("prefix/share/kvelo-player/kvelo-player.lng"));
  EXPECT_TRUE(fs::is_empty(Root("prefix/bin")));
  // The same executable without the data folder is a portable copy.
  fs::remove_all(Root("prefix/share"));
  ASSERT_TRUE(InitProfile(exe, {}).ok());
  EXPECT_FALSE(Profile().installed);
  EXPECT_FALSE(Profile().useProfileDirectory);
  EXPECT_EQ(FilePath(AppFile::kTranslation), Root("prefix/bin/kvelo-player.lng"));
}

}  // namespace
}  // namespace kvelo
