#pragma once
// The process's command-line arguments and the two kinds of argument test the roles use:
// the first-argument test (exact, case-sensitive) for the role switches, and the presence
// test (any argument, case-insensitive for Latin and Cyrillic) for the others. The value of
// a switch is the argument after its last occurrence.
//
// SetCommandLine is called once at the very start of main(), before any other thread runs;
// afterwards every function here is thread-safe (the stored arguments never change).
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// Stores the arguments after the program name (argv[1..]). Call once, before anything reads
// them. Calling it again replaces them (tests do); not thread-safe against readers.
void SetCommandLine(std::vector<std::string> args);
// Convenience for main(): stores argv[1 .. argc-1].
void SetCommandLine(int argc, char** argv);

// The stored arguments (argv[1..]); empty before SetCommandLine.
const std::vector<std::string>& CommandLineArgs();

// Presence test: true when any argument equals the word, compared case-insensitively.
bool CommandLineHasSwitch(std::string_view word);

// 1-based index of the last argument that equals the word (case-insensitively); 0 when none.
int CommandLineSwitchIndex(std::string_view word);

// The argument after the last occurrence of the word; empty when the word is absent or is
// the last argument.
std::string CommandLineSwitchValue(std::string_view word);

// First-argument test: the first argument equals the word exactly (case-sensitive).
bool FirstArgumentIs(std::string_view word);

// The argument at a 1-based index; empty when there is none.
std::string CommandLineArg(int index);

// The arguments with the first one made absolute against startFolder when it names, relative
// to that folder, something that exists there (a file given as "list.m3u" in a terminal):
// the process changes its working directory before the player reads that argument. Switches,
// absolute paths, addresses ("://") and names that exist nowhere are kept as they are.
std::vector<std::string> WithAbsoluteFirstFile(std::vector<std::string> args,
                                               const std::string& startFolder);

}  // namespace kvelo
