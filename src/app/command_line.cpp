/*
 * Keeps the process arguments in one list and answers lookups on it by word or by 1-based
 * position. Switch lookups go through CommandLineSwitchIndex, whose 0 means absent, and values are
 * fetched through CommandLineArg. SetCommandLine must run before any lookup.
 */
#include "app/command_line.h"

#include <sys/stat.h>

#include <filesystem>

#include "util/case_map.h"

namespace kvelo {
namespace {
// Written once by SetCommandLine before other threads start; read-only afterwards.
std::vector<std::string> storedArgs;
}  // namespace

void SetCommandLine(std::vector<std::string> args) { storedArgs = std::move(args); }

void SetCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  SetCommandLine(std::move(args));
}

const std::vector<std::string>& CommandLineArgs() { return storedArgs; }

bool CommandLineHasSwitch(std::string_view word) { return CommandLineSwitchIndex(word) > 0; }

int CommandLineSwitchIndex(std::string_view word) {
  // Counting down from size() makes the last occurrence win and keeps the unsigned counter from
  // wrapping below zero.
  for (size_t i = storedArgs.size(); i > 0; --i)
    if (EqualsNoCase(storedArgs[i - 1], word)) return int(i);
  return 0;
}

std::string CommandLineSwitchValue(std::string_view word) {
  int index = CommandLineSwitchIndex(word);
  // When the switch is the last argument, index + 1 is out of range and CommandLineArg returns an
  // empty string.
  return index > 0 ? CommandLineArg(index + 1) : std::string();
}

bool FirstArgumentIs(std::string_view word) {
  return !storedArgs.empty() && storedArgs.front() == word;
}

std::string CommandLineArg(int index) {
  if (index < 1 || size_t(index) > storedArgs.size()) return {};
  return storedArgs[size_t(index) - 1];
}

std::vector<std::string> WithAbsoluteFirstFile(std::vector<std::string> args,
                                               const std::string& startFolder) {
  if (args.empty() || startFolder.empty()) return args;
  const std::string& first = args.front();
  if (first.empty() || first.front() == '/' || first.find("://") != std::string::npos) return args;
  const std::filesystem::path candidate =
      (std::filesystem::path(startFolder) / first).lexically_normal();
  // With startFolder "/home/u", "../a.m3u" becomes "/home/a.m3u" if that exists; otherwise the
  // argument stays as typed.
  struct stat info;
  if (::stat(candidate.c_str(), &info) == 0) args.front() = candidate.string();
  return args;
}

}  // namespace kvelo
