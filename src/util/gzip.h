#pragma once
// gzip decompression (RFC 1952) through zlib. Thread-safe, never throws.
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "util/files.h"

namespace kvelo {

// Rewinds both streams, reads the source as gzip data in 16 KiB blocks and writes the
// decompressed bytes to target. Members written one after another are all decompressed.
// True when the end of the gzip data is reached; false for an empty source, damaged or
// truncated data, or a failed write (the target then holds what was written so far).
bool GunzipStream(std::istream& source, std::ostream& target);

// The decompressed bytes of gzip data; nothing when it is not complete, valid gzip data or
// when it decompresses to more than maxBytes.
std::optional<std::string> GunzipBytes(std::string_view data,
                                       std::int64_t maxBytes = kDefaultUnpackLimitBytes);

enum class GunzipStatus {
  kOk,
  kNotGzip,      // empty, not gzip data, damaged or truncated
  kTooLarge,     // the output would pass the limit
  kCannotRead,   // the source cannot be opened or read
  kCannotWrite,  // the target cannot be created or written (full disk, no right)
};

// Decompresses the gzip file source into target, streaming (memory stays small whatever the
// sizes): the output goes to a temporary file beside target (AtomicFileWriter) that is put in
// place only when the whole gzip data decompressed to at most maxBytes bytes. On any failure
// the temporary file is removed and target is left as it was. source and target may be the
// same file (decompression in place).
GunzipStatus GunzipFile(const std::string& source, const std::string& target,
                        std::int64_t maxBytes = kDefaultUnpackLimitBytes);

// The user's words for a failed status (English, for the log and the command line).
std::string GunzipStatusText(GunzipStatus status, std::int64_t maxBytes);

// Replaces the file's content with its decompressed form (GunzipFile in place). When the file
// is not valid gzip data, decompresses to more than maxBytes, or cannot be read or written, it
// is left unchanged, the reason is logged, and the result is false.
bool GunzipFileInPlace(const std::string& path, std::int64_t maxBytes = kDefaultUnpackLimitBytes);

}  // namespace kvelo
