#include "channels/channel_settings_store.h"

#include "channels/channel.h"
#include "channels/channel_settings.h"
#include "util/case_map.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace kvelo {
namespace {

// The key entry 0 (the File-or-stream entry) is stored under.
constexpr std::string_view kEntry0Key = "?";

// The stored form of a key (most keys need no escaping), lower-cased.
// One pass decides and folds the usual plain ASCII key; a per-byte set search would call
// memchr for every byte of the key.
std::string MapKey(std::string_view key) {
  bool plain = !key.empty();
  bool ascii = true;
  for (char c : key) {
    if (c == '=' || c == '|') {
      plain = false;
      break;
    }
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  if (!plain) return LowerCase(EscapeIniKey(key));
  return ascii ? AsciiLowerCase(key) : LowerCase(key);
}
}  // namespace

ChannelSettingsStore::ChannelSettingsStore(SettingsStore store) : store_(std::move(store)) {}

void ChannelSettingsStore::Load() {
  values_.clear();
  for (auto& [key, value] : store_.ReadChannelSettings())
    values_.emplace(LowerCase(std::move(key)), std::move(value));
}

std::string ChannelSettingsStore::Read(std::string_view key, std::string_view def) const {
  auto found = values_.find(MapKey(key));
  return found == values_.end() ? std::string(def) : found->second;
}

std::pair<std::string, std::string> ChannelSettingsStore::ReadWithHash(
    std::string_view key, std::string_view hashDefault) const {
  // The hash key is escaped as a whole, as the write-back stores it: "hash_" + an escaped
  // empty key ("$empty") is not the stored form of "hash_" + "".
  auto value = values_.find(MapKey(key));
  auto hash = values_.find(MapKey(ChannelHashKey(std::string(key))));
  return {value == values_.end() ? std::string() : value->second,
          hash == values_.end() ? std::string(hashDefault) : hash->second};
}

std::string ChannelSettingsStore::ReadChannelSetting(std::string_view key,
                                                     std::string_view def) const {
  return store_.ReadChannelSetting(key, def);
}

bool ChannelSettingsStore::WriteChannelSetting(std::string_view key, std::string_view value) {
  return store_.WriteChannelSetting(key, value);
}

bool ChannelSettingsStore::EraseChannelSettings() { return store_.EraseChannelSettings(); }

bool ChannelSettingsStore::WriteBack(const ChannelList& list, bool withHashes,
                                     bool eraseWhenLarge) {
  IniValues values;
  values.reserve((list.HighIndex + 1) * (withHashes ? 2 : 1));
  // Entry 0 is stored in full under its key; a channel sharing that key (the placeholder's
  // address "?", a channel named like entry 0 with name keys) must not overwrite it with its
  // own copy or with "-".
  // Entry 0 is read under "?" whatever the key form, so it is written there too: under the
  // name key its settings would never be read back.
  // The stored form of a key is "?" only for the key "?" itself: folding keeps the length and
  // maps no other byte to "?", and an escaped key is never a single byte. So comparing the
  // keys themselves spares folding every key.
  for (int i = 0; i <= list.HighIndex; ++i) {
    const Channel& channel = list[i];
    const std::string key = i == 0 ? std::string(kEntry0Key) : ChannelKey(list, i);
    std::string value = (channel.Settings != channel.PlaylistSettings || i == 0)
                            ? channel.Settings
                            : std::string(kStoredAsPlaylist);
    if (i == 0 || key != kEntry0Key) values.emplace_back(key, std::move(value));
    if (withHashes && i >= 1 && static_cast<size_t>(i) < list.AttrHash.size())
      values.emplace_back(ChannelHashKey(key), list.AttrHash[i]);
  }
  const std::string file = store_.UserFile();
  const bool erase = eraseWhenLarge && list.HighIndex >= kEraseMinChannels &&
                     FileSize64(file) > kEraseSectionAboveBytes;
  // Erasing and writing in one rewrite, so that a crash between the two cannot lose the
  // settings of the channels that stay.
  if (erase) return IniReplaceSection(file, store_.ChannelSectionName(), values);
  return store_.WriteChannelSettings(values);
}

}  // namespace kvelo
