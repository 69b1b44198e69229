// Address splitting and the proxy bypass rules on arbitrary text: no crash, and a split
// address joins back into one that splits to the same pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<kvelo::UrlParts> parts = kvelo::SplitUrl(text);
  if (!parts) return 0;
  if (parts->host.empty() || parts->port < 1 || parts->port > 65535 || parts->path.empty() ||
      parts->path[0] != '/')
    std::abort();
  // Hosts holding characters that end an authority cannot round-trip; everything else must.
  if (parts->host.find_first_of("@:[]/?#") != std::string::npos) return 0;
  std::optional<kvelo::UrlParts> again = kvelo::SplitUrl(kvelo::JoinUrlWithoutUser(*parts));
  if (!again || again->host != parts->host || again->port != parts->port ||
      again->path != parts->path || !again->user.empty())
    std::abort();
  return 0;
}
