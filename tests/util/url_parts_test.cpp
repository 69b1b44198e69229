// Splitting addresses into scheme, user information, host, port and path.
#include "util/url_parts.h"

#include <gtest/gtest.h>

namespace kvelo {
namespace {

// Every piece lands where the client connects with it, with the scheme's default port and
// "/" when the address has no path.
TEST(UrlPartsTest, SplitsAddresses) {
  struct Case {
    std::string url, scheme, user, password, host;
    int port;
    std::string path;
  };
  const Case cases[] = {
      {"http://user:pw@h:8080", "http", "user", "pw", "h", 8080, "/"},
      {"https://example.com", "https", "", "", "example.com", 443, "/"},
      {"ftp://files.example.com/pub/a.zip", "ftp", "", "", "files.example.com", 21, "/pub/a.zip"},
      {"rtsp://cam/stream", "rtsp", "", "", "cam", 80, "/stream"},
      {"HTTPS://Host/x?y=1", "HTTPS", "", "", "Host", 443, "/x?y=1"},
      {"http://host?list=1", "http", "", "", "host", 80, "/?list=1"},
      {"http://a@b:c@host/p@q", "http", "a@b", "c", "host", 80, "/p@q"},
      {"http://user@host:81/", "http", "user", "", "host", 81, "/"},
      {"http://[::1]:8080/x", "http", "", "", "::1", 8080, "/x"},
      {"http://host:/x", "http", "", "", "host", 80, "/x"},
  };
  for (const Case& c : cases) {
    std::optional<UrlParts> parts = SplitUrl(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->scheme, c.scheme) << c.url;
    EXPECT_EQ(parts->user, c.user) << c.url;
    EXPECT_EQ(parts->password, c.password) << c.url;
    EXPECT_EQ(parts->host, c.host) << c.url;
    EXPECT_EQ(parts->port, c.port) << c.url;
    EXPECT_EQ(parts->path, c.path) << c.url;
  }
}

// Addresses without a scheme separator, without a host or with a port that is not a port
// are refused.
TEST(UrlPartsTest, RefusesBrokenAddresses) {
  for (const char* url : {"", "example.com/x", "http://", "http:///path", "http://user@/",
                          "http://h:http/", "http://h:70000/", "http://h:0/", "http://[::1/"})
    EXPECT_FALSE(SplitUrl(url)) << url;
}

// The address sent never holds the user information and writes only non-default ports.
TEST(UrlPartsTest, JoinsWithoutUserInformation) {
  EXPECT_EQ(JoinUrlWithoutUser(*SplitUrl("http://u:p@h:8080")), "http://h:8080/");
  EXPECT_EQ(JoinUrlWithoutUser(*SplitUrl("https://u@h:443/a?b")), "https://h/a?b");
  EXPECT_EQ(JoinUrlWithoutUser(*SplitUrl("http://[::1]:81/")), "http://[::1]:81/");
  EXPECT_EQ(DefaultPortForScheme("FTP"), 21);
  EXPECT_EQ(DefaultPortForScheme("https"), 443);
  EXPECT_EQ(DefaultPortForScheme("gopher"), 80);
}

}  // namespace
}  // namespace kvelo
