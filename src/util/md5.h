#pragma once
// MD5 digests as lower-case hexadecimal text (channel keys, file names, fingerprints,
// translation keys, InstanceKey). Thread-safe.
#include <string>
#include <string_view>

namespace kvelo {

// The 32-character lower-case hexadecimal MD5 digest of the bytes.
std::string Md5Hex(std::string_view bytes);

}  // namespace kvelo
