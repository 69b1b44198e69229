#pragma once
// The HTTP client's process-wide defaults, set by the early initialisation of every process:
// the agent string (built by the client's empty-address call) and the list of hosts whose
// HTTPS certificate errors are tolerated (the setting "relaxed-cert-hosts", empty by default).
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_store.h"

namespace kvelo {

// The settings key that lists the hosts with tolerated certificate errors.
inline constexpr std::string_view kRelaxedCertHostsKey = "relaxed-cert-hosts";

// The host names of a list written with ";", "," or blanks between them; empty entries are
// dropped. Pure; thread-safe.
std::vector<std::string> ParseHostList(std::string_view text);

// Builds the agent string and loads the relaxed host list from the store. Call once from the
// early initialisation, before other threads use the client. Never fails: without the setting
// no host is relaxed.
void InitHttpDefaults(const SettingsStore& store);

}  // namespace kvelo
