#pragma once
// Limits of one guide import, so that a hostile or broken guide cannot take the memory of the
// machine: output channels (one file each) and names (index lines: channel ids and display
// names). The defaults lie far above real guides; the settings "tvg-maxchannels" and
// "tvg-maxnames" of the key table hold them. Thread-safe.
namespace kvelo {

struct GuideImportLimits {
  int maxChannels = 0;  // 0 or less: the default
  int maxNames = 0;     // 0 or less: the default
};

// The key table's defaults.
GuideImportLimits DefaultGuideImportLimits();

// The limits with every unset (0 or less) value replaced by its default.
GuideImportLimits EffectiveGuideImportLimits(GuideImportLimits limits);

}  // namespace kvelo
