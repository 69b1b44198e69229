#pragma once
// Access to the settings: the section "Settings" of the user settings file (U) and of the
// provider preset file (P), the two-level provider/user lookup (P→U: the provider value is the
// default of the user value), the profile-name prefix of provider-dependent keys, and the
// per-channel section "Settings_MRLs" (+ "_" + ProfileName).
//
// Every call is a synchronous file access through util/ini_file.h: a write is visible to the
// next read at once, also in other processes. Reads of a missing file give the default and
// never touch the disk; writes go to the user settings file and create it when missing.
// Values: texts as they are (one line, at most 4095 characters on reading); integers in
// decimal, read as the leading (optionally signed) decimal number; flags "1"/"0", read as
// set when the number is not 0.
//
// A SettingsStore holds only file names and the profile name, fixed at construction; every
// member function is thread-safe.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings_keys.h"
#include "util/ini_file.h"

namespace kvelo {

inline constexpr std::string_view kSettingsSection = "Settings";
inline constexpr std::string_view kChannelSettingsSection = "Settings_MRLs";

enum class SettingWriteStatus {
  kOk,
  kUnknownKey,    // not a key of the table
  kProviderOnly,  // a P key: it is read from the provider preset file only, so writing the
                  // user settings file would change nothing
  kBadValue,      // not a number for an int or flag key
  kWriteFailed,   // the file could not be written (the previous file is unchanged)
};

class SettingsStore {
 public:
  // The files of the current profile: construct it after InitProfile (before, every read
  // gives the default and every write fails). The provider preset file is looked up at every
  // read, since it is chosen by whether it exists.
  SettingsStore();
  // Explicit files (tools and tests). An empty providerFile means there is none.
  SettingsStore(std::string userFile, std::string providerFile, std::string profileName);

  const std::string& ProfileName() const { return profileName_; }
  std::string UserFile() const;
  std::string ProviderFile() const;

  // ---- reads by key, default and source (section "Settings") ----
  std::string ReadText(std::string_view key, std::string_view defaultValue,
                       SettingSource source = SettingSource::kUser) const;
  bool ReadBool(std::string_view key, bool defaultValue,
                SettingSource source = SettingSource::kUser) const;
  int ReadInt(std::string_view key, int defaultValue,
              SettingSource source = SettingSource::kUser) const;
  // The same with the key prefixed by ProfileName + "_" when a profile name is set.
  std::string ReadTextPrefixed(std::string_view key, std::string_view defaultValue,
                               SettingSource source = SettingSource::kUser) const;
  bool ReadBoolPrefixed(std::string_view key, bool defaultValue,
                        SettingSource source = SettingSource::kUser) const;
  int ReadIntPrefixed(std::string_view key, int defaultValue,
                      SettingSource source = SettingSource::kUser) const;

  // ---- writes (always the user settings file, section "Settings") ----
  bool WriteText(std::string_view key, std::string_view value) const;
  bool WriteBool(std::string_view key, bool value) const;
  bool WriteInt(std::string_view key, int value) const;
  bool WriteTextPrefixed(std::string_view key, std::string_view value) const;
  bool WriteBoolPrefixed(std::string_view key, bool value) const;
  bool WriteIntPrefixed(std::string_view key, int value) const;
  // Many keys in one rewrite (the shutdown writes its batch this way). Keys are taken as
  // given (apply PrefixedKey yourself).
  bool WriteMany(const IniValues& values) const;

  // The key as stored: ProfileName + "_" + key when a profile name is set, else the key.
  std::string PrefixedKey(std::string_view key) const;

  // ---- table-driven access: the row's source, prefix, default and limits ----
  // The value as text (flags "0"/"1", integers in decimal, limited to the row's range).
  // A key of source "U, or P→U while no module has set a value" is read as P→U (callers that
  // know a module has set the value read it with ReadText(..., kUser)). An unknown key gives
  // an empty text. The context supplies what computed defaults need; without it they use
  // what the store can read (other keys) and fall back to the row's plain default.
  std::string Read(std::string_view key, const SettingDefaultContext* context = nullptr) const;
  // The same for a row given directly (also one that is not in the table).
  std::string ReadRow(const SettingKey& row, const SettingDefaultContext* context = nullptr) const;
  int ReadInt(std::string_view key) const;
  bool ReadBool(std::string_view key) const;
  // The default the table gives for the key in this store's surroundings.
  std::string DefaultOf(const SettingKey& row,
                        const SettingDefaultContext* context = nullptr) const;
  // True when the user settings file (or for P keys the provider file) holds the key.
  bool IsStored(const SettingKey& row) const;
  // Writes the value under the row's stored key: texts as one line, int keys as the leading
  // number (the value must start with one), flag keys as "1" for any non-zero number.
  SettingWriteStatus Write(std::string_view key, std::string_view value) const;

  // ---- the per-channel section ----
  std::string ChannelSectionName() const;
  std::string ReadChannelSetting(std::string_view key, std::string_view defaultValue) const;
  bool WriteChannelSetting(std::string_view key, std::string_view value) const;
  // Every key of the section in file order (as stored).
  IniValues ReadChannelSettings() const;
  // Many channels in one rewrite of the file.
  bool WriteChannelSettings(const IniValues& values) const;
  bool EraseChannelSettings() const;

 private:
  std::string ReadFrom(std::string_view key, std::string_view defaultValue,
                       SettingSource source) const;
  SettingDefaultContext StoreContext(const SettingDefaultContext* context) const;

  bool boundToProfile_ = false;  // files follow Profile() (the profile folder is ensured)
  std::string userFile_;
  std::string providerFile_;
  std::string profileName_;
};

// The byte limit of one unpacking: the setting "unpack-limit-mb" in bytes (gzip files and
// archive extraction, see util/gzip.h and util/archive.h).
std::int64_t UnpackLimitBytes(const SettingsStore& store);

}  // namespace kvelo
