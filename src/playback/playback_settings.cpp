/*
 * Copies stored settings into the panel and converts those whose stored form differs from the
 * panel's. An empty language becomes "Auto", an "Auto" device becomes empty, and the multicast
 * interface is checked against the addresses the machine has now. The values of the current
 * channel, such as contrast or its own crop, are not touched.
 */
#include "playback/playback_settings.h"

#include <algorithm>

#include "app/settings_store.h"
#include "util/net_helpers.h"
#include "util/numbers.h"

namespace kvelo {

std::string SettleMulticastInterface(const std::string& value, const std::string& lanSubnet,
                                     const std::vector<std::string>& localAddresses) {
  // "Auto" is put in the list so that a stored "Auto" counts as a known entry and stays.
  std::vector<std::string> entries = {std::string(kAuto)};
  entries.insert(entries.end(), localAddresses.begin(), localAddresses.end());
  // A value with a colon or comma is kept without comparing it with this machine's addresses.
  if (value.find(':') != std::string::npos || value.find(',') != std::string::npos ||
      std::find(entries.begin(), entries.end(), value) != entries.end())
    return value;
  return PickAddressInSubnet(entries, lanSubnet, 0);
}

void ReadPlaybackSettings(const SettingsStore& store, PlaybackPanel& panel) {
  auto text = [&](const char* key) { return store.Read(key); };
  auto flag = [&](const char* key) { return store.ReadBool(key); };
  auto number = [&](const char* key) { return store.ReadInt(key); };
  panel.cache = text("cache");
  std::vector<std::string> addresses;
  // Read afresh on each call, so a stored address that the machine no longer holds is replaced.
  LocalIpAddresses(&addresses, true, '|');
  panel.multicastInterface = SettleMulticastInterface(text("miff"), text("lansubnet"), addresses);
  panel.audioLanguage = text("aulang");
  if (panel.audioLanguage.empty()) panel.audioLanguage = kAuto;
  panel.audioDevice = text("audio-card");
  // The panel marks the automatic device with an empty name, unlike the language and cache fields,
  // which hold the word.
  if (panel.audioDevice == kAuto) panel.audioDevice.clear();
  panel.openGl = flag("no-dx");
  panel.hwDecoding = flag("useffmpeghw");
  panel.recordingFolder = text("rec-dir");
  panel.snapshotFolder = text("snapshot-dir");
  panel.zoomMode = number("video-height-overflow");
  panel.container = number("mux");
  panel.volume = number("volume");
  panel.muted = flag("volume-mute");
  panel.engineArguments = text("setvlcargv");
  panel.preprocessor = flag("hlsget");
  panel.preprocessorShowLog = flag("hlsget-showlog");
  panel.rewindMode = flag("rec-delay");
  panel.commonDeinterlaceOn = flag("cmn-deinterlace-on");
  panel.commonDeinterlace = number("cmn-deinterlace");
  panel.commonRatioOn = flag("cmn-ratio-on");
  panel.commonRatio = text("cmn-ratio");
  panel.commonCroppingOn = flag("cmn-cropping-on");
  panel.commonCropping = flag("cmn-cropping");
  panel.commonCroppingX = text("cmn-cropping-x");
  panel.commonCroppingY = text("cmn-cropping-y");
}

std::uint8_t ReadScrambleKey(const SettingsStore& store) {
  // Clamped before narrowing: 300 gives 255, where a bare cast would wrap to 44.
  return static_cast<std::uint8_t>(Clamp(store.ReadInt("mrl-enc-key"), 0, 255));
}

}  // namespace kvelo
