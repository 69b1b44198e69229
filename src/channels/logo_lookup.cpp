/*
 * Matches a channel to a picture number by trying ever looser spellings of its name until one is
 * found. Names are upper-cased both when added and when looked up, so the two sides must keep the
 * same folding. Address fields are expanded separately, without the name table.
 */
#include "channels/logo_lookup.h"

#include <array>

#include "util/case_map.h"
#include "util/text.h"

namespace kvelo {
namespace {

// Endings dropped from a title, one at a time and in this order, when the whole title is not
// a logo name.
constexpr std::array<std::string_view, 8> kTitleSuffixes = {" TV", "-TV", "TV", " HD",
                                                            " ТВ", "-ТВ", "ТВ", " Channel"};

}  // namespace

void LogoNames::Add(std::string_view name, int picture) {
  pictures_.emplace(UpperCase(name), picture);
}

int LogoNames::Find(std::string_view name) const {
  if (name.empty()) return -1;
  auto found = pictures_.find(UpperCase(name));
  return found == pictures_.end() ? -1 : found->second;
}

std::string LogoTitle(std::string_view title) {
  return ReplacePairs(title, {"TВ", "ТВ", "ТB", "ТВ"});
}

bool IsLogoAddress(std::string_view field) {
  return StartsWith(AsciiLowerCase(field.substr(0, 8)), "http://") ||
         StartsWith(AsciiLowerCase(field.substr(0, 8)), "https://");
}

std::string LogoAddress(std::string_view field, std::string_view title, std::string_view guideId) {
  // The title is lower-cased before encoding, so the escapes themselves are not folded; the guide
  // id goes in unencoded.
  return ReplacePairs(
      field, {"%name%", UrlEncode(LowerCase(LogoTitle(title))), "%tvg%", std::string(guideId)});
}

int ResolveLogoPicture(const LogoNames& names, std::string_view field, std::string_view title,
                       bool richRow) {
  // A field that names no known picture falls through to the title.
  if (!field.empty() && !EqualsNoCase(field, kLogoAuto)) {
    if (int picture = names.Find(field); picture >= 0) return picture;
  }
  std::string name = LogoTitle(title);
  if (int picture = names.Find(name); picture >= 0) return picture;
  if (WildcardMatch(name, "*(*)")) {
    if (int picture = names.Find(Trim(name.substr(0, name.find('(')))); picture >= 0)
      return picture;
  }
  std::string upper = UpperCase(name);
  // Each ending is cut from the full name, not from the previous result: "News HD TV" tries "News
  // HD", then "News HD " with its blank, but never "News".
  for (std::string_view suffix : kTitleSuffixes) {
    if (!EndsWith(upper, UpperCase(suffix))) continue;
    // The ending is matched in the folded copy but cut from the original by byte count, which
    // relies on folding keeping its length.
    std::string shorter = name.substr(0, name.size() - suffix.size());
    if (int picture = names.Find(shorter); picture >= 0) return picture;
  }
  return richRow ? names.Find(kLogoTv) : -1;
}

}  // namespace kvelo
