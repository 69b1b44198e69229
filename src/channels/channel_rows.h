#pragma once
// The layout rules of the channel list view that do not depend on the window toolkit: which
// rows start a group band, how high each row is at a scale, which rows are drawn rich (logo,
// programme bar) and how groups collapse and the view filter changes. Row r shows channel
// r + 1; entry 0 (the File-or-stream entry) has no row.
//
// Every function reads or changes the ChannelList and so runs where the list lives: on the
// user-interface thread.
#include "channels/channel.h"

namespace kvelo {

// Unscaled pixel measures of a row.
inline constexpr int kCompactRowHeight = 19;
inline constexpr int kRichRowHeight = 45;
inline constexpr int kGroupBandHeight = 26;
// A list row cannot be higher than this (the list control keeps heights in one byte).
inline constexpr int kMaxRowHeight = 255;

struct RowLayoutOptions {
  int scale = 100;               // "playlist-scale", percent (100, 120, 140, ...)
  bool programmeInList = false;  // "playlist-style" = 0: rich rows with logo and programme
};

// s(x) = round(x × scale / 100), halves to the even neighbour.
int ScaledPixels(int pixels, int scale);

// Row r of the list (0 ... HighIndex - 1); false for rows outside the list.
bool RowExists(const ChannelList& list, int row);
// The row's channel starts a group and its header band is shown: in the all-channels view,
// and always on row 0.
bool RowHasGroupBand(const ChannelList& list, int row);
// The row is drawn with logo, programme and archive mark: the option is on, the channel is
// visible and it is not a placeholder ("?").
bool IsRichRow(const ChannelList& list, int row, const RowLayoutOptions& options);
// The height the list asks for row r: 45 or 19 for a visible channel (0 for a hidden one),
// plus 26 for a group band, scaled and capped at 255. A hidden channel without band is 0.
int ChannelRowHeight(const ChannelList& list, int row, const RowLayoutOptions& options);

// Collapses (mode 0), expands (1) or toggles (-1) the group that starts at row r: every
// channel from r up to the next group start gets Visible set. Only in the all-channels view
// and only for a row that starts a group; returns whether anything was changed.
inline constexpr int kToggle = -1, kCollapse = 0, kExpand = 1;
bool ToggleGroup(ChannelList& list, int row, int mode);
// Switches between the all-channels view (showAll) and the favourites view: every channel's
// Visible becomes Favourite or showAll. Returns whether the view changed.
bool SetChannelView(ChannelList& list, bool showAll);
// In the all-channels view: every channel's Visible = expand ("Развернуть всё" / "Свернуть
// всё"). Returns whether the view allowed it.
bool SetAllGroupsExpanded(ChannelList& list, bool expand);

}  // namespace kvelo
