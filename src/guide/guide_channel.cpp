/*
 * Builds the guide's copy of a channel's data from the channel list, and stores the programme
 * found for it back in the list.
 */
#include "guide/guide_channel.h"

#include "channels/channel_settings.h"

namespace kvelo {

GuideChannel GuideChannelOf(const ChannelList& list, int index) {
  if (index < 0) index = list.CurrentIndex;
  GuideChannel g;
  g.index = index;
  const Channel* channel = list.Find(index);
  // With no such channel, only index is set in the result.
  if (!channel) return g;
  const std::string& settings = channel->Settings.empty() ? list[0].Settings : channel->Settings;
  g.name = channel->Name;
  g.mrl = channel->Mrl;
  g.archiveDepth = channel->ArchiveDepth;
  g.guideId = SettingsField(settings, SettingsFieldId::kGuideId);
  g.guideShift = SettingsField(settings, SettingsFieldId::kGuideShift);
  return g;
}

TProgNow CurrentProgrammeOfChannel(GuideStore& store, ChannelList& list, int index,
                                   int commonShiftHours, DateTime now) {
  const GuideChannel channel = GuideChannelOf(list, index);
  const TProgNow result = CurrentProgramme(store, channel, commonShiftHours, now);
  // Tests channel.index, not index, because a negative argument has been resolved there; entry 0
  // holds shared settings and gets no record.
  if (channel.index > 0 && list.Find(channel.index)) list[channel.index].NowPlaying = result;
  return result;
}

std::vector<GuideChannel> GuideChannelsOf(const ChannelList& list) {
  std::vector<GuideChannel> channels;
  // Unknown indices still yield an entry, so element k is channel k + 1.
  for (int i = 1; i <= list.HighIndex; ++i) channels.push_back(GuideChannelOf(list, i));
  return channels;
}

}  // namespace kvelo
