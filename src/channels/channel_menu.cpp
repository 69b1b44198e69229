/*
 * Derives menu captions, menu column breaks and logo addresses from the channel list without
 * changing it. For logos, ChannelLogoKey picks the key, ChannelLogoAddress accepts it only when it
 * is an address, and ChannelLogoAddresses collects the distinct results.
 */
#include "channels/channel_menu.h"

#include <algorithm>
#include <unordered_set>

#include "channels/channel.h"
#include "channels/channel_settings.h"
#include "channels/logo_lookup.h"
#include "util/text.h"

namespace kvelo {

std::string ChannelMenuCaption(const ChannelList& list, int index) {
  return std::to_string(index) + ". " + DoubleAmpersands(list[index].Title);
}

std::vector<MenuBreak> ChannelMenuBreaks(int highIndex, const MenuMetrics& metrics) {
  // At least two slots, so that writing breaks[1] below stays in bounds for a list with only entry
  // 0; the final resize drops the surplus.
  std::vector<MenuBreak> breaks(static_cast<size_t>(std::max(highIndex + 1, 2)), MenuBreak::kNone);
  // A minimum of 2 keeps the divisor itemHeight - 1 above zero. Screen height 768 and item height
  // 20 give 720 / 19 = 37 rows.
  const int itemHeight = std::max(2, metrics.itemHeight);
  const int rows = std::max(1, (metrics.screenHeight - 48) / (itemHeight - 1));
  const int k = highIndex / rows;
  if (k == 0) {
    breaks[1] = MenuBreak::kColumn;
  } else if (k == 1) {
    // Half the entry count, rounded up: highIndex 50 means 51 entries, so c = 26 and the barred
    // column starts at entry 27.
    const int c = (highIndex + 1) / 2 + ((highIndex + 1) % 2);
    if (c + 1 <= highIndex) breaks[static_cast<size_t>(c + 1)] = MenuBreak::kBarColumn;
  } else {
    for (int s = 1; s <= k; ++s) {
      const int index = 1 + rows * s;
      if (index <= highIndex) breaks[static_cast<size_t>(index)] = MenuBreak::kBarColumn;
    }
  }
  breaks.resize(static_cast<size_t>(std::max(highIndex + 1, 0)));
  return breaks;
}

std::string ChannelLogoKey(const Channel& channel) {
  if (StartsWith(channel.Mrl, kOpenUrlPrefix)) return std::string(kLogoUrl);
  return SettingsField(channel.Settings, SettingsFieldId::kLogo);
}

std::string ChannelLogoAddress(const ChannelList& list, int index) {
  const Channel* channel = list.Find(index);
  if (!channel) return {};
  const std::string key = ChannelLogoKey(*channel);
  if (!IsLogoAddress(key)) return {};
  // A key comes from the channel's own settings, and so does the guide id beside it.
  return LogoAddress(key, channel->Title,
                     SettingsField(channel->Settings, SettingsFieldId::kGuideId));
}

std::vector<std::string> ChannelLogoAddresses(const ChannelList& list) {
  std::vector<std::string> addresses;
  std::unordered_set<std::string> seen;
  for (int i = 1; i <= list.HighIndex; ++i) {
    std::string address = ChannelLogoAddress(list, i);
    // The insert copies the string, which leaves address intact for the move.
    if (!address.empty() && seen.insert(address).second) addresses.push_back(std::move(address));
  }
  return addresses;
}

}  // namespace kvelo
