#include "util/md5.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace kvelo {
namespace {

// The digest is the RFC 1321 one, written in lower-case hexadecimal.
TEST(Md5Hex, MatchesKnownDigests) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex(std::string("a\0b", 3)), "70350f6027bce3713f6b76473084309b");
}

// The digest of a file, read in pieces, equals the digest of its bytes; a missing file has the
// digest of no bytes.
TEST(Md5HexOfFile, EqualsTheDigestOfTheBytes) {
  test::ScratchDir dir("md5");
  std::string bytes;
  for (int i = 0; i < (3 << 20) + 17; ++i) bytes += static_cast<char>(i * 7 % 251);
  for (const std::size_t size : {std::size_t{0}, std::size_t{3}, bytes.size()}) {
    test::WriteFile(dir / "f", bytes.substr(0, size));
    EXPECT_EQ(Md5HexOfFile((dir / "f").string()), Md5Hex(bytes.substr(0, size))) << size;
  }
  EXPECT_EQ(Md5HexOfFile((dir / "missing").string()), Md5Hex(""));
}

}  // namespace
}  // namespace kvelo
