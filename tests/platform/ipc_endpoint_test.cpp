#include "platform/ipc_endpoint.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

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

// Connects to the endpoint and sends nothing, as a stalled or broken client does. The
// returned descriptor stays open until closed.
int ConnectSilently(const std::filesystem::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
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

// Silent clients hold up nobody: with twenty connections that never send anything, a ping
// is answered at once, and each silent connection is dropped after the short read time.
TEST(EndpointTest, SilentConnectionsDoNotDelayOthers) {
  test::PrivateRuntimeDir runtime;
  Recorder recorder;
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, recorder.Handler()));
  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) {
    int fd = ConnectSilently(server.Path());
    ASSERT_GE(fd, 0);
    silent.push_back(fd);
  }
  auto started = Clock::now();
  auto reply = SendEndpointMessage(server.Path(), {IpcMessageKind::kPing}, 3000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->result, 1);
  EXPECT_LT(Clock::now() - started, 1000ms);

  // The server closes each of them soon: a read sees the end of the stream.
  for (int fd : silent) {
    pollfd wait{fd, POLLIN, 0};
    EXPECT_EQ(poll(&wait, 1, EndpointServer::kReadTimeoutMs + 1500), 1);
    char byte;
    EXPECT_EQ(read(fd, &byte, 1), 0);
    close(fd);
  }
}

// Handlers run side by side: while three calls are held inside the handler, a ping from
// another client is answered at once; beyond the workers, messages wait their turn.
TEST(EndpointTest, HandlersRunConcurrently) {
  test::PrivateRuntimeDir runtime;
  std::mutex lock;
  std::condition_variable wake;
  bool release = false;  // guarded by lock
  std::atomic<int> held{0};
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, [&](const IpcMessage& message) -> std::optional<IpcReply> {
    if (message.kind == IpcMessageKind::kCommand) {
      ++held;
      std::unique_lock guard(lock);
      wake.wait(guard, [&] { return release; });
    }
    return IpcReply{1, "", 0};
  }));
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int i = 0; i < 3; ++i) {
    clients.emplace_back([&] {
      if (SendEndpointMessage(server.Path(), {IpcMessageKind::kCommand, 1}, 10000)) ++answered;
    });
  }
  for (int waited = 0; held < 3 && waited < 5000; waited += 10) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(held, 3);
  auto started = Clock::now();
  auto reply = SendEndpointMessage(server.Path(), {IpcMessageKind::kPing}, 3000);
  ASSERT_TRUE(reply);
  EXPECT_LT(Clock::now() - started, 500ms);
  {
    std::lock_guard guard(lock);
    release = true;
  }
  wake.notify_all();
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(answered, 3);
}

// A message may carry a payload beside its fixed fields; it arrives whole, next to the
// numbers. A message without one is the same 24 bytes as ever.
TEST(EndpointTest, PayloadArrivesBesideTheFixedFields) {
  test::PrivateRuntimeDir runtime;
  std::mutex lock;
  std::vector<IpcMessage> seen;  // guarded by lock
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, [&](const IpcMessage& message) {
    std::lock_guard guard(lock);
    seen.push_back(message);
    return IpcReply{static_cast<std::int64_t>(message.payload.size()), message.payload, 0};
  }));
  const std::string description = "|1|udp://@239.0.0.1:1234|ts|/rec/a.ts|60|Канал|";
  const std::string largest(kMaxPayload, 'p');
  for (const std::string& payload : {description, largest, std::string("\0x\0", 3)}) {
    IpcMessage job{IpcMessageKind::kRecordingJob, 7, 8};
    job.payload = payload;
    auto reply = SendEndpointMessage(server.Path(), job, 5000);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->Answered());
    EXPECT_EQ(reply->result, static_cast<std::int64_t>(payload.size()));
    EXPECT_EQ(reply->text, payload);
  }
  std::lock_guard guard(lock);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, IpcMessageKind::kRecordingJob);
  EXPECT_EQ(seen[0].param, 7);
  EXPECT_EQ(seen[0].param2, 8);
  EXPECT_EQ(seen[0].payload, description);
  EXPECT_EQ(seen[1].payload.size(), kMaxPayload);

  // The fixed form: magic "KVEL", kind, param, param2 and nothing else.
  std::optional<std::string> fixed = EncodeRequest({IpcMessageKind::kCommand, 73, 0});
  ASSERT_TRUE(fixed);
  ASSERT_EQ(fixed->size(), 24u);
  std::uint32_t magic = 0, kind = 0;
  std::int64_t param = 0;
  std::memcpy(&magic, fixed->data(), 4);
  std::memcpy(&kind, fixed->data() + 4, 4);
  std::memcpy(&param, fixed->data() + 8, 8);
  EXPECT_EQ(magic, 0x4B56454Cu);
  EXPECT_EQ(kind, 1u);
  EXPECT_EQ(param, 73);
}

// A payload over the limit is refused cleanly: the client sends nothing, and a server that
// is offered one answers "refused" without calling its handler.
TEST(EndpointTest, OversizePayloadIsRefused) {
  test::PrivateRuntimeDir runtime;
  std::atomic<int> calls{0};
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, [&](const IpcMessage&) {
    ++calls;
    return IpcReply{1, "", 0};
  }));
  IpcMessage big{IpcMessageKind::kStatusText};
  big.payload.assign(kMaxPayload + 1, 's');
  EXPECT_FALSE(SendEndpointMessage(server.Path(), big, 2000));

  // A raw client announcing a payload of 70000 bytes.
  int fd = ConnectSilently(server.Path());
  ASSERT_GE(fd, 0);
  std::string header(28, '\0');
  const std::uint32_t magic = 0x4B564550, kind = 10, length = 70000;
  std::memcpy(header.data(), &magic, 4);
  std::memcpy(header.data() + 4, &kind, 4);
  std::memcpy(header.data() + 24, &length, 4);
  ASSERT_EQ(send(fd, header.data(), header.size(), MSG_NOSIGNAL), 28);
  std::string answer(64, '\0');
  pollfd wait{fd, POLLIN, 0};
  ASSERT_EQ(poll(&wait, 1, 3000), 1);
  ssize_t n = read(fd, answer.data(), answer.size());
  close(fd);
  ASSERT_GT(n, 0);
  answer.resize(static_cast<std::size_t>(n));
  DecodedReply decoded = DecodeReply(answer);
  ASSERT_EQ(decoded.status, WireStatus::kComplete);
  EXPECT_EQ(decoded.reply.status, IpcReplyStatus::kRefused);
  EXPECT_EQ(calls, 0);

  // The server goes on serving.
  EXPECT_TRUE(SendEndpointMessage(server.Path(), {IpcMessageKind::kPing}, 2000));
  EXPECT_EQ(calls, 1);
}

// A "busy" answer of the handler reaches the client as such, without result or text.
TEST(EndpointTest, BusyAnswerReachesTheClient) {
  test::PrivateRuntimeDir runtime;
  EndpointServer server;
  ASSERT_TRUE(server.Listen(kMain, [](const IpcMessage&) {
    IpcReply reply{5, "ignored", 0};
    reply.status = IpcReplyStatus::kBusy;
    return reply;
  }));
  auto reply = SendEndpointMessage(server.Path(), {IpcMessageKind::kPing}, 2000);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, IpcReplyStatus::kBusy);
  EXPECT_FALSE(reply->Answered());
  EXPECT_EQ(reply->result, 0);
  EXPECT_EQ(reply->text, "");
}

// Decoding takes the bytes received so far: a prefix asks for more, a whole message decodes,
// and anything else (a foreign magic, trailing bytes, an empty payload, a payload over the
// limit) is no message.
TEST(EndpointWireTest, DecodesPrefixesWholeMessagesAndNothingElse) {
  IpcMessage job{IpcMessageKind::kRecordingJob, -1, 2};
  job.payload = "abc";
  const std::string fixed = *EncodeRequest({IpcMessageKind::kPing, 0, 0});
  const std::string withPayload = *EncodeRequest(job);
  ASSERT_EQ(withPayload.size(), 24u + 4u + 3u);
  std::string emptyPayload = withPayload.substr(0, 28);
  std::memset(emptyPayload.data() + 24, 0, 4);
  std::string foreign = fixed;
  foreign[0] = 'X';
  std::string tooLarge = withPayload.substr(0, 28);
  const std::uint32_t length = kMaxPayload + 1;
  std::memcpy(tooLarge.data() + 24, &length, 4);
  struct Case {
    std::string bytes;
    WireStatus status;
    std::size_t needed;
  };
  const Case cases[] = {
      {"", WireStatus::kNeedMore, 24},
      {fixed.substr(0, 10), WireStatus::kNeedMore, 24},
      {fixed, WireStatus::kComplete, 24},
      {fixed + "x", WireStatus::kInvalid, 0},
      {foreign, WireStatus::kInvalid, 0},
      {withPayload.substr(0, 24), WireStatus::kNeedMore, 28},
      {withPayload.substr(0, 29), WireStatus::kNeedMore, 31},
      {withPayload, WireStatus::kComplete, 31},
      {emptyPayload, WireStatus::kInvalid, 0},
      {tooLarge, WireStatus::kTooLarge, 0},
  };
  for (const Case& c : cases) {
    DecodedRequest decoded = DecodeRequest(c.bytes);
    EXPECT_EQ(decoded.status, c.status) << c.bytes.size() << " bytes";
    if (c.status != WireStatus::kInvalid && c.status != WireStatus::kTooLarge) {
      EXPECT_EQ(decoded.needed, c.needed) << c.bytes.size() << " bytes";
    }
  }
  DecodedRequest whole = DecodeRequest(withPayload);
  EXPECT_EQ(whole.message.kind, IpcMessageKind::kRecordingJob);
  EXPECT_EQ(whole.message.param, -1);
  EXPECT_EQ(whole.message.param2, 2);
  EXPECT_EQ(whole.message.payload, "abc");
}

}  // namespace
}  // namespace kvelo
