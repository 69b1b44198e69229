#include "channels/channel_list_file.h"

#include <array>
#include <fstream>

#include "channels/m3u_tokens.h"
#include "net/hls_playlist.h"
#include "util/case_map.h"
#include "util/text.h"

namespace kvelo {
namespace {

// Tags of HLS media and master playlists; a channel list has none of them.
constexpr std::array<std::string_view, 6> kHlsOnlyTags = {
    kTargetDurationTag,          kStreamInfTag,    kMediaSequenceTag,
    "#EXT-X-I-FRAME-STREAM-INF", kPlaylistTypeTag, kEndListTag,
};

bool IsHlsTag(std::string_view line) {
  for (std::string_view tag : kHlsOnlyTags) {
    // The tag's own name, without the ":" some of the constants carry.
    std::string_view name = tag.substr(0, tag.find(':'));
    if (!StartsWithNoCase(line, name)) continue;
    if (line.size() == name.size()) return true;
    const char next = line[name.size()];
    if (next == ':' || next == ' ' || next == '\t' || next == '\r') return true;
  }
  return false;
}

}  // namespace

bool IsChannelListText(std::string_view text) {
  if (StartsWith(text, m3u::kUtf8Bom)) text.remove_prefix(m3u::kUtf8Bom.size());
  bool sawHeader = false;
  bool sawEntry = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line = TrimView(line);
    if (line.empty()) continue;
    if (!sawHeader) {
      if (!StartsWith(line, m3u::kExtM3u)) return false;
      sawHeader = true;
      continue;
    }
    if (IsHlsTag(line)) return false;
    if (StartsWithNoCase(line, m3u::kExtInf)) sawEntry = true;
  }
  return sawHeader && sawEntry;
}

OpenedFileKind ClassifyOpenedFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return OpenedFileKind::kPlayable;
  std::string head(kOpenedFileSniffBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (in.bad()) return OpenedFileKind::kPlayable;
  head.resize(static_cast<size_t>(in.gcount()));
  // A read cut the last line short: it is judged without its tail, which is harmless for a
  // channel list and cannot hide the header tags an HLS playlist starts with.
  return IsChannelListText(head) ? OpenedFileKind::kChannelList : OpenedFileKind::kPlayable;
}

}  // namespace kvelo
