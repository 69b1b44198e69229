// kvelo-tool engine: where the media engine was found, its generation and version.
#include <cstdio>
#include <string>
#include <vector>

#include "playback/vlc_plugin.h"
#include "tool/tool_command.h"

namespace kvelo::tool {
namespace {

// Loads the media engine once and reports the outcome. The command takes no arguments. The folder,
// generation and version are read only after LoadEngine has succeeded; a failed load prints the
// loader's error text to standard error instead. The same usage text serves the help output and
// the message for a stray argument.
constexpr const char* kUsage =
    "usage: kvelo-tool engine\n\n"
    "Searches for the media engine (libvlc.so.5) as the player does and prints the folder it\n"
    "was found in, its interface generation and its version, or why it did not load.\n\n"
    "Exit status: 0 when the engine loaded, 1 when it did not, 64 for bad usage.";

int RunEngine(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "kvelo-tool engine: unexpected argument '%s'\n\n%s\n", args[0].c_str(),
                 kUsage);
    return kExitUsage;
  }
  // Has to come before LoadEngine, so that the mask is already in place when the engine's code
  // runs.
  MaskFloatingPointExceptions();
  if (!LoadEngine()) {
    std::fprintf(stderr, "kvelo-tool engine: the engine did not load: %s\n",
                 EngineLoadError().c_str());
    return kExitFailure;
  }
  std::printf("folder: %s\ngeneration: %d\nversion: %s\n", EngineFolder().c_str(),
              EngineGeneration(), EngineVersionText().c_str());
  return kExitOk;
}

}  // namespace

KVELO_TOOL_COMMAND("engine", "show where the media engine is and which version it is", kUsage,
                   &RunEngine);

}  // namespace kvelo::tool
