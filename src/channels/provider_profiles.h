#pragma once
// The provider lists of the list menu: several provider choices kept side by side as profiles
// (the profile name, setting "prefix"), found in the user settings file, and the menu's
// commands (switch to a list, add one, delete the current one), which take effect by
// restarting the player. The model is Qt-free; ui/provider_lists_menu.h builds the submenu.
//
// Functions that read or write the settings file say so; they may be called from any thread
// (the settings store is thread-safe). The rest is pure.
#include <optional>
#include <string>
#include <vector>

#include "util/date_time.h"

namespace kvelo {

class SettingsStore;

// The profile without a name (its keys carry no prefix).
inline constexpr std::string_view kDefaultProfileName = "-";
// Caption of a list whose address is empty.
inline constexpr std::string_view kNoListCaption = "<None>";
// RestartArgs of a switch or a deletion (a restart without extra switches) and of an addition
// (the new profile starts with the provider dialog).
inline constexpr std::string_view kRestartPlain = " ";
inline constexpr std::string_view kRestartWithProviderDialog = "/preconf";

struct ProviderProfile {
  std::string name;     // profile name, kDefaultProfileName for the unprefixed keys
  std::string address;  // its "url-m3u"
};

// The profiles of the user settings file's section "Settings": first the default profile "-"
// with the unprefixed "url-m3u", then every key "<name>_url-m3u" with a non-empty name, in
// file order (names compared without case; the first occurrence counts). Reads the file.
std::vector<ProviderProfile> FindProviderProfiles(const std::string& userSettingsFile);

struct ProviderListItem {
  std::string caption;  // the address ("<None>" when empty), "&" doubled for the menu
  bool current = false;
};

// What the list menu shows and acts on.
struct ProviderLists {
  std::vector<ProviderProfile> profiles;
  std::string currentName;  // the running profile name, kDefaultProfileName when none

  // Index of the current profile in profiles, -1 when it has no "url-m3u" key yet.
  int CurrentIndex() const;
  // One submenu item per profile, the current one marked.
  std::vector<ProviderListItem> Items() const;
  // "Удалить" is offered only for a named profile.
  bool CanDeleteCurrent() const;
  // The question before deleting: itemCaption + '"' + the current address + '"' + " ?".
  std::string DeleteQuestion(const std::string& itemCaption) const;
};

// The lists of the store's settings file with the store's profile name. Reads the file.
ProviderLists LoadProviderLists(const SettingsStore& store);

// What the caller does after a command: set RestartArgs to restartArgs and close the main
// window; with removeProfileAtShutdown also raise the profile removal flag, which the
// shutdown hands to RemoveDeletedProfile.
struct ProfileChange {
  std::string restartArgs;
  bool removeProfileAtShutdown = false;
};

// Switch to list k (index into lists.profiles): writes "prefix" := its name. nullopt when k is
// the current list, out of range, or "prefix" could not be written (nothing to restart for).
std::optional<ProfileChange> SwitchProviderProfile(const SettingsStore& store,
                                                   const ProviderLists& lists, int k);

// The name of a new profile: the first 8 characters of the lower-case hexadecimal MD5 of the
// date-time written as a decimal number.
std::string NewProfileName(DateTime now);
// "Добавить": writes "prefix" := NewProfileName(now); the restart opens the provider dialog.
// nullopt when "prefix" could not be written.
std::optional<ProfileChange> AddProviderProfile(const SettingsStore& store, DateTime now);

// "Удалить", after the user said Yes: writes "prefix" := "-" and asks for the removal of the
// running profile at shutdown. nullopt while the default profile is current or when "prefix"
// could not be written.
std::optional<ProfileChange> DeleteCurrentProviderProfile(const SettingsStore& store,
                                                          const ProviderLists& lists);

// The shutdown's profile removal: when requested and the running profile name is not empty,
// deletes that profile's playlist cache, guide folders, per-channel section and keys
// (RemoveProfileData). Returns false only when the settings file could not be rewritten.
// Writes files; thread-safe.
bool RemoveDeletedProfile(bool removalRequested, const std::string& runningProfileName);

}  // namespace kvelo
