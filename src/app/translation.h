#pragma once
// Translation files. Every text of the user interface is written in Russian; a translation
// file ("<executable>.lng", FilePath(AppFile::kTranslation)) replaces texts at start-up. Each
// line is KEY=VALUE; the key is the MD5 digest of the Russian text's Windows-1251 bytes
// (32 lower-case hexadecimal digits), optionally followed by "." and a language number
// (1049 Russian, 1033 English, …) for a value that applies only under that language. Values
// are used as UTF-8 when they are valid UTF-8 and decoded from the legacy code page
// otherwise (files made for 8-bit builds keep working). The program never writes the file.
#include <string>
#include <string_view>
#include <unordered_map>

namespace kvelo {

// The language number of a locale name ("ru_RU.UTF-8" → 1049, "en_GB" → 1033, "C" → 0).
// Unknown languages give 0. Pure; thread-safe.
int LanguageNumberFromLocale(std::string_view locale);

// The system's language number, from LC_ALL, LC_MESSAGES, then LANG (the first that is
// set and not empty), read once per process. Thread-safe.
int SystemLanguageNumber();

// The lookup key of a text: MD5 of its Windows-1251 bytes. Thread-safe.
std::string TranslationKey(std::string_view text);

// The parsed contents of one translation file. Immutable after parsing; thread-safe to read.
class TranslationTable {
 public:
  // Parses KEY=VALUE lines (CR LF or LF; a UTF-8 byte-order mark is skipped). The first "="
  // separates key and value; keys compare case-insensitively; the first line of a key wins.
  // Lines without "=" are ignored.
  static TranslationTable Parse(std::string_view contents);

  bool empty() const { return values_.empty(); }

  // The translation of text: with language > 0 the value of KEY.language first, then the
  // value of KEY. A value longer than 2 characters that begins and ends with '"' loses the
  // outer quotes; every backslash-n pair becomes CR LF. Text without a translation (and an
  // empty text) is returned unchanged.
  std::string Translate(std::string_view text, int language) const;

 private:
  std::unordered_map<std::string, std::string> values_;  // lower-case key -> raw value
};

// TranslateText with a file: the file is read (and parsed) the first time a translation is
// asked for and again only when another file name is given; a missing file translates
// nothing. Uses SystemLanguageNumber(). Thread-safe (the cache is guarded by a lock).
std::string TranslateText(std::string_view text, const std::string& file);

// The same with the program's translation file, FilePath(AppFile::kTranslation).
std::string TranslateText(std::string_view text);

// True when the program's translation file exists (start-up translates the windows only
// then). Thread-safe.
bool TranslationFileExists();

}  // namespace kvelo
