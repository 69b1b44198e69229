#pragma once
// gzip decompression (RFC 1952) through zlib. Thread-safe, never throws.
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kvelo {

// Rewinds both streams, reads the source as gzip data in 16 KiB blocks and writes the
// decompressed bytes to target. Members written one after another are all decompressed.
// True when the end of the gzip data is reached; false for an empty source, damaged or
// truncated data, or a failed write (the target then holds what was written so far).
bool GunzipStream(std::istream& source, std::ostream& target);

// The decompressed bytes of gzip data; nothing when it is not complete, valid gzip data.
std::optional<std::string> GunzipBytes(std::string_view data);

// Replaces the file's content with its decompressed form (written atomically). When the file
// is not valid gzip data, or cannot be read or written, it is left unchanged and the result
// is false.
bool GunzipFileInPlace(const std::string& path);

}  // namespace kvelo
