#include "util/md5.h"

#include <openssl/evp.h>

namespace kvelo {

std::string Md5Hex(std::string_view bytes) {
  // The algorithm is looked up once: a digest call with EVP_md5() looks it up again each time,
  // which costs more than hashing a short text. Never freed (lives for the process).
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // One digest context per thread, reset for each text: a one-shot digest call allocates,
  // sets up and frees a context every time. Freed when the thread ends.
  struct Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
  };
  thread_local Context context;
  if (!context.ctx || !md5 || EVP_DigestInit_ex(context.ctx, md5, nullptr) != 1 ||
      EVP_DigestUpdate(context.ctx, bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.ctx, digest, &length) != 1) {
    length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, md5 ? md5 : EVP_md5(), nullptr);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(length * 2, '\0');
  for (unsigned int i = 0; i < length; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return text;
}

}  // namespace kvelo
