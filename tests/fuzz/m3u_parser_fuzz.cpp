// Fuzz target for the channel-list line loop: any bytes parse without a crash, keep the
// list's invariants (unique names, non-empty addresses, group headers on the runs of each
// group, entries left out only when the list is full), and the export of the result parses
// again. Seeds: tests/fuzz/corpus/m3u_parser_fuzz/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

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
  const kvelo::M3uParseResult result = kvelo::ParseM3u(*list, text, options);
  if (list->HighIndex < 0 || list->HighIndex > kvelo::ChannelList::kMaxPlaylistChannels) abort();
  if (result.addedChannels != list->HighIndex) abort();
  // Entries are left out only once the list is full.
  if (result.leftOutEntries < 0) abort();
  if (result.leftOutEntries > 0 && list->HighIndex != kvelo::ChannelList::kMaxPlaylistChannels)
    abort();
  std::unordered_set<std::string_view> names;
  for (int i = 1; i <= list->HighIndex; ++i) {
    const kvelo::Channel& channel = (*list)[i];
    if (!names.insert(channel.Name).second) abort();  // names are unique
    // An address is a line that is neither blank nor a tag line.
    if (channel.Mrl.empty()) abort();
    // Group heads each run of one group; "$top" heads a list that starts without a group.
    const bool runStarts = i == 1 || channel.GroupTitle != (*list)[i - 1].GroupTitle;
    const std::string expectedGroup = !channel.GroupTitle.empty() && runStarts ? channel.GroupTitle
                                      : i == 1                                 ? "$top"
                                                                               : "";
    if (channel.Group != expectedGroup) abort();
  }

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
