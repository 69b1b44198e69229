#pragma once
// Which logo a channel row shows: a picture address built from the channel's logo field, or
// an entry of the list of logo names (the program's own generic entries and the external logo
// files found at start-up), found through the channel's title with the rules people's lists
// need (a "(reserve)" suffix, " HD", " TV" and similar endings dropped one at a time).
//
// LogoNames is filled once at start-up and only read afterwards; reads may then come from any
// thread. The functions are pure and thread-safe.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "channels/channel.h"
#include "playback/mrl_resolver.h"

namespace kvelo {

// The generic entries, first in the list of names and in this order.
inline constexpr std::string_view kLogoTv = "-TV";
inline constexpr std::string_view kLogoRadio = "-Radio";
inline constexpr std::string_view kLogoMedia = "-Media";
inline constexpr std::string_view kLogoUrl = "-Url";
// The logo field's value that asks for the look-up by title.
inline constexpr std::string_view kLogoAuto = "auto";
// Channel addresses that open in the browser instead of playing start with kOpenUrlPrefix
// (playback/mrl_resolver.h, where the address prefixes are defined once).

class LogoNames {
 public:
  // Adds a name (any case) for the picture `picture`; the first picture added under a name
  // wins. Not thread-safe.
  void Add(std::string_view name, int picture);
  // The picture of a name, compared without regard to case; -1 when there is none.
  int Find(std::string_view name) const;
  size_t size() const { return pictures_.size(); }

 private:
  std::unordered_map<std::string, int> pictures_;  // upper-case name -> picture
};

// The title a logo is looked up by: the mixed Latin/Cyrillic spellings "TВ" and "ТB" become
// the Cyrillic "ТВ".
std::string LogoTitle(std::string_view title);

// True when the logo field is a picture address (http or https).
bool IsLogoAddress(std::string_view field);
// The picture address of a logo field: "%name%" becomes the URL-encoded lower-case title,
// "%tvg%" the channel's guide id.
std::string LogoAddress(std::string_view field, std::string_view title, std::string_view guideId);

// The picture for a row from the list of names, or -1: the field (ChannelLogoKey of the
// channel; used unless empty or "auto"),
// then the title, the title's part before "(" when it matches "*(*)", the title without each
// suffix of the list in turn, and on rich rows the generic "-TV" entry.
int ResolveLogoPicture(const LogoNames& names, std::string_view field, std::string_view title,
                       bool richRow);

}  // namespace kvelo
