#pragma once
// Per-channel settings: the '|'-separated ChannelSettings record (nineteen values between a
// leading and a trailing '|'), its defaults, the key a channel's record is stored under, and
// the rule that picks a channel's settings when a list is loaded.
// All functions are pure and thread-safe; storing goes through SettingsStore (the per-channel
// section "Settings_MRLs"), see channel_settings_store.h.
#include <array>
#include <string>
#include <string_view>

namespace kvelo {

class ChannelList;

// The fixed default record, also the settings of entry 0 when nothing is stored.
inline constexpr std::string_view kDefaultChannelSettings =
    "|1|100|100|0|100|100|1|None|0|||||0||0|0|0||";
inline std::string DefaultChannelSettings() { return std::string(kDefaultChannelSettings); }

// A stored value that means "nothing stored": exactly "-", or a record whose picture values
// are all zero (it starts with this text).
inline constexpr std::string_view kStoredAsPlaylist = "-";
inline constexpr std::string_view kZeroPictureSettings = "|1|0|0|0|0|0|";

// Field numbers of the record (field 0 and 20 are always empty; 10, 11 empty; 14 "0").
enum class SettingsFieldId : int {
  kMarker = 1,
  kContrast = 2,
  kBrightness = 3,
  kHue = 4,
  kSaturation = 5,
  kGamma = 6,
  kDeinterlace = 7,
  kAspectRatio = 8,
  kCropOn = 9,
  kCropX = 12,
  kCropY = 13,
  kConstantZero = 14,
  kGuideId = 15,
  kGuideShift = 16,
  kAudioTrack = 17,
  kMono = 18,
  kLogo = 19,
};
inline constexpr int kSettingsFieldCount = 19;  // fields 1...19

// Field n of a settings text: the text between the n-th and the (n+1)-th '|'; empty when no
// further '|' follows (so fields of a short or empty text read as empty).
std::string SettingsField(std::string_view settings, int n);
inline std::string SettingsField(std::string_view settings, SettingsFieldId id) {
  return SettingsField(settings, static_cast<int>(id));
}

// True for "-" and for texts that start with "|1|0|0|0|0|0|".
bool IsAbsentChannelSetting(std::string_view stored);

// The record as nineteen texts, for code that reads or changes single values (the settings
// panel, option building). Values keep their text form ("+3", "-4.5" stay as they are).
class ChannelSettings {
 public:
  // All nineteen values empty; use Parse(kDefaultChannelSettings) for the defaults.
  ChannelSettings() = default;
  // Splits a record; missing fields (a short text) are empty.
  static ChannelSettings Parse(std::string_view text);

  const std::string& Field(SettingsFieldId id) const { return fields_[Slot(id)]; }
  void SetField(SettingsFieldId id, std::string value) { fields_[Slot(id)] = std::move(value); }
  // The value read as an integer (optional sign, leading digits; 0 when none).
  int IntField(SettingsFieldId id) const;

  // "|" + the nineteen values joined by "|" + "|". A value holding '|' would break the
  // record, so '|' inside values is dropped.
  std::string ToText() const;

 private:
  static int Slot(SettingsFieldId id) { return static_cast<int>(id) - 1; }
  std::array<std::string, kSettingsFieldCount> fields_{};
};

// The key a channel's settings are stored under: its Mrl, or with KeyByName the MD5 (lower
// case hex) of its Name.
std::string ChannelKey(const ChannelList& list, int index);
// The key of the attribute hash stored beside it.
std::string ChannelHashKey(const std::string& channelKey);

// Inputs of the choice of a channel's Settings when a list is loaded.
struct SettingsChoiceInput {
  std::string_view attributes;        // the entry's attribute text A (may be empty)
  std::string_view playlistSettings;  // P, built from A (empty when A is empty)
  std::string_view stored;            // value stored under ChannelKey ("" when none)
  std::string_view storedHash;        // value under "hash_" + key (newHash when none)
  std::string_view newHash;           // the freshly computed AttrHash
  bool fetched = false;               // the text came from its source in this load
  bool overwriteAll = false;          // the playlist-settings-win flag
};

struct SettingsChoice {
  std::string settings;  // the channel's Settings
  bool isNew = false;    // nothing was stored or the attributes changed (counts as new)
  // The attribute hash differs on a fetched list and the channel's own stored record was
  // replaced ("m3u intelli update"); a stored "-" is replaced silently.
  bool changed = false;
};

// The choice itself: a "-" or all-zero stored value means the playlist's settings; with
// attributes, the playlist's settings win when nothing was stored, when overwriteAll, or when
// the attribute hash changed on a fetched list. Logging is left to the caller (changed).
SettingsChoice ChooseChannelSettings(const SettingsChoiceInput& input);

}  // namespace kvelo
