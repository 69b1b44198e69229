#include "util/encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "util/md5.h"

namespace kvelo {
namespace {

// Restores the legacy code page after a test changes it.
class ScopedCodePage {
 public:
  explicit ScopedCodePage(const char* name) : old_(LegacyCodePage()) {
    EXPECT_TRUE(SetLegacyCodePage(name));
  }
  ~ScopedCodePage() { SetLegacyCodePage(old_); }

 private:
  std::string old_;
};

// Well-formed UTF-8 is recognised; overlong forms, surrogates and stray bytes are not.
TEST(IsValidUtf8, ChecksWellFormedness) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("plain ascii"));
  EXPECT_TRUE(IsValidUtf8("Первый канал € 😀"));
  EXPECT_FALSE(IsValidUtf8("\xCF\xE5\xF0\xE2\xFB\xE9"));  // "Первый" in Windows-1251
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));                  // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));              // surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));          // above U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xD0"));                      // cut short
}

// Outside text: UTF-8 is kept, Windows-1251 (the default) is decoded.
TEST(Utf8ToAnsiOrKeep, KeepsUtf8AndDecodesTheLegacyPage) {
  EXPECT_EQ(Utf8ToAnsiOrKeep("Первый канал"), "Первый канал");
  EXPECT_EQ(Utf8ToAnsiOrKeep("\xCF\xE5\xF0\xE2\xFB\xE9 \xEA\xE0\xED\xE0\xEB"), "Первый канал");
  EXPECT_EQ(Utf8ToAnsiOrKeep("\xA8\xB8\x85"), "Ёё…");
  EXPECT_EQ(Utf8ToAnsiOrKeep("ascii"), "ascii");
  EXPECT_EQ(LegacyToUtf8("a\x98z"), "a?z");  // 0x98 is undefined in Windows-1251
}

// The legacy page is a setting; unknown names are refused and keep the old one.
TEST(SetLegacyCodePage, SwitchesTheDecoding) {
  ScopedCodePage page("KOI8-R");
  EXPECT_EQ(LegacyCodePage(), "KOI8-R");
  EXPECT_EQ(Utf8ToAnsiOrKeep("\xF0\xC5\xD2\xD7\xD9\xCA"), "Первый");
  EXPECT_FALSE(SetLegacyCodePage("NO-SUCH-PAGE"));
  EXPECT_FALSE(SetLegacyCodePage(""));
  EXPECT_EQ(LegacyCodePage(), "KOI8-R");
}

// Encoding into the legacy page writes '?' for what the page lacks; translation keys are
// the MD5 of those bytes.
TEST(Utf8ToLegacy, ReplacesMissingCharacters) {
  EXPECT_EQ(Utf8ToLegacy("Первый"), "\xCF\xE5\xF0\xE2\xFB\xE9");
  EXPECT_EQ(Utf8ToLegacy("a€b"),
            "a\x88"
            "b");
  EXPECT_EQ(Utf8ToLegacy("a😀b"), "a?b");
  EXPECT_EQ(Utf8ToLegacy("a\xFF"
                         "b"),
            "a?b");
  EXPECT_EQ(Utf8ToCodePage("Да", "WINDOWS-1251"), "\xC4\xE0");
  EXPECT_EQ(Md5Hex(Utf8ToLegacy("Да")), Md5Hex("\xC4\xE0"));
  // Every character of the page survives the round trip.
  std::string all;
  for (int c = 0x20; c < 0x100; ++c) {
    if (c != 0x98 && c != 0x7F) all.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(Utf8ToLegacy(LegacyToUtf8(all)), all);
}

// Wide text from UTF-8, or from the legacy page when the bytes are not UTF-8.
TEST(Utf8ToWideOrKeep, ConvertsToUtf16) {
  EXPECT_EQ(Utf8ToWideOrKeep("Да 😀"), u"Да 😀");
  EXPECT_EQ(Utf8ToWideOrKeep("\xC4\xE0"), u"Да");
  EXPECT_EQ(Utf16ToUtf8(u"Да 😀"), "Да 😀");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");
}

// UTF-16 files with the FF FE mark are decoded; everything else passes unchanged.
TEST(DecodeUtf16Text, DecodesLittleEndianWithMark) {
  const std::string data("\xFF\xFE\x14\x04\x30\x04\x41\x00", 8);  // "Даa"
  EXPECT_EQ(DecodeUtf16Text(data), "ДаA");
  EXPECT_EQ(DecodeUtf16Text(data + "\x42"), "ДаA");  // odd last byte dropped
  EXPECT_EQ(DecodeUtf16Text(std::string("\xFF\xFE\x41", 3)), std::string("\xFF\xFE\x41", 3));
  EXPECT_EQ(DecodeUtf16Text("plain"), "plain");
  EXPECT_EQ(DecodeUtf16Text(std::string("\xFF\xFE\x41\x00", 4), false), "A");
}

// Lone line feeds become CR LF, except at the very first position.
TEST(NormalizeLineBreaks, AddsCarriageReturns) {
  EXPECT_EQ(NormalizeLineBreaks("a\nb\r\nc"), "a\r\nb\r\nc");
  EXPECT_EQ(NormalizeLineBreaks("\na\n"), "\na\r\n");
  EXPECT_EQ(NormalizeLineBreaks("a\rb"), "a\rb");
  EXPECT_EQ(NormalizeLineBreaks("\n\n"), "\n\r\n");
  EXPECT_EQ(NormalizeLineBreaks(""), "");
}

// Base64 known values, the URL-safe alphabet, and round trips of random bytes, also with
// line breaks inside and the padding removed.
TEST(Base64, EncodesAndDecodes) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("f"), "Zg==");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(Base64Encode("foo"), "Zm9v");
  EXPECT_EQ(Base64Encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(Base64Encode("\xFB\xFF", true), "-_8");
  EXPECT_EQ(Base64Decode("Zm9vYg=="), "foob");
  EXPECT_EQ(Base64Decode("Zm9vYg"), "foob");
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
  EXPECT_EQ(Base64Decode("Zg==Zm9v"), "f");  // stops at the padded group
  EXPECT_EQ(Base64Decode("-_8"), "\xFB\xFF");
  EXPECT_EQ(Base64Decode("!!!"), "");
  std::mt19937 random(99);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(random() % 40, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    ASSERT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
    ASSERT_EQ(Base64Decode(Base64Encode(bytes, true)), bytes);
    std::string wrapped = Base64Encode(bytes);
    for (std::size_t at = 5; at < wrapped.size(); at += 7) wrapped.insert(at, "\n");
    ASSERT_EQ(Base64Decode(wrapped), bytes);
  }
}

// XOR with a key byte is its own inverse.
TEST(XorText, XorsEveryByte) {
  EXPECT_EQ(XorText("AB", 0x20), "ab");
  EXPECT_EQ(XorText(XorText("secret", 0x5A), 0x5A), "secret");
}

}  // namespace
}  // namespace kvelo
