#pragma once
// MD5 digests as lower-case hexadecimal text (channel keys, file names, fingerprints,
// translation keys, InstanceKey). Thread-safe.
#include <string>
#include <string_view>

namespace kvelo {

// The 32-character lower-case hexadecimal MD5 digest of the bytes.
std::string Md5Hex(std::string_view bytes);

// The digest of a file's content, read in pieces (never held whole in memory); the digest of
// no bytes when the file cannot be read.
std::string Md5HexOfFile(const std::string& path);

}  // namespace kvelo
