#pragma once
// Endpoints: how the program's processes find each other and exchange short messages.
// Every named window kind of a process (main window, agent, background recorder, …) is an
// endpoint, a Unix-domain socket "<meeting folder>/<endpoint name>.sock" (see
// runtime_folder.h). Finding an endpoint is finding the window; a socket file with no
// listener behind it counts as no window.
//
// Every exchange is one connection: the client sends one fixed-size message, the server's
// handler runs and its reply (a number and an optional text) goes back, then both close.
// Only processes of the same user may talk to each other: the server drops connections
// whose peer has another user id, and the client refuses a server of another user.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvelo {

enum class IpcMessageKind : std::uint32_t {
  kCommand = 1,     // run menu command number `param`
  kClose = 2,       // close request
  kKeyDown = 3,     // key `param` (virtual-key number) pressed, `param2` = flags
  kKeyUp = 4,       // key `param` released
  kAppCommand = 5,  // application command `param` (media keys and the like)
  kRestore = 6,     // restore from the tray or from minimized and come to the front
  kReadStatus = 7,  // read the status text (the reply's text)
  kPing = 8,        // are you alive? (the reply's result is 1)
};

struct IpcMessage {
  IpcMessageKind kind = IpcMessageKind::kPing;
  std::int64_t param = 0;
  std::int64_t param2 = 0;
  // Filled in by the server from the connection's peer credentials; ignored when sending.
  pid_t senderPid = 0;
};

struct IpcReply {
  std::int64_t result = 0;
  std::string text;  // at most kMaxReplyText bytes; longer texts are cut
  // Filled in by the client from the server's credentials; ignored when replying.
  pid_t serverPid = 0;
};

inline constexpr std::size_t kMaxReplyText = 65536;

// Path of the endpoint with this name in the meeting folder (whether it exists or not).
// Empty when the meeting folder cannot be used, or when the path would not fit a socket
// address (about 107 bytes). Thread-safe.
std::filesystem::path EndpointPath(std::string_view endpointName);

// The listening side of one endpoint. A worker thread accepts the connections one at a
// time and hands each message to the handler, so the handler runs on that thread, never
// two at once; a handler that needs another thread (the player's user-interface thread)
// forwards the message and waits. The handler returns the reply, or no value to answer
// nothing (the client then sees a failed exchange, as with a window that does not
// respond). While a handler runs, further clients wait in the queue of the socket. The
// handler must not throw.
class EndpointServer {
 public:
  using Handler = std::function<std::optional<IpcReply>(const IpcMessage&)>;

  EndpointServer() = default;
  ~EndpointServer();  // Stop()
  EndpointServer(const EndpointServer&) = delete;
  EndpointServer& operator=(const EndpointServer&) = delete;

  // Creates the endpoint and starts the worker thread. A leftover socket file without a
  // listener is replaced. Fails (false, reason in *error) when another process listens on
  // that name, when the meeting folder cannot be used, or when this object already listens.
  // Not thread-safe: call Listen and Stop from one thread.
  bool Listen(std::string_view endpointName, Handler handler, std::string* error = nullptr);

  // Stops the worker (after the handler in progress returns) and removes the socket file.
  // Does nothing when not listening. A handler that waits for another thread must give up
  // after a time-out when that thread may be the one calling Stop, or Stop never returns.
  void Stop();

  bool Listening() const { return worker_.joinable(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  void Run();
  void Serve(int connection);

  std::filesystem::path path_;
  Handler handler_;
  int listenFd_ = -1;
  int wakeFd_ = -1;       // eventfd that ends the worker's wait
  dev_t fileDevice_ = 0;  // identity of the socket file this object created
  ino_t fileInode_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

// "FindWindow": the path of the endpoint with this name when a process listens on it.
// Thread-safe.
std::optional<std::filesystem::path> FindEndpoint(std::string_view endpointName);

// The live endpoints whose names start with the prefix (for example every background
// recorder of an installation), sorted by name. Stale socket files are skipped. Thread-safe.
std::vector<std::filesystem::path> FindEndpoints(std::string_view namePrefix);

// Sends one message and waits for the reply, at most timeoutMs in all (connecting, sending
// and receiving). No value when the endpoint is missing, refuses, belongs to another user,
// answers nothing or does not answer in time. Thread-safe.
std::optional<IpcReply> SendEndpointMessage(const std::filesystem::path& endpoint,
                                            const IpcMessage& message, int timeoutMs);

}  // namespace kvelo
