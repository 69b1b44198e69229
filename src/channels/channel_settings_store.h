#pragma once
// The per-channel section of the user settings file ("Settings_MRLs", or "Settings_MRLs_" +
// the profile name): ChannelSettings under ChannelKey and attribute hashes under "hash_" +
// ChannelKey.
//
// A load reads the whole section once (Load) and then looks keys up in memory, so that a list
// of 2047 channels does not parse the settings file 4094 times; the write-back is one atomic
// rewrite of the file. Keys compare case-insensitively, as everywhere in settings files; when a
// key occurs twice the first one counts.
// Not thread-safe: one object is used by one load on the user-interface thread. The file
// functions underneath are safe against other threads and processes.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/settings_store.h"

namespace kvelo {

class ChannelList;

// A settings file above this size loses its whole per-channel section before the loader's
// write-back (when the list has at least kEraseMinChannels channels), so that the settings of
// channels that left the list disappear.
inline constexpr std::int64_t kEraseSectionAboveBytes = 65536;
inline constexpr int kEraseMinChannels = 5;

class ChannelSettingsStore {
 public:
  // The section of the settings store (by default the current profile's).
  explicit ChannelSettingsStore(SettingsStore store = SettingsStore());

  std::string File() const { return store_.UserFile(); }
  std::string Section() const { return store_.ChannelSectionName(); }

  // Reads the section into memory (a missing file or section gives no keys).
  void Load();
  // The value under key as last loaded, or def when the key is missing. Writes do not change
  // the loaded copy.
  std::string Read(std::string_view key, std::string_view def) const;
  // The value under key ("" when missing) and the hash under "hash_" + key (hashDefault when
  // missing), as last loaded.
  std::pair<std::string, std::string> ReadWithHash(std::string_view key,
                                                   std::string_view hashDefault) const;

  // ReadChannelSetting / WriteChannelSetting / EraseChannelSettings: single file accesses that
  // do not use the loaded copy. Write and Erase return false on a write error.
  std::string ReadChannelSetting(std::string_view key, std::string_view def) const;
  bool WriteChannelSetting(std::string_view key, std::string_view value);
  bool EraseChannelSettings();

  // Writes back every entry 0...HighIndex: Settings, or "-" when they equal PlaylistSettings,
  // under ChannelKey; entry 0 always in full under "?", the key it is read under (also with
  // name keys), and not replaced by a later channel that shares that key. With withHashes also
  // AttrHash under "hash_" + ChannelKey for entries >= 1. With eraseWhenLarge, a file above
  // kEraseSectionAboveBytes and a list of at least kEraseMinChannels channels replace the
  // section instead of updating it. One atomic rewrite. Returns false when the file could not
  // be written.
  bool WriteBack(const ChannelList& list, bool withHashes, bool eraseWhenLarge);

 private:
  SettingsStore store_;
  // lower-cased escaped key -> value (first occurrence)
  std::unordered_map<std::string, std::string> values_;
};

}  // namespace kvelo
