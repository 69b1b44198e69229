#pragma once
// What "kvelo-player --help" and "--version" print: the command line of the player and of
// its other roles. Printed before anything else runs, so asking for help never creates a
// profile or starts a player. Thread-safe (constant texts).
#include <string>
#include <string_view>

namespace kvelo {

// The usage text: the player's start forms, every switch and what it does, and the files it
// uses; ends with a line feed.
std::string_view PlayerUsageText();

// "kvelo-player VERSION" and a line feed.
std::string PlayerVersionText();

// True when the arguments ask for the usage text ("--help" or "-h" first) or the version
// ("--version" first); the text to print goes to out.
bool PlayerInfoRequested(const std::string& firstArgument, std::string* out);

}  // namespace kvelo
