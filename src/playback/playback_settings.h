#pragma once
// Reads the playback settings of the profile into the settings panel's state, the way the
// start-up sequence fills the controls, and settles the multicast interface choice ("miff").
//
// Reads files through SettingsStore; thread-safe as long as the panel is not shared.
#include <cstdint>
#include <string>
#include <vector>

#include "playback/playback_panel.h"

namespace kvelo {

class SettingsStore;

// The global playback settings and the common settings for all channels: "cache", "miff"
// (settled with SettleMulticastInterface), "aulang", "audio-card", "no-dx", "useffmpeghw",
// "rec-dir", "video-height-overflow", "mux", "volume", "volume-mute", "setvlcargv",
// "hlsget", "hlsget-showlog", "rec-delay" and the "cmn-…" keys.
void ReadPlaybackSettings(const SettingsStore& store, PlaybackPanel& panel);

// The key byte of scrambled addresses (setting "mrl-enc-key").
std::uint8_t ReadScrambleKey(const SettingsStore& store);

// The multicast interface entry at start-up: a value holding ":" or "," or one of the
// entries ("Auto" followed by the machine's IPv4 addresses without loopback) stays; any other
// value (the default is "?") becomes the first listed address in the subnet lanSubnet, or
// "Auto" when none lies there. Pure.
std::string SettleMulticastInterface(const std::string& value, const std::string& lanSubnet,
                                     const std::vector<std::string>& localAddresses);

}  // namespace kvelo
