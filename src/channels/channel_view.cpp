/*
 * Edits view state held in the channel entries, then reports the touched index range once, after
 * the last write. Guards run first, so a refused call leaves the list unchanged. A group is a run
 * of entries beginning where Group is non-empty; folding it only rewrites Visible.
 */
#include "channels/channel_view.h"

#include "app/user_interface.h"
#include "channels/channel.h"

namespace kvelo {

bool StartsGroupRow(const ChannelList& list, int index) {
  const Channel* channel = index >= 1 ? list.Find(index) : nullptr;
  return channel && !channel->Group.empty() && (list.ShowAll || index == 1);
}

// With HighIndex 6 and Group set on channels 1 and 4, index 1 gives 3 and index 4 gives 6.
int GroupEnd(const ChannelList& list, int index) {
  int last = index;
  while (last + 1 <= list.HighIndex && list[last + 1].Group.empty()) ++last;
  return last;
}

bool ToggleGroup(ChannelList& list, UserInterface& ui, int index, GroupToggle mode) {
  // ShowAll is tested separately because StartsGroupRow also accepts channel 1 in the
  // favourites-only view.
  if (!list.ShowAll || !StartsGroupRow(list, index)) return false;
  const bool visible =
      mode == GroupToggle::kToggle ? !list[index].Visible : mode == GroupToggle::kExpand;
  const int last = GroupEnd(list, index);
  for (int i = index; i <= last; ++i) list[i].Visible = visible;
  ui.ChannelRowsChanged(list, index, last);
  return true;
}

bool SetAllGroupsExpanded(ChannelList& list, UserInterface& ui, bool expanded) {
  if (!list.ShowAll || list.HighIndex < 1) return false;
  for (int i = 1; i <= list.HighIndex; ++i) list[i].Visible = expanded;
  ui.ChannelRowsChanged(list, 1, list.HighIndex);
  return true;
}

bool ToggleFavourite(ChannelList& list, UserInterface& ui, int index) {
  if (!list.ShowAll || index < 1 || !list.Find(index)) return false;
  list[index].Favourite = !list[index].Favourite;
  ui.ChannelRowsChanged(list, index, index);
  return true;
}

bool ShowFavouritesOnly(ChannelList& list, UserInterface& ui, bool favouritesOnly) {
  if (list.ShowAll == !favouritesOnly) return false;
  // Must precede the loop, which reads the new ShowAll for every entry, entry 0 included.
  list.ShowAll = !favouritesOnly;
  for (int i = 0; i <= list.HighIndex; ++i) list[i].Visible = list[i].Favourite || list.ShowAll;
  ui.ChannelRowsChanged(list, 0, list.HighIndex);
  return true;
}

ListViewMemory CaptureListView(const ChannelList& list) {
  ListViewMemory memory;
  for (int i = 0; i <= list.HighIndex; ++i) {
    const Channel& channel = list[i];
    // The run's first channel alone decides, as only it carries Group; two collapsed runs of one
    // group add the name twice.
    if (!channel.Group.empty() && list.ShowAll && !channel.Visible)
      memory.collapsedGroups += channel.Group + "|";
    if (channel.Favourite) memory.favourites += channel.Name + "|";
  }
  memory.favouritesOnly = !list.ShowAll;
  return memory;
}

}  // namespace kvelo
