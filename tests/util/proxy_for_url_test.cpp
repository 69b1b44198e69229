// The proxy for an address from the proxy environment variables and their bypass rules.
#include <gtest/gtest.h>

#include <cstdlib>

#include "util/http_client.h"

namespace kvelo {
namespace {

class ProxyForUrlTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
      unsetenv(name);
  }
};

// Loopback hosts are never proxied, bypass entries cover their hosts, other hosts get the
// scheme's proxy.
TEST_F(ProxyForUrlTest, BypassRules) {
  setenv("http_proxy", "proxy.lan:3128", 1);
  setenv("no_proxy", ".corp.example, tv.example.org;<local>, 10.0.0.0/8, *.cdn.test", 1);
  struct Case {
    const char* url;
    const char* proxy;
  };
  const Case cases[] = {
      {"http://example.com/list.m3u", "proxy.lan:3128"},
      {"http://localhost:8080/x", ""},
      {"http://127.0.0.1/x", ""},
      {"http://LOCALHOST/x", ""},
      {"http://intranet/x", ""},            // <local>: no dot
      {"http://a.corp.example/x", ""},      // leading dot: the subdomains
      {"http://corp.example/x", ""},        // and the domain itself
      {"http://tv.example.org/x", ""},      // a plain name also covers
      {"http://epg.tv.example.org/x", ""},  // its subdomains
      {"http://xtv.example.org/x", "proxy.lan:3128"},
      {"http://10.1.2.3/x", ""},
      {"http://11.1.2.3/x", "proxy.lan:3128"},
      {"http://edge.cdn.test/x", ""},
      {"http://user:pw@example.com:81/x", "proxy.lan:3128"},
      {"", "proxy.lan:3128"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxyForUrl(c.url), c.proxy) << c.url;
}

// Each scheme has its own variable, all_proxy serves the rest, and a per-scheme list picks
// the entry of the scheme.
TEST_F(ProxyForUrlTest, SchemesAndLists) {
  EXPECT_EQ(ProxyForUrl("http://example.com/"), "");
  setenv("HTTPS_PROXY", "http://secure:8443", 1);
  EXPECT_EQ(ProxyForUrl("https://example.com/"), "http://secure:8443");
  EXPECT_EQ(ProxyForUrl("http://example.com/"), "");
  setenv("all_proxy", "http=plain:80;ftp=files:21", 1);
  EXPECT_EQ(ProxyForUrl("http://example.com/"), "plain:80");
  EXPECT_EQ(ProxyForUrl("ftp://example.com/"), "files:21");
  EXPECT_EQ(ProxyForUrl("rtsp://example.com/"), "");
  setenv("no_proxy", "*", 1);
  EXPECT_EQ(ProxyForUrl("http://example.com/"), "");
}

}  // namespace
}  // namespace kvelo
