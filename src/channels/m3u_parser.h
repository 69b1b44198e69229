#pragma once
// The line loop of the channel-list loader: turns an M3U text into entries 1...HighIndex of a
// ChannelList (titles cleaned, names de-duplicated, addresses normalised, duplicates dropped,
// groups assigned, PlaylistSettings and attribute hashes computed). What a new entry means to
// the stored settings and the user interface is left to the caller's callback, so the loop
// runs alone in tests, benchmarks and the fuzz target.
//
// Never fails: any byte sequence parses (possibly to no channel). Fills the list up to its
// capacity (2047 playlist channels) and counts the entries beyond it. Lines are read one at a
// time, so memory beyond the text grows with the entries, not with the line breaks. Not
// thread-safe: one parser works on one list on one thread.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kvelo {

class ChannelList;

struct M3uParseOptions {
  // Honour "group-collapse" attributes (the stored collapsed-groups text was empty, or the
  // load overwrites all settings).
  bool useCollapseAttr = false;
};

struct M3uParseResult {
  std::string allHeaderAttrs;   // attribute texts of every header line, each after a blank
  std::string collapsedGroups;  // groups named by "group-collapse", each followed by "|"
  bool noCache = false;         // a header line carried "nocache"
  int addedChannels = 0;
  // Entries (an "#EXTINF" line with an address) after the list was full; they are not loaded.
  int leftOutEntries = 0;
};

// Called for every added entry after its fields are set: index, attribute text A.
using M3uChannelAdded = std::function<void(int index, const std::string& attributes)>;

// Parses text and appends its channels to the list after HighIndex (normally 0: only entry 0
// present). Sets list.KeyByName for "nocache" and "nameaskey" headers, fills list.AttrHash
// for the new entries (resized to the capacity when smaller). Lines break at CR LF, LF or CR;
// their leading and trailing blanks are ignored. An entry's title starts after the first comma
// of its "#EXTINF" line outside double quotes; its address is the first line after it that is
// neither blank nor a "#" line, found before the next "#EXTINF" line (an entry without one is
// left out). Every channel keeps its group in GroupTitle; Group heads each run of one group,
// also when the group comes back later in the list.
M3uParseResult ParseM3u(ChannelList& list, std::string_view text, const M3uParseOptions& options,
                        const M3uChannelAdded& onAdded = {});

// The value of an attribute in an attribute text: exactly TagAttribute's answer, found with
// one lower-cased copy of the text for many names (the loop asks each entry for about twenty).
// Thread-safe.
std::string M3uAttribute(std::string_view attributes, std::string_view name);

// PlaylistSettings derived from an entry's attribute text (empty for an empty text): crop,
// croppadd, deinterlace, aspect ratio, guide id, zone-converted tvg-shift, audio track, mono,
// logo. Thread-safe.
std::string PlaylistSettings(std::string_view attributes);

// The "tvg-shift" value after zone conversion: "TZ-" becomes "TZ="; a value longer than 3
// characters starting with "TZ=" becomes the local zone's whole-hour offset from UTC minus
// the number after "TZ="; anything else stays. Thread-safe.
std::string ConvertTvgShift(std::string_view value);

// The cleaned title of an entry: "- " and "12. " numbering removed, "(group)" removed for
// the entry's group (or the previous group), '|' and quotes removed, blanks collapsed.
std::string CleanTitle(std::string_view rawTitle, std::string_view groupOrPrevious);

}  // namespace kvelo
