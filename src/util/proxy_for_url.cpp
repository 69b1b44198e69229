// ProxyForUrl: the proxy of the environment for an address, with its bypass rules.
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "util/case_map.h"
#include "util/http_client.h"
#include "util/net_helpers.h"
#include "util/text.h"
#include "util/url_parts.h"

namespace kvelo {
namespace {

// An unset variable and an empty one look the same to the callers, so both fall through to the
// next name.
std::string Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

// <scheme>_proxy (also upper-case, except HTTP_PROXY which a web server's environment may set
// on behalf of a client), else all_proxy.
std::string ProxyFromEnvironment(const std::string& scheme) {
  std::string proxy = Environment(scheme + "_proxy");
  if (proxy.empty() && scheme != "http") {
    std::string upper = scheme;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    proxy = Environment(upper + "_PROXY");
  }
  if (proxy.empty()) proxy = Environment("all_proxy");
  if (proxy.empty()) proxy = Environment("ALL_PROXY");
  return Trim(proxy);
}

// Expects host and scheme in lower case, since the entries are lowered before they are compared.
// The first matching entry decides.
bool HostBypassed(const std::string& host, const std::string& scheme,
                  const std::vector<std::string>& entries) {
  bool dotless = host.find('.') == std::string::npos;
  for (std::string entry : entries) {
    entry = AsciiLowerCase(Trim(entry));
    if (entry.empty()) continue;
    if (StartsWith(entry, scheme + "://")) entry = entry.substr(scheme.size() + 3);
    if (entry == "*") return true;
    if (entry == "<local>") {
      if (dotless) return true;
      continue;
    }
    if (entry.find('/') != std::string::npos) {
      if (AddressInSubnet(host, entry)) return true;
      continue;
    }
    if (entry[0] == '.') {
      // ".example.com" covers "a.example.com" and "example.com" itself.
      if (WildcardMatch(host, "*" + entry) || host == entry.substr(1)) return true;
      continue;
    }
    if (WildcardMatch(host, entry)) return true;
    // A plain name also covers its subdomains: "example.com" matches "a.example.com".
    if (entry.find_first_of("*?") == std::string::npos && WildcardMatch(host, "*." + entry))
      return true;
  }
  return false;
}

}  // namespace

std::string ProxyForUrl(const std::string& url) {
  size_t colon = url.find(':');
  std::string scheme =
      colon != std::string::npos && colon >= 1 ? AsciiLowerCase(url.substr(0, colon)) : "http";
  std::string proxy = ProxyFromEnvironment(scheme);
  // A per-scheme list "scheme=host:port;scheme2=host:port" names the proxy of each scheme.
  if (proxy.find('=') != std::string::npos) {
    std::string key = scheme + "=";
    // The added ';' lets the key match only at the start of an item. It also shifts positions by
    // one, so at is where the key begins in proxy: in "http=a:80;https=b:81" the scheme https
    // gives at = 10, and skipping the 6 characters of "https=" leaves "b:81".
    size_t at = AsciiLowerCase(";" + proxy).find(";" + key);
    if (at == std::string::npos) {
      proxy.clear();
    } else {
      std::string rest = proxy.substr(at + key.size());
      proxy = rest.substr(0, rest.find(';'));
    }
  }
  // With an empty url there is no host to test, so the proxy found for "http" is returned without
  // the bypass rules.
  if (proxy.empty() || url.empty()) return proxy;

  std::string host;
  if (std::optional<UrlParts> parts = SplitUrl(url))
    host = AsciiLowerCase(parts->host);
  else
    host = AsciiLowerCase(HostFromUrl(url, true));
  // These two bypass the proxy whatever the environment says.
  std::vector<std::string> entries = {"localhost", "127.0.0.1"};
  std::string bypass = Environment("no_proxy");
  if (bypass.empty()) bypass = Environment("NO_PROXY");
  // Semicolons become commas first, so that either one separates entries.
  for (std::string& entry : SplitText(ReplaceChar(bypass, ';', ','), ',')) entries.push_back(entry);
  if (HostBypassed(host, scheme, entries)) return {};
  return proxy;
}

}  // namespace kvelo
