#include "util/md5.h"

#include <openssl/evp.h>

namespace kvelo {

std::string Md5Hex(std::string_view bytes) {
  // The algorithm is looked up once: a digest call with EVP_md5() looks it up again each time,
  // which costs more than hashing a short text. Never freed (lives for the process).
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, md5 ? md5 : EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

}  // namespace kvelo
