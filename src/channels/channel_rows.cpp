/*
 * Works out which list-panel rows exist, which are drawn rich and how tall each one is. Rows count
 * from 0 and channels from 1, so RowChannel adds one; it checks no bounds, and the public
 * functions call RowExists before using it.
 */
#include "channels/channel_rows.h"

#include <algorithm>

#include "channels/channel_view.h"
#include "util/numbers.h"

namespace kvelo {
namespace {

const Channel& RowChannel(const ChannelList& list, int row) { return list[row + 1]; }

bool StartsGroup(const ChannelList& list, int row) { return !RowChannel(list, row).Group.empty(); }

}  // namespace

int ScaledPixels(int pixels, int scale) {
  return static_cast<int>(RoundHalfEven(static_cast<double>(pixels) * scale / 100.0));
}

bool RowExists(const ChannelList& list, int row) { return row >= 0 && row < list.HighIndex; }

bool RowHasGroupBand(const ChannelList& list, int row) {
  return RowExists(list, row) && StartsGroupRow(list, row + 1);
}

bool IsRichRow(const ChannelList& list, int row, const RowLayoutOptions& options) {
  if (!RowExists(list, row) || !options.programmeInList) return false;
  const Channel& channel = RowChannel(list, row);
  return channel.Visible && channel.Mrl != "?";
}

int ChannelRowHeight(const ChannelList& list, int row, const RowLayoutOptions& options) {
  if (!RowExists(list, row)) return 0;
  const Channel& channel = RowChannel(list, row);
  int base = options.programmeInList && channel.Mrl != "?" ? kRichRowHeight : kCompactRowHeight;
  // A hidden channel can still carry its group's band: the row then measures 26 before scaling
  // instead of vanishing.
  int height = channel.Visible ? base : 0;
  if (RowHasGroupBand(list, row)) height += kGroupBandHeight;
  if (height == 0) return 0;
  // The sum is scaled once, not part by part: 45 + 26 at scale 120 is 85.2, giving 85 pixels.
  return std::min(ScaledPixels(height, options.scale), kMaxRowHeight);
}

}  // namespace kvelo
