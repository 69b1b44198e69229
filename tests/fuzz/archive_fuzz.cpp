// Archive entry-name rules and gzip decoding on arbitrary bytes: no crash, and a name that is
// accepted never climbs out of the target folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/archive.h"
#include "util/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string name = kvelo::DecodeArchiveEntryName(bytes);
  for (const std::string& candidate : {bytes, name}) {
    std::optional<std::string> path = kvelo::SafeArchiveEntryPath(candidate);
    if (!path) continue;
    if (path->empty() || (*path)[0] == '/' || path->find('\\') != std::string::npos ||
        path->find('\0') != std::string::npos)
      std::abort();
    std::string wrapped = "/" + *path + "/";
    if (wrapped.find("/../") != std::string::npos || wrapped.find("/./") != std::string::npos)
      std::abort();
  }
  kvelo::GunzipBytes(bytes);
  return 0;
}
