#pragma once
// A tiny HTTP server of the test's own, for the faults a real server cannot be made to produce
// (a body shorter than its Content-Length, a stalled response): it reads each request and
// hands the connection to the test's handler, which writes whatever bytes it likes.
// Listens on a free loopback port; one thread per connection. The handler runs on those
// threads; Requests() may be called from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvelo::test {

class ScriptedHttpServer {
 public:
  // request: the header block and as much body as its Content-Length names.
  using Handler =
      std::function<void(ScriptedHttpServer& server, int fd, const std::string& request)>;
  explicit ScriptedHttpServer(Handler handler);
  ~ScriptedHttpServer();  // stops accepting, wakes sleeping handlers, joins every thread
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  // Every request received so far, in order.
  std::vector<std::string> Requests() const;

  // For handlers: writes all bytes (false when the peer went away); sleeps, returning early
  // (false) when the server stops.
  static bool Send(int fd, std::string_view bytes);
  bool Sleep(std::chrono::milliseconds time);

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex lock_;
  std::condition_variable stopped_;
  // guarded by lock_
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;
};

}  // namespace kvelo::test
