// kvelo-tool export LIST OUT.m3u: loads a channel list and exports it with each channel's
// guide id, guide shift and logo.
#include <cstdio>
#include <string>
#include <vector>

#include "channels/playlist_export.h"
#include "tool/playlist_tool_support.h"
#include "tool/tool_command.h"

namespace kvelo::tool {
namespace {

// Turns one channel list into an M3U file. The profile switch is taken out of the arguments first,
// so exactly two must remain: the list and the output path. The guide address and network cache
// that came with the loaded list are handed to the exporter together with it, and the count is
// printed only after the export has succeeded.
int RunExport(const std::vector<std::string>& rawArgs) {
  std::string profileFolder;
  std::vector<std::string> args = TakeProfileSwitch(rawArgs, profileFolder);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: kvelo-tool export LIST OUT.m3u [/pd FOLDER]\n");
    return kExitUsage;
  }
  LoadedPlaylist loaded;
  std::string error;
  if (!LoadPlaylistForTool(args[0], profileFolder, loaded, error)) {
    std::fprintf(stderr, "kvelo-tool export: %s\n", error.c_str());
    return kExitFailure;
  }
  // A load can succeed and still yield only a placeholder. Stopping here, before the exporter
  // runs, keeps an existing output file from being replaced by a list without channels.
  if (loaded.report.usedPlaceholder) {
    std::fprintf(stderr, "kvelo-tool export: the list holds no channel\n");
    return kExitFailure;
  }
  WarnAboutLeftOutEntries("export", loaded);
  if (!ExportPlaylist(*loaded.list, loaded.options.guideAddress, loaded.options.networkCache,
                      args[1])) {
    std::fprintf(stderr, "kvelo-tool export: cannot write %s\n", args[1].c_str());
    return kExitFailure;
  }
  // Channels are numbered from 1, so the highest index is also the count.
  std::printf("%d channels written to %s\n", loaded.list->HighIndex, args[1].c_str());
  return kExitOk;
}

}  // namespace

KVELO_TOOL_COMMAND("export", "load a channel list and export it as M3U",
                   "usage: kvelo-tool export LIST OUT.m3u [/pd FOLDER]\n\n"
                   "Loads LIST (a file or an http/https/ftp address) as the player does and\n"
                   "writes OUT.m3u with every channel's title, address, guide id (tvg-name),\n"
                   "guide shift (tvg-shift), logo (tvg-logo) and group (group-title), UTF-8\n"
                   "with CR LF. The list is loaded into a scratch profile, or the profile\n"
                   "folder given by /pd.\n\n"
                   "Exit status: 0 written, 1 the list could not be loaded or written, 64 usage.",
                   &RunExport);

}  // namespace kvelo::tool
