#include "channels/channel.h"

#include <algorithm>

#include "util/md5.h"
#include "util/text.h"

namespace kvelo {

void Channel::Clear() {
  Mrl.clear();
  Name.clear();
  Title.clear();
  Settings.clear();
  PlaylistSettings.clear();
  Group.clear();
  GroupTitle.clear();
  Visible = true;
  Favourite = false;
  NowPlaying = TProgNow();
  ArchiveDepth = 0;
}

ChannelList::ChannelList() : items_(new Channel[kCapacity]) {}

Channel* ChannelList::Find(int index) {
  if (index < 0 || index > HighIndex || index >= kCapacity) return nullptr;
  return &items_[index];
}

const Channel* ChannelList::Find(int index) const {
  if (index < 0 || index > HighIndex || index >= kCapacity) return nullptr;
  return &items_[index];
}

int ChannelList::FindByName(std::string_view name) const {
  const int high = std::min(HighIndex, kCapacity - 1);
  for (int i = 0; i <= high; ++i)
    if (items_[i].Name == name) return i;
  return -1;
}

int ChannelList::FindByMrl(std::string_view mrl) const {
  const int high = std::min(HighIndex, kCapacity - 1);
  int found = -1;
  for (int i = 0; i <= high; ++i) {
    if (items_[i].Mrl == mrl) {
      found = i;
      break;
    }
  }
  // The hash forms let the remote control, the scheduler and modules name a channel by the
  // key the settings store uses. Only a lower-case hash can equal a digest.
  if (mrl.size() == 32 && IsDigits(mrl, true)) {
    for (int i = 0; i <= high; ++i)
      if (Md5Hex(items_[i].Name) == mrl || Md5Hex(items_[i].Mrl) == mrl) return i;
  }
  return found;
}

void ChannelList::ClearEntries() {
  const int high = std::min(HighIndex, kCapacity - 1);
  for (int i = 0; i <= high; ++i) items_[i].Clear();
}

}  // namespace kvelo
