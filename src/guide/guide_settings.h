#pragma once
// The settings the guide reads, taken from the settings table in one place: the address
// list, the fingerprint of the last import, the sensitivity of the automatic update, the
// common shift, the archive template and the limits of an import. Thread-safe (SettingsStore is).
#include <string>

#include "app/settings_store.h"
#include "guide/guide_limits.h"
#include "guide/guide_update.h"

namespace kvelo {

struct GuideSettings {
  std::string addressList;      // "url-tvg" (with the profile-name prefix)
  std::string storedHash;       // "url-tvg-hash" (with the prefix)
  int sensLimitPercent = 10;    // "tvg-senslimit"
  int commonShiftHours = 0;     // "cmn-tvgshift"
  std::string archiveTemplate;  // "url-tvrec"
  GuideImportLimits limits;     // "tvg-maxchannels", "tvg-maxnames" (the store takes them)
};

GuideSettings ReadGuideSettings(const SettingsStore& settings);

// The update configuration for these settings; defaultAddress is the first built-in address.
GuideUpdateConfig MakeGuideUpdateConfig(const GuideSettings& settings,
                                        const std::string& defaultAddress);

}  // namespace kvelo
