#pragma once
// Shared by the "playlist" and "export" commands: a profile (scratch or "/pd"), a console
// user interface, and one LoadPlaylist run of a file or address.
#include <memory>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "channels/playlist_loader.h"

namespace kvelo::tool {

struct LoadedPlaylist {
  std::unique_ptr<ChannelList> list = std::make_unique<ChannelList>();
  PlaylistOptions options;  // after the load (header attributes applied)
  PlaylistLoadReport report;
  std::string headerAttributes;       // every header line's attributes
  std::vector<std::string> messages;  // on-screen messages the load showed
};

// Strips "/pd FOLDER" from args into profileFolder (empty when absent).
std::vector<std::string> TakeProfileSwitch(const std::vector<std::string>& args,
                                           std::string& profileFolder);

// Sets up the profile (the given folder, or a fresh scratch folder removed at exit) and loads
// source (a file path, made absolute, or an address) as the channel-list address with
// refresh; the other options (guide address, cache, favourites, ...) are the profile's, and
// the profile's stored settings are not changed beyond what a load writes (per-channel
// settings and the cache file). Returns false with a message in error when the profile cannot be
// set up or the source gave no channel list.
bool LoadPlaylistForTool(const std::string& source, const std::string& profileFolder,
                         LoadedPlaylist& result, std::string& error);

// When the list held more entries than fit, says on standard error how many were left out
// ("kvelo-tool COMMAND: ..."); prints nothing otherwise.
void WarnAboutLeftOutEntries(const char* command, const LoadedPlaylist& loaded);

}  // namespace kvelo::tool
