// kvelo-tool config through the real executable.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_keys.h"
#include "support/scoped_env.h"
#include "support/test_support.h"
#include "util/case_map.h"
#include "util/ini_file.h"
#include "util/md5.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ProcessResult;
using test::ReadFile;
using test::RunProcess;
using test::WriteFile;

// The child inherits this process's environment (an extra entry given to RunProcess does not
// override an inherited one), so the fixture sets the variables here.
class ConfigCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", (dir_ / "config").string());
    env_.Unset("KveloPlayerProfile");
  }

  // Runs kvelo-tool config with the profile folder of this test given by /pd.
  ProcessResult Config(std::vector<std::string> args) const {
    std::vector<std::string> argv = {test::ToolPath().string(), "config", "/pd", Profile()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
  }
  std::string Profile() const { return (dir_ / "profile").string(); }
  std::string UserFile() const { return Profile() + "/kvelo-player.User.ini"; }

  test::ScratchDir dir_{"config-command"};
  test::ScopedEnv env_;
};

std::map<std::string, std::string> PathLines(const std::string& out) {
  std::map<std::string, std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return lines;
}

// "path" prints the folders, files, key and profile name the player would use with /pd, and
// the same with the environment variable.
TEST_F(ConfigCommandTest, PathShowsTheProfile) {
  WriteFile(UserFile(), "[Settings]\nprefix=abc\n");
  ProcessResult result = Config({"path"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto lines = PathLines(result.out);
  EXPECT_EQ(lines["Profile folder"], Profile());
  EXPECT_EQ(lines["FileBase"], Profile() + "/kvelo-player");
  EXPECT_EQ(lines["User settings"], UserFile());
  EXPECT_EQ(lines["InstanceKey"], Md5Hex(LowerCase(Profile() + "/kvelo-player")));
  EXPECT_EQ(lines["ProfileName"], "abc");

  ProcessResult viaEnv = RunProcess({test::ToolPath().string(), "config", "path"},
                                    {"KveloPlayerProfile=" + Profile()});
  ASSERT_EQ(viaEnv.exitCode, 0) << viaEnv.err;
  EXPECT_EQ(viaEnv.out, result.out);
}

// Without /pd or the variable, a player whose folder is not writable would use the profile
// folder below XDG_CONFIG_HOME; with the marker file the tool reports exactly that folder.
TEST_F(ConfigCommandTest, PathWithoutSwitchFollowsPlayerFolderRules) {
  // The build folder is writable, so the player beside the tool is portable unless a marker
  // says otherwise; the tool reports the program folder then.
  ProcessResult result = RunProcess({test::ToolPath().string(), "config", "path"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  auto lines = PathLines(result.out);
  std::string programFolder = test::ToolPath().parent_path().string();
  if (fs::exists(programFolder + "/UseProfile")) {
    EXPECT_EQ(lines["Profile folder"], (dir_ / "config/kvelo-player").string());
  } else {
    EXPECT_EQ(lines["Profile folder"], programFolder);
    EXPECT_EQ(lines["InstanceKey"], Md5Hex(LowerCase(programFolder + "/kvelo-player")));
  }
}

// "set" and "get" go through the table's prefix rules: with the profile name abc, url-m3u is
// stored as abc_url-m3u while volume stays shared.
TEST_F(ConfigCommandTest, SetAndGetFollowPrefixRules) {
  WriteFile(UserFile(), "[Settings]\nprefix=abc\n");
  ASSERT_EQ(Config({"set", "url-m3u", "http://host/list.m3u"}).exitCode, 0);
  ASSERT_EQ(Config({"set", "volume", "42"}).exitCode, 0);
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "abc_url-m3u", "missing"), "http://host/list.m3u");
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "url-m3u", "missing"), "missing");
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "volume", "missing"), "42");
  EXPECT_EQ(Config({"get", "url-m3u"}).out, "http://host/list.m3u\n");
  EXPECT_EQ(Config({"get", "volume"}).out, "42\n");
  // The computed default follows the prefixed address.
  EXPECT_EQ(Config({"get", "m3uautoload"}).out, "1\n");
  // Defaults and limits.
  EXPECT_EQ(Config({"get", "rcserv-port"}).out, "1331\n");
  ASSERT_EQ(Config({"set", "panel-height", "10"}).exitCode, 0);
  EXPECT_EQ(Config({"get", "panel-height"}).out, "93\n");
  // A provider value is the default of a P→U key.
  WriteFile(Profile() + "/Provider.ini", "[Settings]\ncache=3000\n");
  EXPECT_EQ(Config({"get", "cache"}).out, "3000\n");
}

// Unknown keys, provider-only keys, bad numbers and wrong arguments are refused with a
// message and a non-zero status, and change nothing.
TEST_F(ConfigCommandTest, RefusesBadRequests) {
  struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"get", "no-such-key"}, 64, "unknown settings key 'no-such-key'"},
      {{"set", "no-such-key", "1"}, 64, "unknown settings key"},
      {{"set", "apptitle1", "X"}, 1, "provider preset file only"},
      {{"set", "volume", "loud"}, 64, "takes a whole number"},
      {{"get"}, 64, "wrong number of arguments"},
      {{"frobnicate"}, 64, "unknown sub-command"},
      {{}, 64, "missing sub-command"},
  };
  for (const auto& c : cases) {
    ProcessResult result = Config(c.args);
    EXPECT_EQ(result.exitCode, c.status) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(UserFile()));
}

// "list" prints every key of the table with its value, default and source.
TEST_F(ConfigCommandTest, ListShowsEveryKey) {
  ASSERT_EQ(Config({"set", "zoom", "3"}).exitCode, 0);
  ProcessResult result = Config({"list"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream in(result.out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream columns(line);
    std::string field;
    while (std::getline(columns, field, '\t')) fields.push_back(field);
    ASSERT_EQ(fields.size(), 4u) << line;
    rows[fields[0]] = fields;
  }
  EXPECT_EQ(rows.size(), SettingsKeys().size());
  for (const SettingKey& row : SettingsKeys()) EXPECT_TRUE(rows.count(std::string(row.key)));
  EXPECT_EQ(rows["zoom"][1], "3");
  EXPECT_EQ(rows["zoom"][2], "0");
  EXPECT_EQ(rows["volume"][1], "10");
  EXPECT_EQ(rows["panel-border"][3], "P→U");
  EXPECT_EQ(rows["apptitle1"][1], "Kvelo Player");
}

// --help describes every sub-command.
TEST_F(ConfigCommandTest, HelpDescribesEverything) {
  ProcessResult result = RunProcess({test::ToolPath().string(), "config", "--help"});
  ASSERT_EQ(result.exitCode, 0);
  for (const char* word : {"path", "get KEY", "set KEY VALUE", "list", "/pd FOLDER",
                           "KveloPlayerProfile", "abc_url-m3u", "Exit status"})
    EXPECT_NE(result.out.find(word), std::string::npos) << word;
}

// Two processes that each run many "config set" in parallel lose no key.
TEST_F(ConfigCommandTest, ParallelSetsLoseNoKey) {
  // Integer keys of the user file, split between two writers.
  std::vector<std::string> keys;
  for (const SettingKey& row : SettingsKeys())
    if (row.type == SettingType::kInt && row.source == SettingSource::kUser && !row.prefixed &&
        row.minimum == kNoLimit && row.maximum == kNoLimit)
      keys.push_back(std::string(row.key));
  ASSERT_GE(keys.size(), 12u);
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int writer = 0; writer < 2; ++writer) {
    writers.emplace_back([&, writer] {
      // Each writer keeps four tool processes running at once.
      std::vector<std::thread> batch;
      for (size_t i = writer; i < keys.size(); i += 2) {
        batch.emplace_back([&, i] {
          if (Config({"set", keys[i], std::to_string(1000 + i)}).exitCode != 0) ++failures;
        });
        if (batch.size() == 4) {
          for (std::thread& t : batch) t.join();
          batch.clear();
        }
      }
      for (std::thread& t : batch) t.join();
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(IniReadText(UserFile(), "Settings", keys[i], "lost"), std::to_string(1000 + i))
        << keys[i];
}

}  // namespace
}  // namespace kvelo
