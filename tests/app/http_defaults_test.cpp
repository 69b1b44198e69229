#include "app/http_defaults.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "util/http_client.h"
#include "util/ini_file.h"

namespace kvelo {
namespace {

// Host lists may be written with ";", "," or blanks between the names.
TEST(HttpDefaultsTest, HostListSeparators) {
  EXPECT_EQ(ParseHostList(" a.example; b.example,c  ;;d\t"),
            (std::vector<std::string>{"a.example", "b.example", "c", "d"}));
  EXPECT_TRUE(ParseHostList("").empty());
  EXPECT_TRUE(ParseHostList(" ; , ").empty());
}

// The early initialisation builds the agent and takes the relaxed hosts from the setting: the
// user's value over the provider's, none when neither is set.
TEST(HttpDefaultsTest, RelaxedHostsComeFromTheSetting) {
  test::ScratchDir dir("http-defaults");
  const std::string user = (dir / "kvelo-player.User.ini").string();
  const std::string provider = (dir / "Provider.ini").string();
  SettingsStore store(user, provider, "abc");

  InitHttpDefaults(store);
  EXPECT_EQ(HttpClientSettings::RelaxedCertHosts(), "\r");
  EXPECT_GT(HttpClientSettings::LibraryVersion(), 0);
  EXPECT_TRUE(HttpClientSettings::Agent().starts_with("Mozilla/5.0 (X11; Linux "));

  ASSERT_TRUE(IniWriteText(provider, "Settings", "relaxed-cert-hosts", "tv.provider.example"));
  InitHttpDefaults(store);
  EXPECT_EQ(HttpClientSettings::RelaxedCertHosts(), "\rtv.provider.example\r");

  ASSERT_EQ(store.Write("relaxed-cert-hosts", "Self.Signed.example; 10.0.0.7"),
            SettingWriteStatus::kOk);
  InitHttpDefaults(store);
  EXPECT_EQ(HttpClientSettings::RelaxedCertHosts(), "\rself.signed.example\r10.0.0.7\r");
  EXPECT_TRUE(HttpClientSettings::IsRelaxedCertHost("self.signed.example"));
  EXPECT_FALSE(HttpClientSettings::IsRelaxedCertHost("tv.provider.example"));

  SetRelaxedCertHosts({});
  IniForgetCache();
}

// The byte cap of downloads to a file comes from "download-max-mb" in MiB: 2048 without the
// setting, the user's value over the provider's, values below 1 raised to 1.
TEST(HttpDefaultsTest, DownloadCapComesFromTheSetting) {
  test::ScratchDir dir("http-defaults-cap");
  const std::string user = (dir / "kvelo-player.User.ini").string();
  const std::string provider = (dir / "Provider.ini").string();
  SettingsStore store(user, provider, "abc");
  InitHttpDefaults(store);
  EXPECT_EQ(HttpClientSettings::DownloadByteCap(), int64_t{2048} << 20);
  ASSERT_TRUE(IniWriteText(provider, "Settings", "download-max-mb", "300"));
  InitHttpDefaults(store);
  EXPECT_EQ(HttpClientSettings::DownloadByteCap(), int64_t{300} << 20);
  ASSERT_EQ(store.Write("download-max-mb", "5000"), SettingWriteStatus::kOk);
  InitHttpDefaults(store);
  EXPECT_EQ(HttpClientSettings::DownloadByteCap(), int64_t{5000} << 20);
  ASSERT_EQ(store.Write("download-max-mb", "0"), SettingWriteStatus::kOk);
  InitHttpDefaults(store);
  EXPECT_EQ(HttpClientSettings::DownloadByteCap(), int64_t{1} << 20);

  HttpClientSettings::SetDownloadByteCap(int64_t{2048} << 20);
  IniForgetCache();
}

}  // namespace
}  // namespace kvelo
