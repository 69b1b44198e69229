#include "channels/playlist_export.h"

#include "channels/channel.h"
#include "channels/channel_settings.h"
#include "channels/m3u_tokens.h"
#include "util/date_time.h"
#include "util/files.h"
#include "util/text.h"

namespace kvelo {
namespace {

using namespace m3u;

// " name=value", the value in double quotes when it holds a blank or a comma (the loader
// takes the title from the first comma outside double quotes). A value holding a double quote
// is left out: it can be written neither in quotes nor, without moving where the loader sees
// the title start, bare.
void AppendAttribute(std::string& line, std::string_view name, std::string_view value) {
  if (value.find('"') != std::string_view::npos) return;
  line += ' ';
  line += name;
  line += '=';
  const bool quote = value.find_first_of(" ,") != std::string_view::npos;
  if (quote) line += '"';
  line += value;
  if (quote) line += '"';
}

}  // namespace

std::string ExportPlaylistText(const ChannelList& list, std::string_view guideAddress,
                               std::string_view networkCache) {
  if (list.HighIndex <= 0) return {};
  std::string body;
  for (int i = 1; i <= list.HighIndex; ++i) {
    const Channel& channel = list[i];
    std::string line = std::string(kExtInf) + ":-1";
    const std::string guideId = SettingsField(channel.Settings, SettingsFieldId::kGuideId);
    const std::string shift = SettingsField(channel.Settings, SettingsFieldId::kGuideShift);
    const std::string logo = SettingsField(channel.Settings, SettingsFieldId::kLogo);
    if (!guideId.empty()) AppendAttribute(line, kTvgName, guideId);
    if (!shift.empty() && shift != "0") AppendAttribute(line, kTvgShift, shift);
    if (!logo.empty() && logo != channel.Title) AppendAttribute(line, kTvgLogo, logo);
    if (!channel.GroupTitle.empty()) AppendAttribute(line, kGroupTitle, channel.GroupTitle);
    line += " ,";
    line += channel.Title;
    body += line;
    body += "\r\n";
    body += channel.Mrl;
    body += "\r\n";
  }
  body = ReplaceText(body, ":-1 ,", ":-1,");
  body.resize(body.size() - 2);  // no line break after the last line

  std::string header(kExtM3u);
  if (!guideAddress.empty()) {
    header += " url-tvg=\"";
    header += guideAddress;
    header += '"';
  }
  if (!networkCache.empty() && networkCache != "Auto" && networkCache != "300") {
    header += " cache=";
    header += networkCache;
  }
  return header + "\r\n" + body;
}

bool ExportPlaylist(const ChannelList& list, std::string_view guideAddress,
                    std::string_view networkCache, const std::string& path) {
  if (list.HighIndex <= 0) return false;
  return WriteFileAtomic(path, ExportPlaylistText(list, guideAddress, networkCache));
}

std::string ExportFileName() { return FormatDate("yyyy-MM-dd", LocalNow()) + ".m3u"; }

}  // namespace kvelo
