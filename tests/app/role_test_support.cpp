#include "role_test_support.h"

#include <chrono>
#include <thread>

#include "app/profile.h"

namespace kvelo::test {

// Each argument ends with a NUL, so "a", NUL, "/pd", NUL gives two entries. An empty argument
// stays as an empty string; bytes after the last NUL are dropped.
std::vector<std::string> ProcessArgs(pid_t pid) {
  std::string bytes = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::string current;
  for (char c : bytes) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return args;
}

void WindowRecorder::Serve(const std::string& endpointName, const std::string& window) {
  auto server = std::make_unique<EndpointServer>();
  std::string error;
  // The handler holds its own copy of the window name because it outlives this call. A failed
  // assertion returns here, so servers_ holds only listening endpoints.
  ASSERT_TRUE(server->Listen(
      endpointName, [this, window](const IpcMessage& message) { return Handle(window, message); },
      &error))
      << error;
  servers_.push_back(std::move(server));
}

void WindowRecorder::SetPingAnswer(std::function<bool(int)> answer) {
  std::lock_guard guard(lock_);
  pingAnswer_ = std::move(answer);
}

std::optional<IpcReply> WindowRecorder::Handle(const std::string& window,
                                               const IpcMessage& message) {
  if (message.kind == IpcMessageKind::kPing) {
    std::lock_guard guard(lock_);
    ++pings_;
    // The answer function runs with lock_ held, so it must not call Messages(), Pings() or
    // SetPingAnswer(), which take the same non-recursive mutex.
    if (!pingAnswer_(pings_)) return std::nullopt;
    return IpcReply{1, "", 0};
  }
  // The sender waits for the reply, so it is still there to be looked at.
  ReceivedMessage received;
  received.window = window;
  received.message = message;
  received.senderArgs = ProcessArgs(message.senderPid);
  std::error_code ignored;
  received.senderCwd =
      std::filesystem::read_symlink("/proc/" + std::to_string(message.senderPid) + "/cwd", ignored);
  {
    std::lock_guard guard(lock_);
    received.pingsBefore = pings_;
    messages_.push_back(std::move(received));
  }
  changed_.notify_all();
  return IpcReply{1, "", 0};
}

std::vector<ReceivedMessage> WindowRecorder::Messages() {
  std::lock_guard guard(lock_);
  return messages_;
}

int WindowRecorder::Pings() {
  std::lock_guard guard(lock_);
  return pings_;
}

bool WindowRecorder::WaitForMessages(std::size_t count, int timeoutMs) {
  std::unique_lock guard(lock_);
  // The condition is tested before waiting, so messages that came earlier count; false means the
  // time ran out.
  return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [&] { return messages_.size() >= count; });
}

RoleTest::RoleTest() {
  profile_ = scratch_ / "profile";
  std::filesystem::create_directories(profile_);
  // Settles InstanceKey as the player does for "/pd <profile>"; the variable it sets is
  // inherited by every player started here, so even runs without "/pd" use this profile.
  ProfileInitResult result = InitProfile(PlayerPath().string(), {"/pd", profile_.string()});
  EXPECT_TRUE(result.ok()) << result.message;
}

std::string RoleTest::RunPlayerRoleAndClose(const std::vector<std::string>& args,
                                            bool closeBySwitch) {
  const std::filesystem::path log = FilePath(AppFile::kLog);
  WriteFile(log, "");  // logging is on only when the file exists at start
  std::vector<std::string> argv = {PlayerPath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessResult player;
  // The run blocks until the player ends, so it needs its own thread while this one polls the log.
  // The thread writes to locals by reference and must be joined before they go away.
  std::thread run([&] {
    player = RunProcess(argv, {runtime_.EnvEntry(), "QT_QPA_PLATFORM=offscreen"},
                        closeBySwitch ? 60 : 8);
  });
  bool started = false;
  for (int waited = 0; waited < 30000 && !started; waited += 100) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    started = ReadFile(log).find("appstart: Kvelo Player") != std::string::npos;
  }
  // The main window may still be in its start-up: ask until the player has ended.
  for (int attempt = 0; attempt < 20 && started && closeBySwitch; ++attempt) {
    RunPlayer({"/close"}, 20);
    if (ReadFile(log).find("begin close") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  run.join();
  return started ? ReadFile(log) : std::string();
}

ProcessResult RoleTest::RunPlayer(const std::vector<std::string>& args, int timeoutSeconds) {
  std::vector<std::string> argv = {PlayerPath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, {runtime_.EnvEntry()}, timeoutSeconds);
}

}  // namespace kvelo::test
