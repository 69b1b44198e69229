#include "app/translation.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/case_map.h"
#include "util/md5.h"

namespace kvelo {
namespace {

// "Выход" and "Настройки" in Windows-1251 bytes.
const std::string kExitCp1251 = "\xC2\xFB\xF5\xEE\xE4";
const std::string kSettingsCp1251 = "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8";

// Keys are the MD5 of the Windows-1251 bytes, so files made for other builds match.
TEST(Translation, KeyIsMd5OfWindows1251Bytes) {
  EXPECT_EQ(TranslationKey("Выход"), Md5Hex(kExitCp1251));
  EXPECT_EQ(TranslationKey("Exit"), Md5Hex("Exit"));
}

// Plain keys, language keys, quote stripping and line breaks, as translators write them.
TEST(Translation, LookupRules) {
  const std::string exitKey = Md5Hex(kExitCp1251);
  const std::string settingsKey = Md5Hex(kSettingsCp1251);
  const std::string menuKey = TranslationKey("Меню");
  const std::string twoQuotesKey = TranslationKey("Громкость");
  const std::string lineKey = TranslationKey("Закрыть плеер?");
  const std::string upperSettingsKey = AsciiUpperCase(settingsKey);
  TranslationTable table = TranslationTable::Parse(
      "\xEF\xBB\xBF" + exitKey + "=Exit\r\n" + exitKey + ".1049=Выйти\r\n" + exitKey +
      ".1033=Quit\r\n" + settingsKey.substr(0, 10) + "\n" +  // no "=": ignored
      // An upper-case key still matches; the first line of a key wins.
      upperSettingsKey + "=\"Say \"hi\"\"\n" + settingsKey + "=second\n" + twoQuotesKey +
      "=\"\"\n" + lineKey + "=Close the player?\\nReally?\n" + menuKey + "=\n");
  EXPECT_EQ(table.Translate("Выход", 0), "Exit");
  EXPECT_EQ(table.Translate("Выход", 1049), "Выйти");
  EXPECT_EQ(table.Translate("Выход", 1033), "Quit");
  EXPECT_EQ(table.Translate("Выход", 1031), "Exit");  // another language: the plain key
  EXPECT_EQ(table.Translate("Настройки", 0), "Say \"hi\"");
  EXPECT_EQ(table.Translate("Громкость", 0), "\"\"");  // two characters: kept as they are
  EXPECT_EQ(table.Translate("Закрыть плеер?", 0), "Close the player?\r\nReally?");
  EXPECT_EQ(table.Translate("Меню", 0), "Меню");  // empty value: no translation
  EXPECT_EQ(table.Translate("Неизвестно", 0), "Неизвестно");
  EXPECT_EQ(table.Translate("", 1049), "");
}

// A value in Windows-1251 bytes (files of 8-bit builds) comes out as UTF-8.
TEST(Translation, LegacyValuesAreDecoded) {
  TranslationTable table =
      TranslationTable::Parse(TranslationKey("Exit") + "=" + kExitCp1251 + "\n");
  EXPECT_EQ(table.Translate("Exit", 0), "Выход");
}

// Locale names map to language numbers; unknown ones to 0.
TEST(Translation, LanguageNumbers) {
  EXPECT_EQ(LanguageNumberFromLocale("ru_RU.UTF-8"), 1049);
  EXPECT_EQ(LanguageNumberFromLocale("en_US"), 1033);
  EXPECT_EQ(LanguageNumberFromLocale("de"), 1031);
  EXPECT_EQ(LanguageNumberFromLocale("uk_UA.utf8"), 1058);
  EXPECT_EQ(LanguageNumberFromLocale("C"), 0);
  EXPECT_EQ(LanguageNumberFromLocale("POSIX"), 0);
  EXPECT_EQ(LanguageNumberFromLocale(""), 0);
}

// The file is read once and again only for another file name; a missing file changes nothing.
TEST(Translation, FileCache) {
  test::ScratchDir dir("translation");
  const std::string first = (dir / "a.lng").string();
  const std::string second = (dir / "b.lng").string();
  test::WriteFile(first, TranslationKey("Выход") + "=Exit\n");
  test::WriteFile(second, TranslationKey("Выход") + "=Leave\n");
  EXPECT_EQ(TranslateText("Выход", first), "Exit");
  test::WriteFile(first, TranslationKey("Выход") + "=Changed\n");
  EXPECT_EQ(TranslateText("Выход", first), "Exit");  // cached
  EXPECT_EQ(TranslateText("Выход", second), "Leave");
  EXPECT_EQ(TranslateText("Выход", first), "Changed");  // another name was given in between
  EXPECT_EQ(TranslateText("Выход", (dir / "missing.lng").string()), "Выход");
  EXPECT_EQ(TranslateText("", first), "");
}

}  // namespace
}  // namespace kvelo
