#pragma once
// Splitting an address into the pieces the HTTP client connects with. Pure functions,
// thread-safe.
#include <optional>
#include <string>
#include <string_view>

namespace kvelo {

// scheme://[user[:password]@]host[:port][/path-and-query]
struct UrlParts {
  std::string scheme;  // as written, e.g. "http"
  std::string user;    // user information, removed from the address sent
  std::string password;
  std::string host;  // without brackets for an IPv6 literal
  int port = 0;      // given port, else the scheme's default
  std::string path;  // path and query, "/" when the address has none
  bool ipv6Literal = false;
};

// Default port of a scheme: "ftp" 21, "https" 443, anything else 80 (case-insensitive).
int DefaultPortForScheme(std::string_view scheme);

// Splits url. The scheme is the text before "://"; the rest is cut at its first "/" (or "?"
// or "#", which start a query or fragment without a path): from there to the end is the
// path, else "/". Before the path, text up to the last "@" is the user information (user, and
// after its first ":" the password); the port follows the host after ":". Fails (nothing)
// when there is no "://", the host is empty, or the port is not a number from 1 to 65535.
std::optional<UrlParts> SplitUrl(std::string_view url);

// The address rebuilt without user information: scheme://host[:port]path. The port is
// written only when it differs from the scheme's default.
std::string JoinUrlWithoutUser(const UrlParts& parts);

}  // namespace kvelo
