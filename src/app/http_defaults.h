#pragma once
// The HTTP client's process-wide defaults, set by the early initialisation of every process:
// the agent string (built by the client's empty-address call), the list of hosts whose
// HTTPS certificate errors are tolerated (the setting "relaxed-cert-hosts", empty by default)
// and the byte cap of downloads to a file (the setting "download-max-mb", 2048 MiB).
#include <string>
#include <string_view>
#include <vector>

#include "app/settings_store.h"

namespace kvelo {

// The settings key that lists the hosts with tolerated certificate errors.
inline constexpr std::string_view kRelaxedCertHostsKey = "relaxed-cert-hosts";
// The settings key of the largest download to a file, in MiB.
inline constexpr std::string_view kDownloadMaxMbKey = "download-max-mb";

// The host names of a list written with ";", "," or blanks between them; empty entries are
// dropped. Pure; thread-safe.
std::vector<std::string> ParseHostList(std::string_view text);

// Builds the agent string and loads the relaxed host list and the download cap from the
// store. Call once from the early initialisation, before other threads use the client. Never
// fails: without the settings no host is relaxed and the cap is 2048 MiB.
void InitHttpDefaults(const SettingsStore& store);

}  // namespace kvelo
