/*
 * Replaces interface texts with those of a translation file. TranslateText gets the parsed table
 * from a one-file cache, and the table looks up the text's digest, first with the system
 * language's number and then without it. Values stay raw in the table; decoding, quote removal and
 * line breaks are handled by FinishValue on each successful lookup.
 */
#include "app/translation.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/profile.h"
#include "util/case_map.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/md5.h"

namespace kvelo {
namespace {

// Part of the file format: with another code page the digests of Russian texts would change and
// existing files would no longer match.
constexpr std::string_view kKeyCodePage = "WINDOWS-1251";

// Quotes go first, then the escapes, so "A\nB" in quotes gives A, CR LF, B. Just one outer pair is
// removed, and a value of two quotes alone stays as it is.
std::string FinishValue(std::string_view raw) {
  std::string value = Utf8ToAnsiOrKeep(raw);
  if (value.size() > 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  std::string result;
  result.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
      result += "\r\n";
      ++i;
    } else {
      result.push_back(value[i]);
    }
  }
  return result;
}

// The cached file: its name and its parsed lines. Guarded by cacheLock.
std::mutex cacheLock;
std::string cachedFile;
// Tells "nothing loaded yet" from a loaded file with an empty name; without it such a first call
// would match cachedFile and return a null table.
bool cacheLoaded = false;
std::shared_ptr<const TranslationTable> cachedTable;

// Reading and parsing happen under the lock, so simultaneous first callers load the file once. The
// shared pointer keeps a table alive for a caller still using it when another file name replaces
// the cache.
std::shared_ptr<const TranslationTable> TableFor(const std::string& file) {
  std::lock_guard<std::mutex> lock(cacheLock);
  if (!cacheLoaded || file != cachedFile) {
    cachedFile = file;
    cacheLoaded = true;
    cachedTable =
        std::make_shared<const TranslationTable>(TranslationTable::Parse(ReadFileText(file)));
  }
  return cachedTable;
}

}  // namespace

int LanguageNumberFromLocale(std::string_view locale) {
  // Cuts off region, encoding and modifier, so the region has no influence: "pt_BR" and "pt_PT"
  // both give 1046.
  size_t end = locale.find_first_of("_.@-");
  std::string language = AsciiLowerCase(locale.substr(0, end));
  struct Entry {
    const char* code;
    int number;
  };
  static constexpr Entry kLanguages[] = {
      {"ar", 1025}, {"bg", 1026}, {"ca", 1027}, {"zh", 2052}, {"cs", 1029}, {"da", 1030},
      {"de", 1031}, {"el", 1032}, {"en", 1033}, {"fi", 1035}, {"fr", 1036}, {"he", 1037},
      {"hu", 1038}, {"it", 1040}, {"ja", 1041}, {"ko", 1042}, {"nl", 1043}, {"nb", 1044},
      {"no", 1044}, {"pl", 1045}, {"pt", 1046}, {"ro", 1048}, {"ru", 1049}, {"hr", 1050},
      {"sk", 1051}, {"sq", 1052}, {"sv", 1053}, {"th", 1054}, {"tr", 1055}, {"id", 1057},
      {"uk", 1058}, {"be", 1059}, {"sl", 1060}, {"et", 1061}, {"lv", 1062}, {"lt", 1063},
      {"fa", 1065}, {"vi", 1066}, {"hy", 1067}, {"az", 1068}, {"ka", 1079}, {"kk", 1087},
      {"ky", 1088}, {"uz", 1091}, {"tt", 1092}, {"mn", 1104}, {"sr", 2074}, {"es", 3082},
  };
  for (const Entry& entry : kLanguages) {
    if (language == entry.code) return entry.number;
  }
  return 0;
}

int SystemLanguageNumber() {
  static const int number = [] {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* value = std::getenv(name);
      // The first non-empty variable decides even when its language is unknown: LC_ALL=C gives 0
      // although LANG may name a listed language.
      if (value && *value) return LanguageNumberFromLocale(value);
    }
    return 0;
  }();
  return number;
}

std::string TranslationKey(std::string_view text) {
  return Md5Hex(Utf8ToCodePage(text, kKeyCodePage));
}

TranslationTable TranslationTable::Parse(std::string_view contents) {
  TranslationTable table;
  if (contents.substr(0, 3) == "\xEF\xBB\xBF") contents.remove_prefix(3);
  while (!contents.empty()) {
    size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    // emplace keeps an earlier entry, even an empty one, so "k=" followed by "k=x" leaves the text
    // untranslated.
    table.values_.emplace(AsciiLowerCase(line.substr(0, equals)),
                          std::string(line.substr(equals + 1)));
  }
  return table;
}

std::string TranslationTable::Translate(std::string_view text, int language) const {
  if (text.empty() || values_.empty()) return std::string(text);
  const std::string key = TranslationKey(text);
  const std::string* raw = nullptr;
  if (language > 0) {
    auto found = values_.find(key + "." + std::to_string(language));
    // An empty value counts as missing, so the search falls through to the plain key and finally
    // to the original text.
    if (found != values_.end() && !found->second.empty()) raw = &found->second;
  }
  if (!raw) {
    auto found = values_.find(key);
    if (found != values_.end() && !found->second.empty()) raw = &found->second;
  }
  if (!raw) return std::string(text);
  return FinishValue(*raw);
}

std::string TranslateText(std::string_view text, const std::string& file) {
  if (text.empty()) return {};
  // The temporary shared pointer lives until the end of this statement, which covers the whole
  // lookup outside the lock.
  return TableFor(file)->Translate(text, SystemLanguageNumber());
}

std::string TranslateText(std::string_view text) {
  if (text.empty()) return {};
  return TranslateText(text, FilePathNoCreate(AppFile::kTranslation));
}

bool TranslationFileExists() {
  std::error_code error;
  // The overload with an error code returns false on failure instead of throwing.
  return std::filesystem::is_regular_file(FilePathNoCreate(AppFile::kTranslation), error);
}

}  // namespace kvelo
