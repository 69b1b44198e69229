#pragma once
// What the views of the channel list (the list panel and its menu, the remote control) change
// in the ChannelList: collapsed groups, favourite marks and the favourites-only view. Each
// operation changes the entries and then tells the user interface which entries changed
// (UserInterface::ChannelRowsChanged), so that every view of the list follows the one source.
//
// User-interface thread only (the list belongs to it). Failures are values: an operation that
// does not apply (wrong view, a channel that starts no group) changes nothing, says nothing
// and returns false.
#include <string>

namespace kvelo {

class ChannelList;
class UserInterface;

// True when channel `index` carries a group header: its Group is set and either the
// all-channels view is on or it is the first channel.
bool StartsGroupRow(const ChannelList& list, int index);

// The last channel of the group that starts at `index`: the channel before the next group
// start, at most HighIndex.
int GroupEnd(const ChannelList& list, int index);

enum class GroupToggle { kCollapse, kExpand, kToggle };

// The group starting at channel `index` collapses, expands or flips (every channel of it takes
// the new state of its first channel). All-channels view only.
bool ToggleGroup(ChannelList& list, UserInterface& ui, int index, GroupToggle mode);

// Every channel expanded or collapsed ("Развернуть всё", "Свернуть всё"); all-channels view
// only.
bool SetAllGroupsExpanded(ChannelList& list, UserInterface& ui, bool expanded);

// Flips the favourite mark of channel `index` (1…HighIndex); all-channels view only.
bool ToggleFavourite(ChannelList& list, UserInterface& ui, int index);

// Switches between the all-channels view and the favourites-only view; when the view changes,
// every channel's Visible becomes its Favourite mark or true (the all-channels view shows all).
bool ShowFavouritesOnly(ChannelList& list, UserInterface& ui, bool favouritesOnly);

// What the list keeps of its view from one load (and one run) to the next: the names of the
// collapsed groups and of the favourite channels, each followed by "|", and whether the
// favourites-only view is on. A group counts as collapsed only in the all-channels view (the
// favourites view hides channels for another reason).
struct ListViewMemory {
  std::string collapsedGroups;  // "playlist-collapse"
  std::string favourites;       // "playlist-favs"
  bool favouritesOnly = false;  // "playlist-filter" = 1
};
ListViewMemory CaptureListView(const ChannelList& list);

}  // namespace kvelo
