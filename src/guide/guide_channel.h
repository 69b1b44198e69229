#pragma once
// The guide's view of a channel of the channel list: display name, address, archive depth and
// the GuideId and GuideShift fields of its settings record (a channel without its own record
// uses entry 0's, as everywhere else). Not thread-safe beyond ChannelList's own rules: call
// on the user-interface thread, or from a worker while no list load runs.
#include <vector>

#include "channels/channel.h"
#include "guide/guide_store.h"

namespace kvelo {

// Channel `index` (-1: the channel being played) as the guide sees it.
GuideChannel GuideChannelOf(const ChannelList& list, int index);

// CurrentProgramme of channel `index` (-1: the channel being played); for a channel above 0
// the record is also kept as its NowPlaying (read by the channel list drawing).
TProgNow CurrentProgrammeOfChannel(GuideStore& store, ChannelList& list, int index,
                                   int commonShiftHours, DateTime now);

// Channels 1...HighIndex, for the refresh pass.
std::vector<GuideChannel> GuideChannelsOf(const ChannelList& list);

}  // namespace kvelo
