#pragma once
// The player executable as a child process of a test: started with arguments and extra
// environment entries, watched through its log file, waited for or killed. Not thread-safe.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kvelo::test {

class PlayerProcess {
 public:
  PlayerProcess() = default;
  ~PlayerProcess();  // kills the player when it still runs
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  // Starts the player with the arguments; false when it cannot be started.
  bool Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv);
  // Waits at most timeoutMs for the process to end; its exit status, or -1 on time-out.
  int Wait(int timeoutMs);
  bool Running();
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The lines of a log file without their date and time ("yyyy-MM-dd HH:mm:ss ").
std::vector<std::string> LogMessages(const std::filesystem::path& log);

// Waits at most timeoutMs until the log holds a message that starts with the prefix after the
// first `skip` messages; returns its index or -1.
int WaitForLogMessage(const std::filesystem::path& log, const std::string& prefix, int timeoutMs,
                      size_t skip = 0);

}  // namespace kvelo::test
