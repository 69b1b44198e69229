/*
 * Splits an address into its parts and builds it again without the user information. Splitting
 * works from the outside in: scheme, path, user information, then host and port, each step
 * narrowing a view of what is left and copying its piece into the result. Both directions take the
 * default port from the same function, so a default filled in while splitting is left out again
 * when joining.
 */
#include "util/url_parts.h"

#include <cctype>

#include "util/case_map.h"

namespace kvelo {
namespace {

// A decimal port from 1 to 65535; nothing otherwise.
std::optional<int> ParsePort(std::string_view text) {
  // Five digits at most keep value at 99999 or below, so the int cannot overflow; leading zeros
  // count towards the limit.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

int DefaultPortForScheme(std::string_view scheme) {
  std::string lower = AsciiLowerCase(scheme);
  if (lower == "ftp") return 21;
  if (lower == "https") return 443;
  return 80;
}

std::optional<UrlParts> SplitUrl(std::string_view url) {
  size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = std::string(url.substr(0, schemeEnd));
  std::string_view rest = url.substr(schemeEnd + 3);

  size_t pathStart = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, pathStart);
  if (pathStart == std::string_view::npos) {
    parts.path = "/";
  } else {
    parts.path = std::string(rest.substr(pathStart));
    // "?a=1" becomes "/?a=1", so the path starts with a slash in every case.
    if (parts.path[0] != '/') parts.path.insert(0, "/");
  }

  // User information ends at the last "@" so that an "@" inside a password survives.
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view userInfo = authority.substr(0, at);
    size_t colon = userInfo.find(':');
    parts.user = std::string(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) parts.password = std::string(userInfo.substr(colon + 1));
    authority = authority.substr(at + 1);
  }

  std::string_view host = authority;
  std::string_view portText;
  bool hasPort = false;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    parts.ipv6Literal = true;
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      portText = after.substr(1);
      hasPort = true;
    }
  } else {
    // User information is already cut off here, so a colon in a password cannot be taken for the
    // port separator.
    size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      portText = authority.substr(colon + 1);
      hasPort = true;
    }
  }
  if (host.empty()) return std::nullopt;
  parts.host = std::string(host);
  // A colon with nothing after it, as in "host:", counts as no port given.
  if (hasPort && !portText.empty()) {
    std::optional<int> port = ParsePort(portText);
    if (!port) return std::nullopt;
    parts.port = *port;
  } else {
    parts.port = DefaultPortForScheme(parts.scheme);
  }
  return parts;
}

std::string JoinUrlWithoutUser(const UrlParts& parts) {
  std::string out = parts.scheme + "://";
  // The brackets are put back to keep the colons of an IPv6 host apart from the port's.
  out += parts.ipv6Literal ? "[" + parts.host + "]" : parts.host;
  if (parts.port != DefaultPortForScheme(parts.scheme)) out += ":" + std::to_string(parts.port);
  out += parts.path;
  return out;
}

}  // namespace kvelo
