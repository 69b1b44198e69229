#pragma once
// Writes the channel list as an M3U file that loads back (playlist_loader.h) to the same
// titles, addresses, guide ids, guide shifts, logos and groups: one "#EXTINF:-1" line with
// tvg-name (guide id), tvg-shift and tvg-logo from each channel's own Settings and
// group-title from its GroupTitle, then its address. Values holding a blank or a comma are
// written in double quotes; a value holding a double quote cannot be read back and is left
// out. UTF-8, CR LF between lines, no byte-order mark, no line break after the last line.
// Entry 0 is not written. The file name comes from the caller (the user interface asks for
// it; its proposal is ExportFileName()).
// Thread-safe as long as the list does not change during the call.
#include <string>
#include <string_view>

namespace kvelo {

class ChannelList;

// The text of the export; empty when the list has no playlist channel (HighIndex <= 0).
// guideAddress is the "url-tvg" setting, networkCache the "cache" setting ("Auto", "300" and
// empty write no cache attribute).
std::string ExportPlaylistText(const ChannelList& list, std::string_view guideAddress,
                               std::string_view networkCache);

// Writes ExportPlaylistText to path, replacing it atomically. Does nothing and returns false
// when the list has no playlist channel; returns false (silently) when the file cannot be
// written.
bool ExportPlaylist(const ChannelList& list, std::string_view guideAddress,
                    std::string_view networkCache, const std::string& path);

// The proposed file name: today's date "yyyy-MM-dd" + ".m3u".
std::string ExportFileName();

}  // namespace kvelo
