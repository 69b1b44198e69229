#include "platform/ipc_endpoint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/forked_child.h"
#include "support/private_runtime_dir.h"

namespace kvelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kMain = "KveloPlayerMainWndClass_0123456789abcdef0123456789abcdef";

// Records every message and answers with a result derived from it.
struct Recorder {
  std::mutex lock;
  std::vector<IpcMessage> messages;  // guarded by lock

  EndpointServer::Handler Handler() {
    return [this](const IpcMessage& message) -> std::optional<IpcReply> {
      {
        std::lock_guard guard(lock);
        messages.push_back(message);
      }
      IpcReply reply;
      reply.result = message.param * 10 + message.param2;
      if (message.kind == IpcMessageKind::kReadStatus) reply.text = "recording 00:12:30";
      if (message.kind == IpcMessageKind::kPing) reply.result = 1;
      return reply;
    };
  }
};

// Leaves a socket file behind with no process listening on it, as a crashed process does.
void MakeStaleSocket(const std::filesystem::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  ASSERT_TRUE(std::filesystem::exists(path));
}

// Every message kind arrives with its numbers and the sender's process id, and its reply
// (number and text) comes back.
TEST(EndpointTest, RoundTripOfEveryKind) {
  test::PrivateRuntimeDir runtime;
  Recorder recorder;
  EndpointServer server;
  std::string error;
  ASSERT_TRUE(server.Listen(kMain, recorder.Handler(), &error)) << error;
  EXPECT_EQ(server.Path(), runtime.path() / "kvelo" / (std::string(kMain) + ".sock"));

  auto found = FindEndpoint(kMain);
  ASSERT_TRUE(found);
  const IpcMessageKind kinds[] = {IpcMessageKind::kCommand,    IpcMessageKind::kClose,
                                  IpcMessageKind::kKeyDown,    IpcMessageKind::kKeyUp,
                                  IpcMessageKind::kAppCommand, IpcMessageKind::kRestore,
                                  IpcMessageKind::kReadStatus, IpcMessageKind::kPing};
  std::int64_t param = 1;
  for (IpcMessageKind kind : kinds) {
    auto reply = SendEndpointMessage(*found, {kind, param, 3}, 5000);
    ASSERT_TRUE(reply) << "kind " << static_cast<int>(kind);
    EXPECT_EQ(reply->serverPid, getpid());
    if (kind == IpcMessageKind::kPing) {
      EXPECT_EQ(reply->result, 1);
    } else {
      EXPECT_EQ(reply->result, param * 10 + 3);
    }
    EXPECT_EQ(reply->text, kind == IpcMessageKind::kReadStatus ? "recording 00:12:30" : "");
    ++param;
  }
  std::lock_guard guard(recorder.lock);
  ASSERT_EQ(recorder.messages.size(), std::size(kinds));
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    EXPECT_EQ(recorder.messages[i].kind, kinds[i]);
    EXPECT_EQ(recorder.messages[i].param, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(recorder.messages[i].param2, 3);
    EXPECT_EQ(recorder.messages[i].senderPid, getpid());
  }
}

// A status text longer than the limit is cut to the limit, not lost.
TEST(EndpointTest, LongStatusTextIsCut) {
  test::PrivateRuntimeDir runtime;
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, [](const IpcMessage&) {
    return IpcReply{7, std::string(kMaxReplyText + 100, 'x'), 0};
  }));
  auto reply = SendEndpointMessage(server.Path(), {IpcMessageKind::kReadStatus, 0, 0}, 5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, 7);
  EXPECT_EQ(reply->text, std::string(kMaxReplyText, 'x'));
}

// An endpoint served by another process is found, talked to and cannot be taken over;
// once that process dies its socket file is stale: no window, and a new listener replaces it.
TEST(EndpointTest, AnotherProcessAndStaleFile) {
  test::PrivateRuntimeDir runtime;
  test::ForkedChild child([](test::ForkedChild& self) {
    auto* server = new EndpointServer;  // lives until the child is killed
    if (server->Listen(kMain, [](const IpcMessage& message) {
          return IpcReply{message.param + 1, "child", 0};
        }))
      self.Ready();
  });
  ASSERT_TRUE(child.WaitReady());

  auto found = FindEndpoint(kMain);
  ASSERT_TRUE(found);
  auto reply = SendEndpointMessage(*found, {IpcMessageKind::kCommand, 41, 0}, 5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, 42);
  EXPECT_EQ(reply->text, "child");
  EXPECT_EQ(reply->serverPid, child.pid());

  EndpointServer mine;
  std::string error;
  EXPECT_FALSE(mine.Listen(
      kMain, [](const IpcMessage&) { return IpcReply{}; }, &error));
  EXPECT_NE(error.find("another process listens"), std::string::npos) << error;

  child.Kill();
  ASSERT_TRUE(std::filesystem::exists(*found));  // the file stays behind
  EXPECT_FALSE(FindEndpoint(kMain));
  EXPECT_FALSE(SendEndpointMessage(*found, {IpcMessageKind::kPing, 0, 0}, 1000));
  ASSERT_TRUE(mine.Listen(
      kMain,
      [](const IpcMessage&) {
        return IpcReply{5, "", 0};
      },
      &error))
      << error;
  reply = SendEndpointMessage(*found, {IpcMessageKind::kPing, 0, 0}, 5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, 5);
  mine.Stop();
  EXPECT_FALSE(std::filesystem::exists(*found));
  EXPECT_FALSE(FindEndpoint(kMain));
}

// A handler that answers nothing fails the exchange at once; one that answers too late fails
// it when the client's time-out runs out, and the server keeps serving afterwards.
TEST(EndpointTest, NoAnswerAndTimeOut) {
  test::PrivateRuntimeDir runtime;
  std::atomic<int> calls{0};
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, [&](const IpcMessage& message) -> std::optional<IpcReply> {
    ++calls;
    if (message.kind == IpcMessageKind::kPing) return std::nullopt;
    if (message.param == 1) std::this_thread::sleep_for(1500ms);
    return IpcReply{1, "", 0};
  }));

  auto started = Clock::now();
  EXPECT_FALSE(SendEndpointMessage(server.Path(), {IpcMessageKind::kPing, 0, 0}, 5000));
  EXPECT_LT(Clock::now() - started, 1000ms);

  started = Clock::now();
  EXPECT_FALSE(SendEndpointMessage(server.Path(), {IpcMessageKind::kCommand, 1, 0}, 300));
  auto elapsed = Clock::now() - started;
  EXPECT_GE(elapsed, 290ms);
  EXPECT_LT(elapsed, 1200ms);

  auto reply = SendEndpointMessage(server.Path(), {IpcMessageKind::kCommand, 2, 0}, 5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, 1);
  EXPECT_EQ(calls, 3);
}

// Enumeration by prefix lists the live endpoints of one kind, sorted, without stale files
// and without other kinds.
TEST(EndpointTest, FindEndpointsByPrefix) {
  test::PrivateRuntimeDir runtime;
  const std::string prefix = "KveloPlayerBgRecWndClass_0123456789abcdef0123456789abcdef.";
  auto answer = [](const IpcMessage&) { return IpcReply{}; };
  EndpointServer a, b, other;
  ASSERT_TRUE(a.Listen(prefix + "200", answer));
  ASSERT_TRUE(b.Listen(prefix + "100", answer));
  ASSERT_TRUE(other.Listen(kMain, answer));
  MakeStaleSocket(EndpointPath(prefix + "300"));

  auto found = FindEndpoints(prefix);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], b.Path());
  EXPECT_EQ(found[1], a.Path());
  EXPECT_TRUE(FindEndpoints("KveloPlayerAgentWndClass").empty());
}

// Stopping an endpoint whose file a successor has already replaced leaves the successor's
// endpoint in place.
TEST(EndpointTest, StopKeepsASuccessorsSocket) {
  test::PrivateRuntimeDir runtime;
  auto answer = [](const IpcMessage&) { return IpcReply{9, "", 0}; };
  EndpointServer first, second;
  ASSERT_TRUE(first.Listen(kMain, answer));
  std::filesystem::remove(first.Path());
  ASSERT_TRUE(second.Listen(kMain, answer));
  first.Stop();
  ASSERT_TRUE(FindEndpoint(kMain));
  auto reply = SendEndpointMessage(second.Path(), {IpcMessageKind::kPing, 0, 0}, 5000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, 9);
}

// Names that would leave the folder or not fit a socket address give no endpoint.
TEST(EndpointTest, BadNames) {
  test::PrivateRuntimeDir runtime;
  EndpointServer server;
  std::string error;
  EXPECT_FALSE(server.Listen(
      "../x", [](const IpcMessage&) { return IpcReply{}; }, &error));
  EXPECT_FALSE(server.Listen(
      std::string(200, 'k'), [](const IpcMessage&) { return IpcReply{}; }, &error));
  EXPECT_NE(error.find("usable socket path"), std::string::npos) << error;
  EXPECT_FALSE(FindEndpoint(""));
}

// A process of another user that reaches the socket is dropped before its message is read.
TEST(EndpointTest, OtherUsersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  test::PrivateRuntimeDir runtime;
  std::atomic<int> calls{0};
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, [&](const IpcMessage&) {
    ++calls;
    return IpcReply{1, "secret", 0};
  }));
  // Open the way to the socket so that only the peer check stands in between.
  chmod(runtime.path().c_str(), 0755);
  chmod(server.Path().parent_path().c_str(), 0755);
  chmod(server.Path().c_str(), 0777);
  std::string path = server.Path();

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    // A ping; the server may already have dropped us, so a failed send is fine too.
    char request[24] = {'L', 'E', 'V', 'K', 8};
    send(fd, request, sizeof request, MSG_NOSIGNAL);
    char reply[64];
    _exit(read(fd, reply, sizeof reply) <= 0 ? 0 : 6);  // closed (or reset) without an answer
  }
  int status = 0;
  waitpid(pid, &status, 0);
  chmod(server.Path().parent_path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kvelo
