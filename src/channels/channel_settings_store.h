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

// The default size limit of the per-channel section ("mrl-settings-limit"): the bytes of its
// key lines ("key=value" and the line break) that the loader's write-back keeps at most.
inline constexpr std::int64_t kDefaultChannelSectionLimitBytes = 1048576;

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

  // The shutdown's write-back: every entry 0...HighIndex, Settings, or "-" when they equal
  // PlaylistSettings, under ChannelKey; entry 0 always in full under "?", the key it is read
  // under (also with name keys), and not replaced by a later channel that shares that key.
  // With withHashes also AttrHash under "hash_" + ChannelKey for entries >= 1. Keys already
  // stored change in place, the others of the section stay. One atomic rewrite. Returns false
  // when the file could not be written.
  bool WriteBack(const ChannelList& list, bool withHashes);

  // The loader's write-back: the same values (with the hashes), but the section is rewritten
  // as the list's keys followed by the keys of channels absent from the list, those seen most
  // recently first (as last loaded). Settings of channels that left the list therefore
  // survive until the list brings them back. When the section would pass limitBytes (its key
  // lines with their line breaks), absent channels are dropped from the least recently seen
  // on, a key together with its "hash_" key; the list's own keys are always written. One
  // atomic rewrite of what Load read. Returns false when the file could not be written.
  bool WriteBackKeepingAbsent(const ChannelList& list, std::int64_t limitBytes);

 private:
  // The values the write-backs store for the list, in list order.
  IniValues ListValues(const ChannelList& list, bool withHashes) const;

  SettingsStore store_;
  // lower-cased escaped key -> value (first occurrence)
  std::unordered_map<std::string, std::string> values_;
  // the section as last loaded: stored keys and values in file order, first occurrences only
  IniValues loaded_;
};

}  // namespace kvelo
