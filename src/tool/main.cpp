// kvelo-tool: the core's operations on the command line, for people who prepare channel lists
// and guides, and for tests and benchmarks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool/tool_command.h"

namespace kvelo::tool {

// Holds the list of commands and runs the one named by the first argument. The list is a
// function-local static, built at its first use, so commands can be added during static
// initialisation whatever the order of the source files. main answers requests for the overview
// and the version itself and hands the remaining arguments to the command, unless one of them asks
// for help.
std::vector<ToolCommand>& ToolCommands() {
  static std::vector<ToolCommand> commands;  // filled once during static initialisation
  return commands;
}

namespace {

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "usage: kvelo-tool COMMAND [ARGUMENTS]\n"
               "       kvelo-tool COMMAND --help\n"
               "       kvelo-tool --version\n\n"
               "Commands:\n");
  // Printed in list order, which comes from static initialisation; the language fixes no order
  // between source files.
  for (const ToolCommand& command : ToolCommands())
    std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
  std::fprintf(out,
               "\n\"kvelo-tool COMMAND --help\" describes a command's arguments, among them\n"
               "/pd FOLDER for the commands that work on a profile folder.\n");
}

// The pointer leads into the list and would dangle if a command were added later. An unknown name
// gives null.
const ToolCommand* FindCommand(const std::string& name) {
  for (const ToolCommand& command : ToolCommands())
    if (name == command.name) return &command;
  return nullptr;
}

}  // namespace
}  // namespace kvelo::tool

int main(int argc, char** argv) {
  using namespace kvelo::tool;
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    // A missing command is bad usage, so the text goes to standard error with the usage status;
    // requested help goes to standard output with 0.
    PrintOverview(argc < 2 ? stderr : stdout);
    return argc < 2 ? kExitUsage : kExitOk;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("kvelo-tool %s\n", KVELO_VERSION);
    return kExitOk;
  }
  const ToolCommand* command = FindCommand(argv[1]);
  if (!command) {
    std::fprintf(stderr, "kvelo-tool: unknown command '%s'\n\n", argv[1]);
    PrintOverview(stderr);
    return kExitUsage;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const std::string& arg : args) {
    // Help wins at any position, even where an option expects its value: "fetch -o --help" prints
    // the usage and sends nothing.
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n", command->usage);
      return kExitOk;
    }
  }
  return command->run(args);
}
