#include "tool/playlist_tool_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/profile.h"
#include "app/settings_store.h"
#include "scripting/module_host.h"
#include "tool/console_user_interface.h"
#include "tool/player_path.h"
#include "util/files.h"
#include "util/text.h"

namespace kvelo::tool {
namespace {

// A scratch profile folder, removed when the process ends.
std::string ScratchProfile() {
  static std::string folder;  // removed by the atexit handler below
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  std::string pattern = (temp / "kvelo-tool.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {};
  folder = pattern;
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  });
  return folder;
}

// A file of this computer (IsLocalPath), or a name without a scheme, which the command line
// takes as a path relative to the working folder; everything else is an address.
bool IsAddress(const std::string& source) {
  if (IsLocalPath(source)) return false;
  return source.find("://") != std::string::npos || StartsWith(source, "javascript:");
}

}  // namespace

std::vector<std::string> TakeProfileSwitch(const std::vector<std::string>& args,
                                           std::string& profileFolder) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "/pd" || args[i] == "/PD") && i + 1 < args.size()) {
      profileFolder = args[++i];
      continue;
    }
    rest.push_back(args[i]);
  }
  return rest;
}

bool LoadPlaylistForTool(const std::string& source, const std::string& profileFolder,
                         LoadedPlaylist& result, std::string& error) {
  const std::string folder = profileFolder.empty() ? ScratchProfile() : profileFolder;
  if (folder.empty()) {
    error = "cannot create a scratch profile folder";
    return false;
  }
  ProfileInitResult profile = InitProfile(PlayerPathBesideTool(), {"/pd", folder});
  if (!profile.ok()) {
    error = profile.message;
    return false;
  }

  std::string address = source;
  if (!IsAddress(source)) {
    std::error_code fsError;
    const std::filesystem::path path = std::filesystem::absolute(LocalFilePath(source), fsError);
    if (fsError || !std::filesystem::is_regular_file(path, fsError)) {
      error = "no such file: " + source;
      return false;
    }
    address = path.string();
  }

  ConsoleUserInterface ui(
      [&messages = result.messages](std::string_view text) { messages.emplace_back(text); });
  NoModules modules;
  PlaylistLoader loader(*result.list, ui, modules);
  loader.Options() = ReadPlaylistOptions(SettingsStore());  // the profile's guide, cache, ...
  loader.Options().playlistAddress = address;
  loader.LoadPlaylist(true);
  result.options = loader.Options();
  result.report = loader.LastReport();
  result.headerAttributes = loader.LastReport().headerAttributes;
  // A source that gives the text the profile already holds loaded fine: the list is that text.
  if (!result.report.fetched && !result.report.unchanged) {
    error = "the list could not be loaded from " + source;
    for (const std::string& message : result.messages) error += "\n" + message;
    return false;
  }
  return true;
}

void WarnAboutLeftOutEntries(const char* command, const LoadedPlaylist& loaded) {
  if (loaded.report.leftOutEntries <= 0) return;
  std::fprintf(stderr,
               "kvelo-tool %s: the list holds more entries than fit (%d channels): %d entries "
               "left out\n",
               command, ChannelList::kMaxPlaylistChannels, loaded.report.leftOutEntries);
}

}  // namespace kvelo::tool
