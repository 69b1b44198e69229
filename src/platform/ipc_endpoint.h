#pragma once
// Endpoints: how the program's processes find each other and exchange short messages.
// Every named window kind of a process (main window, agent, background recorder, …) is an
// endpoint, a Unix-domain socket "<meeting folder>/<endpoint name>.sock" (see
// runtime_folder.h). Finding an endpoint is finding the window; a socket file with no
// listener behind it counts as no window.
//
// Every exchange is one connection: the client sends one message (fixed fields and an optional
// payload, see ipc_wire.h), the server's handler runs and its reply (a number and an optional
// text) goes back, then both close. Only processes of the same user may talk to each other:
// the server drops connections whose peer has another user id, and the client refuses a
// server of another user.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ipc_wire.h"

namespace kvelo {

// Path of the endpoint with this name in the meeting folder (whether it exists or not).
// Empty when the meeting folder cannot be used, or when the path would not fit a socket
// address (about 107 bytes). Thread-safe.
std::filesystem::path EndpointPath(std::string_view endpointName);

// The listening side of one endpoint. One thread accepts the connections and reads their
// messages, many at a time, so a client that connects and then stays silent holds up nobody:
// it is dropped once kReadTimeoutMs have passed without a whole message. Whole messages go to
// a fixed pool of kWorkerThreads workers, which run the handler, so up to that many handler
// calls run at once: the handler must be thread-safe. Beyond kMaxConnections connections in
// the reading phase further clients are refused (closed at once, a failed exchange for them);
// beyond kMaxQueued whole messages waiting for a worker the message is answered "busy".
//
// The handler returns the reply, or no value to answer nothing (the client then sees a failed
// exchange, as with a window that does not respond). A handler that needs another thread
// (the player's user-interface thread) forwards the message and waits with a time-out; when
// that thread does not answer in time it returns a reply with status kBusy. The handler must
// not throw. A payload over kMaxPayload is refused (a kRefused reply) without calling it.
class EndpointServer {
 public:
  using Handler = std::function<std::optional<IpcReply>(const IpcMessage&)>;

  static constexpr int kWorkerThreads = 4;
  static constexpr std::size_t kMaxConnections = 64;
  static constexpr std::size_t kMaxQueued = 32;
  // A client sends its message right after connecting; one that has not sent it whole
  // within this time is dropped.
  static constexpr int kReadTimeoutMs = 250;
  // How long a worker tries to hand the reply to a client that does not take it.
  static constexpr int kWriteTimeoutMs = 1000;

  EndpointServer() = default;
  ~EndpointServer();  // Stop()
  EndpointServer(const EndpointServer&) = delete;
  EndpointServer& operator=(const EndpointServer&) = delete;

  // Creates the endpoint and starts its threads. A leftover socket file without a listener is
  // replaced. Fails (false, reason in *error) when another process listens on that name, when
  // the meeting folder cannot be used, or when this object already listens.
  // Not thread-safe: call Listen and Stop from one thread.
  bool Listen(std::string_view endpointName, Handler handler, std::string* error = nullptr);

  // Stops the threads (after the handler calls in progress return), drops the connections not
  // yet served and removes the socket file. Does nothing when not listening. A handler that
  // waits for another thread must give up after a time-out when that thread may be the one
  // calling Stop, or Stop never returns.
  void Stop();

  bool Listening() const { return acceptor_.joinable(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  struct Job {
    int connection = -1;  // owned by the job until a worker serves (and closes) it
    IpcMessage message;
  };
  void AcceptAndRead();
  void Work();
  // Queues a whole message for the workers; answers "busy" when the queue is full. Takes
  // ownership of the connection.
  void Enqueue(int connection, IpcMessage message);
  void Serve(const Job& job);

  std::filesystem::path path_;
  Handler handler_;  // set by Listen before the threads start; read-only while they run
  int listenFd_ = -1;
  int wakeFd_ = -1;       // eventfd that ends the acceptor's wait
  dev_t fileDevice_ = 0;  // identity of the socket file this object created
  ino_t fileInode_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;

  std::mutex jobsLock_;
  std::condition_variable jobsWake_;
  // guarded by jobsLock_
  std::deque<Job> jobs_;
  bool workersStop_ = false;
};

// "FindWindow": the path of the endpoint with this name when a process listens on it.
// Thread-safe.
std::optional<std::filesystem::path> FindEndpoint(std::string_view endpointName);

// True when a process of this user listens at the endpoint's path (a listener too busy to
// accept counts as live). Thread-safe.
bool EndpointLive(const std::filesystem::path& endpoint);

// The live endpoints whose names start with the prefix (for example every background
// recorder of an installation), sorted by name. Stale socket files are skipped. Thread-safe.
std::vector<std::filesystem::path> FindEndpoints(std::string_view namePrefix);

// Sends one message and waits for the reply, at most timeoutMs in all (connecting, sending
// and receiving). No value when the endpoint is missing, refuses the connection, belongs to
// another user, answers nothing or does not answer in time, and when the payload is over
// kMaxPayload (then nothing is sent). A reply may say that the server was busy or refused
// the message (IpcReply::status): only an Answered() reply is the handler's answer.
// Thread-safe.
std::optional<IpcReply> SendEndpointMessage(const std::filesystem::path& endpoint,
                                            const IpcMessage& message, int timeoutMs);

}  // namespace kvelo
