// Fuzz target for the channel-list line loop: any bytes parse without a crash, keep the
// list's invariants, and the export of the result parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "channels/channel.h"
#include "channels/m3u_parser.h"
#include "channels/playlist_export.h"
#include "util/text.h"

namespace {

std::unique_ptr<kvelo::ChannelList> NewList() {
  auto list = std::make_unique<kvelo::ChannelList>();
  (*list)[0].Mrl = "?";
  (*list)[0].Name = "Файл или поток";
  list->HighIndex = 0;
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static std::unique_ptr<kvelo::ChannelList> list = NewList();  // reused: 2048 entries
  list->HighIndex = 0;
  list->KeyByName = false;
  kvelo::M3uParseOptions options;
  options.useCollapseAttr = size % 2 == 0;
  kvelo::ParseM3u(*list, text, options);
  if (list->HighIndex < 0 || list->HighIndex > kvelo::ChannelList::kMaxPlaylistChannels) abort();
  for (int i = 1; i <= list->HighIndex; ++i)
    for (int j = 1; j < i; ++j)
      if ((*list)[i].Name == (*list)[j].Name) abort();  // names are unique

  // The loop's attribute look-up is TagAttribute's, on any text.
  for (std::string_view name : {"tvg-id", "group-title", "a"})
    if (kvelo::M3uAttribute(text.substr(0, 4096), name) !=
        kvelo::TagAttribute(text.substr(0, 4096), name))
      abort();

  const std::string exported = kvelo::ExportPlaylistText(*list, "http://g/x", "1000");
  auto again = NewList();
  kvelo::ParseM3u(*again, exported, options);
  return 0;
}
