/*
 * Carries setting values from the store to their holders at start-up, and from the holders into a
 * batch at shutdown. In between, CurrentSettingValue and ChangeSettingValue go through a row's
 * binding, or through SettingsState when the binding does not cover the row. The batch uses the
 * same CurrentSettingValue, so it collects what was changed during the run. It is only built and
 * returned here; writing it is left to the caller.
 */
#include "app/settings_state.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "app/settings_store.h"

namespace kvelo {

// An empty string is a real change, distinct from nullopt.
std::optional<std::string> SettingsState::Changed(std::string_view key) const {
  auto found = changed_.find(key);
  if (found == changed_.end()) return std::nullopt;
  return found->second;
}

void SettingsState::Set(std::string_view key, std::string value) {
  auto found = changed_.find(key);
  if (found != changed_.end()) {
    // Assigned explicitly because emplace would keep the old value of an existing key.
    found->second = std::move(value);
  } else {
    changed_.emplace(std::string(key), std::move(value));
  }
}

bool SettingsState::Offered(std::string_view key) const { return offered_.count(key) != 0; }

void SettingsState::SetOffered(std::string_view key, bool offered) {
  auto found = offered_.find(key);
  if (offered && found == offered_.end()) offered_.emplace(key);
  if (!offered && found != offered_.end()) offered_.erase(found);
}

std::optional<std::string> KeptSettingValue(const SettingKey& row, const SettingsHolders& holders) {
  if (holders.state) {
    // The run's change comes first, since the store may still give the older value.
    if (std::optional<std::string> changed = holders.state->Changed(row.key)) return changed;
  }
  if (holders.store) return holders.store->ReadRow(row);
  return std::nullopt;
}

std::optional<std::string> CurrentSettingValue(const SettingKey& row,
                                               const SettingsHolders& holders) {
  // A getter's nullopt is final and does not fall back to the kept value; the batch then leaves
  // the key out.
  return row.binding.get ? row.binding.get(row, holders) : KeptSettingValue(row, holders);
}

void ChangeSettingValue(const SettingKey& row, SettingsHolders& holders, const std::string& value) {
  // Both functions are required: without a getter, CurrentSettingValue would look in the state and
  // miss a value given only to the holder.
  if (row.binding.get && row.binding.set) {
    row.binding.set(holders, value);
  } else if (holders.state) {
    holders.state->Set(row.key, value);
  }
}

IniValues CloseSettingsBatch(std::span<const SettingKey> table, const SettingsHolders& holders) {
  std::vector<const SettingKey*> rows;
  for (const SettingKey& row : table) {
    if (row.written == SettingWritten::kClose) rows.push_back(&row);
  }
  auto place = [](const SettingKey* row) {
    return row->closeOrder > 0 ? row->closeOrder : INT_MAX;
  };
  // Stability keeps equal places in table order: closeOrder 2, 0, 1, 0 comes out as 1, 2, then
  // both zeros as listed.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const SettingKey* a, const SettingKey* b) { return place(a) < place(b); });
  IniValues batch;
  for (const SettingKey* row : rows) {
    std::optional<std::string> value = CurrentSettingValue(*row, holders);
    if (!value) continue;
    std::string key = row->prefixed && holders.store ? holders.store->PrefixedKey(row->key)
                                                     : std::string(row->key);
    batch.emplace_back(std::move(key), std::move(*value));
  }
  return batch;
}

void RestoreSettings(std::span<const SettingKey> table, SettingsHolders& holders,
                     const SettingDefaultContext* context) {
  if (!holders.store) return;
  for (const SettingKey& row : table) {
    if (row.binding.set) row.binding.set(holders, holders.store->ReadRow(row, context));
  }
}

}  // namespace kvelo
