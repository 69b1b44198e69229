#include "guide/guide_settings.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kvelo {
namespace {

// The guide settings come from the table: defaults, the profile-name prefix of the address
// keys, and the provider preset as the default of the sensitivity.
TEST(GuideSettings, ReadFromTheTable) {
  test::ScratchDir dir("guide-settings");
  const std::string user = (dir / "user.ini").string(), provider = (dir / "provider.ini").string();
  SettingsStore empty(user, "", "");
  GuideSettings s = ReadGuideSettings(empty);
  EXPECT_EQ(s.addressList, "");
  EXPECT_EQ(s.sensLimitPercent, 10);
  EXPECT_EQ(s.commonShiftHours, 0);
  test::WriteFile(dir / "user.ini",
                  "[Settings]\r\nprov_url-tvg=http://g/x.xml.gz\r\nprov_url-tvg-hash=abc\r\n"
                  "url-tvg=http://other\r\ncmn-tvgshift=-2\r\nurl-tvrec=%mrl%?t=%utcstart%\r\n");
  test::WriteFile(dir / "provider.ini", "[Settings]\r\ntvg-senslimit=25\r\n");
  SettingsStore store(user, provider, "prov");
  s = ReadGuideSettings(store);
  EXPECT_EQ(s.addressList, "http://g/x.xml.gz");
  EXPECT_EQ(s.storedHash, "abc");
  EXPECT_EQ(s.commonShiftHours, -2);
  EXPECT_EQ(s.sensLimitPercent, 25);
  EXPECT_EQ(s.archiveTemplate, "%mrl%?t=%utcstart%");
  const GuideUpdateConfig config = MakeGuideUpdateConfig(s, "http://default/new3/a.zip");
  EXPECT_EQ(config.addressList, s.addressList);
  EXPECT_EQ(config.storedHash, "abc");
  EXPECT_EQ(config.defaultAddress, "http://default/new3/a.zip");
}

// The import limits come from the table: far above real guides by default, the user's values
// otherwise, never below 1.
TEST(GuideSettings, ImportLimits) {
  test::ScratchDir dir("guide-settings");
  const std::string user = (dir / "user.ini").string();
  SettingsStore empty(user, "", "");
  GuideSettings s = ReadGuideSettings(empty);
  EXPECT_EQ(s.limits.maxChannels, 100000);
  EXPECT_EQ(s.limits.maxNames, 500000);
  EXPECT_EQ(DefaultGuideImportLimits().maxChannels, 100000);
  EXPECT_EQ(DefaultGuideImportLimits().maxNames, 500000);
  test::WriteFile(dir / "user.ini", "[Settings]\r\ntvg-maxchannels=20\r\ntvg-maxnames=0\r\n");
  SettingsStore store(user, "", "");
  s = ReadGuideSettings(store);
  EXPECT_EQ(s.limits.maxChannels, 20);
  EXPECT_EQ(s.limits.maxNames, 1);
}

}  // namespace
}  // namespace kvelo
