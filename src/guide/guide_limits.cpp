/*
 * Fills unset import limits from the default values in the settings key table.
 */
#include "guide/guide_limits.h"

#include <string_view>

#include "app/settings_keys.h"
#include "util/numbers.h"

namespace kvelo {

namespace {

int TableDefault(std::string_view key) {
  const SettingKey* row = FindSettingKey(key);
  // A key without a table row gives 0.
  return row ? ParseLeadingInt(row->defaultValue) : 0;
}

}  // namespace

GuideImportLimits DefaultGuideImportLimits() {
  return {TableDefault("tvg-maxchannels"), TableDefault("tvg-maxnames")};
}

GuideImportLimits EffectiveGuideImportLimits(GuideImportLimits limits) {
  // Each limit is replaced on its own: {500, 0} keeps 500 channels and takes only the default for
  // names.
  if (limits.maxChannels <= 0 || limits.maxNames <= 0) {
    const GuideImportLimits defaults = DefaultGuideImportLimits();
    if (limits.maxChannels <= 0) limits.maxChannels = defaults.maxChannels;
    if (limits.maxNames <= 0) limits.maxNames = defaults.maxNames;
  }
  return limits;
}

}  // namespace kvelo
