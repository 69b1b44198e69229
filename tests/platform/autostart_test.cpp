#include "platform/autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_support.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at a scratch folder for one test.
class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  fs::path File(const std::string& name) { return scratch_ / "autostart" / name; }
  test::ScratchDir scratch_{"autostart"};
};

// Switching on writes an entry that starts the agent; the option then reads as on, and
// switching off deletes the entry (twice is fine).
TEST_F(AutostartTest, OnAndOff) {
  const fs::path exe = "/opt/kvelo/kvelo-player";
  EXPECT_EQ(AutostartFile(exe), File("kvelo-player.desktop"));
  EXPECT_FALSE(AutostartEnabled(exe));

  std::string error;
  ASSERT_TRUE(SetAutostart(exe, true, &error)) << error;
  std::string text = test::ReadFile(File("kvelo-player.desktop"));
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/kvelo/kvelo-player\" /agent\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_TRUE(AutostartEnabled(exe));
  // No temporary files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(File("").parent_path()), {}), 1);

  ASSERT_TRUE(SetAutostart(exe, false, &error)) << error;
  EXPECT_FALSE(fs::exists(File("kvelo-player.desktop")));
  EXPECT_FALSE(AutostartEnabled(exe));
  EXPECT_TRUE(SetAutostart(exe, false, &error)) << error;
}

// The option is on only when the Exec line names this executable (compared
// case-insensitively) with " /agent".
TEST_F(AutostartTest, ComparesTheExecLine) {
  const fs::path exe = "/opt/kvelo/kvelo-player";
  struct Case {
    std::string exec;
    bool on;
  };
  const Case cases[] = {
      {"\"/opt/kvelo/kvelo-player\" /agent", true},
      {"\"/OPT/Kvelo/KVELO-PLAYER\" /AGENT", true},
      {"\"/other/kvelo-player\" /agent", false},
      {"/opt/kvelo/kvelo-player /agent", false},
      {"\"/opt/kvelo/kvelo-player\"", false},
      {"\"/opt/kvelo/kvelo-player\" /agent /tray", false},
  };
  for (const auto& c : cases) {
    test::WriteFile(File("kvelo-player.desktop"),
                    "[Desktop Entry]\r\nType=Application\r\nExec=" + c.exec + "\r\n");
    EXPECT_EQ(AutostartEnabled(exe), c.on) << c.exec;
  }
  // An Exec key of another group does not count.
  test::WriteFile(File("kvelo-player.desktop"),
                  "[Desktop Entry]\nType=Application\n[Desktop Action x]\n"
                  "Exec=\"/opt/kvelo/kvelo-player\" /agent\n");
  EXPECT_FALSE(AutostartEnabled(exe));
}

// Blanks and characters that desktop entries reserve in a path are quoted and escaped, and
// such an entry still reads back as on.
TEST_F(AutostartTest, QuotesAndEscapesThePath) {
  const fs::path exe = "/home/user/My Apps/$x/kvelo 100%/kvelo-player";
  EXPECT_EQ(AutostartExec(exe), "\"/home/user/My Apps/\\\\$x/kvelo 100%%/kvelo-player\" /agent");
  ASSERT_TRUE(SetAutostart(exe, true));
  EXPECT_TRUE(AutostartEnabled(exe));
  EXPECT_FALSE(AutostartEnabled("/home/user/My Apps/x/kvelo 100%/kvelo-player"));
}

// Without XDG_CONFIG_HOME the entry goes below ~/.config.
TEST_F(AutostartTest, FallsBackToHomeConfig) {
  unsetenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  ASSERT_TRUE(home);
  EXPECT_EQ(AutostartFile("/usr/bin/kvelo-player"),
            fs::path(home) / ".config" / "autostart" / "kvelo-player.desktop");
}

}  // namespace
}  // namespace kvelo
