#pragma once
// The layout rules of the channel list panel that do not depend on the window toolkit: which
// rows carry a group band, how high each row is at a scale and which rows are drawn rich
// (logo, programme bar). Row r shows channel r + 1; entry 0 (the File-or-stream entry) has no
// row. What the panel changes in the list (groups, favourites, the view) is in channel_view.
//
// The functions read the ChannelList and so run where the list lives: on the user-interface
// thread.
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
// The row's channel starts a group and its header band is shown (StartsGroupRow of its
// channel): in the all-channels view, and always on row 0.
bool RowHasGroupBand(const ChannelList& list, int row);
// The row is drawn with logo, programme and archive mark: the option is on, the channel is
// visible and it is not a placeholder ("?").
bool IsRichRow(const ChannelList& list, int row, const RowLayoutOptions& options);
// The height the list asks for row r: 45 or 19 for a visible channel (0 for a hidden one),
// plus 26 for a group band, scaled and capped at 255. A hidden channel without band is 0.
int ChannelRowHeight(const ChannelList& list, int row, const RowLayoutOptions& options);

}  // namespace kvelo
