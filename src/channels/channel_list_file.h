#pragma once
// Whether a file handed to the player (the first command-line argument, a file opened from
// the file manager or the open-file command) is a channel list of its own, to be loaded as
// the profile's list, or something to play: a media file, or an HLS playlist, which is an
// M3U text too but describes one stream. The engine is never handed a channel list.
//
// Every function here is thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvelo {

enum class OpenedFileKind {
  kChannelList,  // load it as the channel list ("url-m3u") and play its first channel
  kPlayable,     // play it as the file-or-stream entry
};

// How much of a file is read for the decision: a channel list names its first entries, and
// an HLS playlist its stream tags, well within this.
inline constexpr std::size_t kOpenedFileSniffBytes = 256 * 1024;

// True for a channel list text: its first line (after a UTF-8 byte order mark and blank
// lines) starts with "#EXTM3U", at least one line starts with "#EXTINF", and no line starts
// with a tag that only HLS playlists carry ("#EXT-X-TARGETDURATION", "#EXT-X-STREAM-INF",
// "#EXT-X-MEDIA-SEQUENCE", "#EXT-X-I-FRAME-STREAM-INF", "#EXT-X-PLAYLIST-TYPE",
// "#EXT-X-ENDLIST"). Tags are matched at the start of a line after blanks, case-insensitively
// as the list loader reads them; a channel's name that contains such a text does not count.
bool IsChannelListText(std::string_view text);

// The kind of the file at path, from its first kOpenedFileSniffBytes. A file that cannot be
// read (missing, a folder, no permission) is kPlayable, so it reaches the engine as before
// and the engine reports the error.
OpenedFileKind ClassifyOpenedFile(const std::string& path);

}  // namespace kvelo
