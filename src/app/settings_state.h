#pragma once
// The settings' values while the player runs, and the two walks over the key table that move
// them between their holders and the settings file: the start-up's restore and the
// shutdown's batch. Both read the table alone (its closeOrder and bindings), so a key added
// to the table is restored and saved without code of its own.
//
// SettingsState keeps what no live object holds: the value of a key changed this run (by the
// settings window) and which keys' controls are offered (keys written "only when its control
// is visible and enabled").
//
// User-interface thread only (the holders belong to it); the store itself is thread-safe.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "app/settings_keys.h"
#include "util/ini_file.h"

namespace kvelo {

class SettingsState {
 public:
  // The value set this run; nullopt while the stored value stands.
  std::optional<std::string> Changed(std::string_view key) const;
  void Set(std::string_view key, std::string value);
  // Whether the settings window offers the key's control (shown and enabled).
  bool Offered(std::string_view key) const;
  void SetOffered(std::string_view key, bool offered);

 private:
  std::map<std::string, std::string, std::less<>> changed_;
  std::set<std::string, std::less<>> offered_;
};

// The value of a row that no holder keeps: the one changed this run, else what the store
// reads; nullopt with neither a state nor a store.
std::optional<std::string> KeptSettingValue(const SettingKey& row, const SettingsHolders& holders);

// The value a row has now (what the settings window shows): its binding's, else the kept one.
std::optional<std::string> CurrentSettingValue(const SettingKey& row,
                                               const SettingsHolders& holders);

// Changes the value a row has now (the settings window's controls): in the holder that keeps
// it when the row has one (get and set), else in holders.state, which the close then writes.
// Does nothing for a bound row whose holder is absent.
void ChangeSettingValue(const SettingKey& row, SettingsHolders& holders, const std::string& value);

// The shutdown's batch: every row written at close that has a value now, ordered by
// closeOrder (unnumbered rows after the numbered ones, in table order), as stored key (with
// the profile prefix of prefixed rows) and value, ready for SettingsStore::WriteMany.
IniValues CloseSettingsBatch(std::span<const SettingKey> table, const SettingsHolders& holders);

// The start-up's restore: every row with a setter gets the value holders.store reads for it
// (computed defaults with the context); setters of absent holders do nothing.
void RestoreSettings(std::span<const SettingKey> table, SettingsHolders& holders,
                     const SettingDefaultContext* context = nullptr);

}  // namespace kvelo
