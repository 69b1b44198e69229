/*
 * Converts the settings record between text and an array of fields, forms the keys it is stored
 * under and chooses a channel's settings during a list load. ChooseChannelSettings stores nothing:
 * it returns the chosen text with two flags for the caller to act on.
 */
#include "channels/channel_settings.h"

#include "channels/channel.h"
#include "util/md5.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

std::string SettingsField(std::string_view settings, int n) { return GetField(settings, '|', n); }

bool IsAbsentChannelSetting(std::string_view stored) {
  return stored == kStoredAsPlaylist || StartsWith(stored, kZeroPictureSettings);
}

ChannelSettings ChannelSettings::Parse(std::string_view text) {
  ChannelSettings result;
  for (int n = 1; n <= kSettingsFieldCount; ++n) result.fields_[n - 1] = SettingsField(text, n);
  return result;
}

int ChannelSettings::IntField(SettingsFieldId id) const { return ParseLeadingInt(Field(id)); }

std::string ChannelSettings::ToText() const {
  std::string text = "|";
  for (const std::string& value : fields_) {
    for (char c : value)
      if (c != '|') text += c;
    text += '|';
  }
  return text;
}

std::string ChannelKey(const ChannelList& list, int index) {
  const Channel& channel = list[index];
  return list.KeyByName ? Md5Hex(channel.Name) : channel.Mrl;
}

std::string ChannelHashKey(const std::string& channelKey) { return "hash_" + channelKey; }

SettingsChoice ChooseChannelSettings(const SettingsChoiceInput& input) {
  SettingsChoice choice;
  std::string settings(input.stored);
  // A differing hash counts only for a fetched list, so text that did not come from its source
  // cannot displace a stored record this way.
  const bool hashChanged = input.storedHash != input.newHash && input.fetched;
  // A stored "-" means "the playlist's settings": taking the new ones overwrites nothing the
  // user made, so only a real stored record counts as overwritten.
  const bool ownStored = !settings.empty() && !IsAbsentChannelSetting(settings);
  // Must follow ownStored, which needs the value as stored; after this line a "-" can no longer be
  // told from a real record.
  if (IsAbsentChannelSetting(settings)) settings = std::string(input.playlistSettings);
  if (!input.attributes.empty() && (settings.empty() || input.overwriteAll || hashChanged)) {
    // Has to run before settings is overwritten, since it tests the old value. When overwriteAll
    // alone replaces a stored record, both flags stay false.
    choice.isNew = settings.empty() || hashChanged;
    choice.changed = hashChanged && ownStored;
    settings = std::string(input.playlistSettings);
  }
  choice.settings = std::move(settings);
  return choice;
}

}  // namespace kvelo
