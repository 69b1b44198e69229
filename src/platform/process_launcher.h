#pragma once
// Starting and ending processes. Argument texts (the form in which the program passes
// arguments to itself and in which tasks name a command) are split by the Windows
// command-line rules and handed to posix_spawn; no shell ever sees them, so blanks, quotes,
// "$", ";" and the like in an argument stay what they are.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// Splits an argument text into arguments: blanks and tabs separate; double quotes group
// (and are removed); 2n backslashes before a quote give n backslashes and the quote
// groups, 2n+1 give n backslashes and a literal quote (so \" is a quote); other
// backslashes are literal; inside quotes "" is one literal quote. "" alone is an empty
// argument. Never fails; an unclosed quote runs to the end. Thread-safe.
std::vector<std::string> SplitCommandLine(std::string_view text);

// The argument as it must appear in an argument text so that SplitCommandLine gives it back
// unchanged: as it is when it has no blank, tab or quote and is not empty; otherwise in
// double quotes, with a quote written \" and the backslashes before a quote (or before the
// closing quote) doubled. So "a b" becomes "\"a b\"" and C:\x stays C:\x. Thread-safe.
std::string QuoteArgument(std::string_view argument);

// Starts the program with these arguments (argv[0] is the program path) and does not wait.
// The child inherits the environment and the standard streams, and starts with default
// signal handling and an empty signal mask. Returns the process id, or -1 with the reason
// in *error (program missing or not executable). Started children are reaped by the next
// call of any function here (no zombies pile up in a long-lived process). Thread-safe.
pid_t StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   std::string* error = nullptr);
// The same with an argument text split by SplitCommandLine.
pid_t StartProcess(const std::filesystem::path& program, std::string_view argumentText,
                   std::string* error = nullptr);

// Ends the process at once (SIGKILL), as a hard termination does. Returns false when it
// does not exist (any more), or is a child of ours that has already ended and been reaped
// (so a recycled process id is never hit). Thread-safe.
bool TerminateProcess(pid_t pid);

// Waits at most timeoutMs for a child started by StartProcess to end; true when it ended.
// For tests and shutdown paths. Thread-safe.
bool WaitForChild(pid_t pid, int timeoutMs);

// Reaps every started child that has ended. Called by the functions above; a long-lived
// process may call it now and then. Thread-safe.
void ReapStartedChildren();

}  // namespace kvelo
