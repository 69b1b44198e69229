/*
 * Copies the guide's values out of the settings table into plain structs, so that later steps work
 * on one snapshot.
 */
#include "guide/guide_settings.h"

#include "util/numbers.h"

namespace kvelo {

GuideSettings ReadGuideSettings(const SettingsStore& settings) {
  GuideSettings s;
  s.addressList = settings.Read("url-tvg");
  s.storedHash = settings.Read("url-tvg-hash");
  // Replaces the struct's initial 10 with whatever the store returns for this key.
  s.sensLimitPercent = settings.ReadInt("tvg-senslimit");
  s.commonShiftHours = settings.ReadInt("cmn-tvgshift");
  s.archiveTemplate = settings.Read("url-tvrec");
  s.limits.maxChannels = settings.ReadInt("tvg-maxchannels");
  s.limits.maxNames = settings.ReadInt("tvg-maxnames");
  return s;
}

// The sensitivity, shift, archive template and limits are not passed on here.
GuideUpdateConfig MakeGuideUpdateConfig(const GuideSettings& settings,
                                        const std::string& defaultAddress) {
  GuideUpdateConfig config;
  config.addressList = settings.addressList;
  config.storedHash = settings.storedHash;
  config.defaultAddress = defaultAddress;
  return config;
}

}  // namespace kvelo
