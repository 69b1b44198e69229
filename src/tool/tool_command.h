#pragma once
// kvelo-tool's sub-commands. Each command lives in its own file of this folder and registers
// itself with KVELO_TOOL_COMMAND, so adding a command needs no change elsewhere.
#include <string>
#include <vector>

namespace kvelo::tool {

// Runs a sub-command with the arguments after its name; returns the process exit status.
using ToolCommandFunction = int (*)(const std::vector<std::string>& args);

struct ToolCommand {
  const char* name;     // first argument of kvelo-tool, e.g. "config"
  const char* summary;  // one line for the command list
  const char* usage;    // full help text printed by "kvelo-tool NAME --help"
  ToolCommandFunction run;
};

// Commands in registration order. Registration happens during static initialisation.
std::vector<ToolCommand>& ToolCommands();

struct ToolCommandRegistrar {
  explicit ToolCommandRegistrar(const ToolCommand& command) { ToolCommands().push_back(command); }
};

// Exit statuses shared by the commands.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 64;

}  // namespace kvelo::tool

#define KVELO_TOOL_COMMAND_CAT2(a, b) a##b
#define KVELO_TOOL_COMMAND_CAT(a, b) KVELO_TOOL_COMMAND_CAT2(a, b)
#define KVELO_TOOL_COMMAND(...)                                                              \
  static ::kvelo::tool::ToolCommandRegistrar KVELO_TOOL_COMMAND_CAT(toolCommandRegistrar_, \
                                                                    __LINE__)({__VA_ARGS__})
