#pragma once
// Shared set-up of the process-role tests: a private runtime folder, a scratch profile that
// this test process and the kvelo-player processes it starts agree on (so they compute the
// same InstanceKey and therefore the same endpoint and mutex names), and a recorder that
// stands in for a running player's or agent's window.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc_endpoint.h"
#include "support/private_runtime_dir.h"
#include "support/test_support.h"

namespace kvelo::test {

// One message as a window stand-in received it, with what the sender looked like.
struct ReceivedMessage {
  std::string window;  // the stand-in's name ("main", "agent")
  IpcMessage message;
  std::vector<std::string> senderArgs;  // /proc/<pid>/cmdline of the sender
  std::filesystem::path senderCwd;      // /proc/<pid>/cwd of the sender
  int pingsBefore = 0;                  // pings the recorder had seen before this message
};

// Records what arrives at one or more endpoints, in arrival order. Pings are counted, not
// recorded; pingAnswer decides for each ping (numbered from 1) whether it is answered.
class WindowRecorder {
 public:
  // Listens on the endpoint and records under the given window name. Fails the test when
  // the endpoint cannot be created.
  void Serve(const std::string& endpointName, const std::string& window);
  void SetPingAnswer(std::function<bool(int pingNumber)> answer);

  std::vector<ReceivedMessage> Messages();
  int Pings();
  // Waits until at least count messages (not counting pings) arrived.
  bool WaitForMessages(std::size_t count, int timeoutMs = 20000);

 private:
  std::optional<IpcReply> Handle(const std::string& window, const IpcMessage& message);

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ReceivedMessage> messages_;                           // guarded by lock_
  int pings_ = 0;                                                   // guarded by lock_
  std::function<bool(int)> pingAnswer_ = [](int) { return true; };  // guarded by lock_
  std::vector<std::unique_ptr<EndpointServer>> servers_;
};

// A private runtime folder and a scratch profile folder given to InitProfile of this test
// process with the player's path, as the player started with "/pd <folder>" settles it.
class RoleTest : public ::testing::Test {
 protected:
  RoleTest();
  // Runs kvelo-player with the arguments and waits for it (and for every process that
  // inherited its output, such as a restarted player).
  ProcessResult RunPlayer(const std::vector<std::string>& args, int timeoutSeconds = 60);
  // Starts kvelo-player with the arguments (without a display: Qt's offscreen platform),
  // waits until its player role has written its start line to the profile's log, then closes
  // it with "/close" (or, with closeBySwitch false, lets it be killed after 8 seconds).
  // Returns the log; empty when the player role never began.
  std::string RunPlayerRoleAndClose(const std::vector<std::string>& args,
                                    bool closeBySwitch = true);
  std::filesystem::path ProfileFolder() const { return profile_; }

  PrivateRuntimeDir runtime_;
  ScratchDir scratch_{"roles"};
  std::filesystem::path profile_;
};

// The arguments of a running process (/proc/<pid>/cmdline); empty when it is gone.
std::vector<std::string> ProcessArgs(pid_t pid);

}  // namespace kvelo::test
