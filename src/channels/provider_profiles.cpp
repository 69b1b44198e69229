/*
 * Keeps several provider lists in one user settings file, told apart by a key prefix, and changes
 * between them through the "prefix" setting. LoadProviderLists takes a snapshot of the profiles
 * and the running name, and the captions, the delete question and the switch all work on it by
 * index. Switching, adding and deleting write the new prefix first and only then return a
 * ProfileChange with the restart arguments; nullopt means there is nothing to restart for.
 */
#include "channels/provider_profiles.h"

#include <cstdio>

#include "app/profile.h"
#include "app/settings_store.h"
#include "channels/provider_directory.h"
#include "util/case_map.h"
#include "util/ini_file.h"
#include "util/md5.h"
#include "util/text.h"

namespace kvelo {
namespace {

constexpr std::string_view kPrefixKey = "prefix";

bool WritePrefix(const SettingsStore& store, std::string_view name) {
  return store.WriteText(kPrefixKey, name);
}

}  // namespace

// The default profile is always entry 0, even without an address. The others come from their keys:
// "ab12_url-m3u" gives the name "ab12", while plain "url-m3u" (7 characters against the suffix's
// 8) is skipped by the length test, as is a key with an empty name.
std::vector<ProviderProfile> FindProviderProfiles(const std::string& userSettingsFile) {
  std::vector<ProviderProfile> profiles;
  profiles.push_back({std::string(kDefaultProfileName),
                      IniReadText(userSettingsFile, kSettingsSection, kPlaylistAddressKey, "")});
  const std::string suffix = "_" + std::string(kPlaylistAddressKey);
  for (const auto& [key, value] : IniReadSection(userSettingsFile, kSettingsSection)) {
    if (key.size() <= suffix.size()) continue;
    const std::string_view tail = std::string_view(key).substr(key.size() - suffix.size());
    if (!EqualsAsciiNoCase(tail, suffix)) continue;
    std::string name = key.substr(0, key.size() - suffix.size());
    // Names compare without case and the first one found keeps its address, so a prefixed key that
    // spells the default name never replaces entry 0.
    bool seen = false;
    for (const ProviderProfile& profile : profiles) seen = seen || EqualsNoCase(profile.name, name);
    if (!seen) profiles.push_back({std::move(name), value});
  }
  return profiles;
}

// Gives -1 when the running profile has no address key in the file yet; then no item is marked as
// current.
int ProviderLists::CurrentIndex() const {
  for (size_t i = 0; i < profiles.size(); ++i) {
    if (EqualsNoCase(profiles[i].name, currentName)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<ProviderListItem> ProviderLists::Items() const {
  std::vector<ProviderListItem> items;
  const int current = CurrentIndex();
  for (size_t i = 0; i < profiles.size(); ++i) {
    // Addresses often join query parameters with "&", which a menu caption would otherwise take as
    // a shortcut mark.
    const std::string& address = profiles[i].address;
    items.push_back({DoubleAmpersands(address.empty() ? kNoListCaption : address),
                     static_cast<int>(i) == current});
  }
  return items;
}

bool ProviderLists::CanDeleteCurrent() const { return currentName != kDefaultProfileName; }

std::string ProviderLists::DeleteQuestion(const std::string& itemCaption) const {
  const int current = CurrentIndex();
  const std::string address = current >= 0 ? profiles[current].address : std::string();
  return itemCaption + "\"" + address + "\"" + " ?";
}

ProviderLists LoadProviderLists(const SettingsStore& store) {
  ProviderLists lists;
  lists.profiles = FindProviderProfiles(store.UserFile());
  lists.currentName =
      store.ProfileName().empty() ? std::string(kDefaultProfileName) : store.ProfileName();
  return lists;
}

// k must index the same snapshot the items were built from.
std::optional<ProfileChange> SwitchProviderProfile(const SettingsStore& store,
                                                   const ProviderLists& lists, int k) {
  if (k < 0 || k >= static_cast<int>(lists.profiles.size()) || k == lists.CurrentIndex()) {
    return std::nullopt;
  }
  if (!WritePrefix(store, lists.profiles[k].name)) return std::nullopt;
  return ProfileChange{std::string(kRestartPlain), false};
}

// The name is the first 8 hex digits of the MD5 of the time printed with ten decimals, so equal
// times give equal names.
std::string NewProfileName(DateTime now) {
  char number[64];
  std::snprintf(number, sizeof number, "%.10f", now);
  return Md5Hex(number).substr(0, 8);
}

std::optional<ProfileChange> AddProviderProfile(const SettingsStore& store, DateTime now) {
  if (!WritePrefix(store, NewProfileName(now))) return std::nullopt;
  return ProfileChange{std::string(kRestartWithProviderDialog), false};
}

// Only the prefix changes here; the profile's data stays until RemoveDeletedProfile runs.
std::optional<ProfileChange> DeleteCurrentProviderProfile(const SettingsStore& store,
                                                          const ProviderLists& lists) {
  if (!lists.CanDeleteCurrent()) return std::nullopt;
  if (!WritePrefix(store, kDefaultProfileName)) return std::nullopt;
  return ProfileChange{std::string(kRestartPlain), true};
}

bool RemoveDeletedProfile(bool removalRequested, const std::string& runningProfileName) {
  if (!removalRequested || runningProfileName.empty()) return true;
  return RemoveProfileData(runningProfileName);
}

}  // namespace kvelo
