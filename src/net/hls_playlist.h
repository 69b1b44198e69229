#pragma once
// The rules the stream preprocessor's playlist fetcher applies to each fetched HLS playlist:
// reading one playlist text, the live media-sequence filter, the quiet-cycle waits, redirect
// targets and relative addresses. Kept apart from the threads so that they can be checked on
// their own. Every function here is pure and thread-safe.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// Protocol tokens of the playlists the fetcher reads.
inline constexpr std::string_view kM3uHeader = "#EXTM3U";
inline constexpr std::string_view kPlaylistTypeTag = "#EXT-X-PLAYLIST-TYPE";
inline constexpr std::string_view kEndListTag = "#EXT-X-ENDLIST";
inline constexpr std::string_view kStreamInfTag = "#EXT-X-STREAM-INF";
inline constexpr std::string_view kMediaSequenceTag = "#EXT-X-MEDIA-SEQUENCE:";
inline constexpr std::string_view kTargetDurationTag = "#EXT-X-TARGETDURATION:";

// What one playlist text says.
struct PlaylistScan {
  bool sawHeader = false;      // "#EXTM3U" seen
  bool isVod = false;          // "#EXT-X-PLAYLIST-TYPE:VOD" or "#EXT-X-ENDLIST" seen
  bool isMaster = false;       // "#EXT-X-STREAM-INF" seen
  std::int64_t mediaSeq = -1;  // "#EXT-X-MEDIA-SEQUENCE:", -1 when absent
  int wait = -1;  // 0.85 × "#EXT-X-TARGETDURATION:" rounded (halves to even); -1 when absent
  std::vector<std::string> segments;  // every address line, resolved against the base
  std::string chosenVariant;          // master playlists: the last address of the highest bandwidth
  int segCount = 0;                   // address lines counted
};

// Reads one playlist (line ends LF or CR LF). Address lines are resolved against baseUrl
// unless they start with "http:" or "https:". A text without "#EXTM3U" is taken as a web page:
// an embedded ".m3u8" address becomes chosenVariant (isMaster set), otherwise nothing is
// listed.
PlaylistScan ScanPlaylist(std::string_view text, const std::string& baseUrl);

// The live filter: keeps only the segments not listed before, given the media sequence of
// this playlist and the end of the last one (segments count + media sequence; updated here
// when mediaSeq ≥ 0). The first playlist, or one without a sequence tag, keeps everything; an
// unchanged one keeps nothing.
std::vector<std::string> FilterNewSegments(std::vector<std::string> segments, std::int64_t mediaSeq,
                                           std::int64_t& lastSeqEnd);

// The quiet-cycle wait in seconds for a target duration: round(0.85 × seconds), halves to the
// even neighbour (10 gives 8, 30 gives 25 before clamping).
int WaitFromTargetDuration(double seconds);
// The wait used between quiet cycles: clamped to 2…15 (absent or 0 gives 2).
int ClampWait(int wait);
// The number of quiet cycles after which the fetcher gives up: round(40 / wait); the fetcher
// ends when the count of quiet cycles exceeds it.
int QuietCycleLimit(int wait);

// Resolves a relative reference against a base address (RFC 3986, section 5.2). An absolute
// reference (with a scheme) is returned as it stands.
std::string ResolveUrl(const std::string& base, const std::string& reference);
// "host[:port]" of an address; empty when it has none.
std::string UrlHostPort(std::string_view url);

// The redirect target named by the "Location" header of a raw header block, resolved against
// url; empty when the block names none.
std::string RedirectTarget(std::string_view headerBlock, const std::string& url);

// True for "rtmp*:*" addresses (case-insensitive).
bool IsRtmpAddress(std::string_view address);

// The value of a "key=value" attribute in a text whose attributes are separated by blanks
// (key compared without case, at the start of a word); empty when absent.
std::string AttributeValue(std::string_view text, std::string_view key);

}  // namespace kvelo
