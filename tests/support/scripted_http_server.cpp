/*
 * Accepts loopback connections on one thread and gives each its own thread, which collects a
 * single request, records it and lets the handler write the answer. The request list and the
 * connection threads are shared under lock_, while the loops read the atomic stop flag without it.
 * Waits for a connection or a header block are 50 ms polls, so a stop is noticed soon.
 */
#include "support/scripted_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace kvelo::test {

ScriptedHttpServer::ScriptedHttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 in the address lets the kernel choose; getsockname reads the choice back. If one of the
  // three calls fails, port_ stays 0.
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      listen(listenFd_, 64) == 0 &&
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    // Set under the lock so that a handler between its check and its wait in Sleep cannot miss the
    // wake-up.
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  stopped_.notify_all();
  acceptThread_.join();
  // No new entries can come once the accept thread is joined. The joins run without the lock
  // because Serve and Sleep take it.
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(lock_);
    threads.swap(connections_);
  }
  for (std::thread& thread : threads) thread.join();
  close(listenFd_);
}

std::string ScriptedHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> ScriptedHttpServer::Requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return requests_;
}

bool ScriptedHttpServer::Send(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the test process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool ScriptedHttpServer::Sleep(std::chrono::milliseconds time) {
  std::unique_lock<std::mutex> guard(lock_);
  return !stopped_.wait_for(guard, time, [this] { return stopping_.load(); });
}

void ScriptedHttpServer::AcceptLoop() {
  while (!stopping_) {
    pollfd wait{listenFd_, POLLIN, 0};
    if (poll(&wait, 1, 50) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(lock_);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void ScriptedHttpServer::Serve(int fd) {
  // Requests on one connection are served one after another until the peer closes it.
  std::string buffer;
  char chunk[8192];
  while (!stopping_) {
    size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      pollfd wait{fd, POLLIN, 0};
      int ready = poll(&wait, 1, 50);
      if (stopping_) break;
      if (ready <= 0) continue;
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        close(fd);
        return;
      }
      buffer.append(chunk, static_cast<size_t>(n));
    }
    if (headerEnd == std::string::npos) break;
    size_t bodyLength = 0;
    std::string head = buffer.substr(0, headerEnd);
    for (size_t pos = 0; pos < head.size();) {
      size_t end = head.find("\r\n", pos);
      std::string line = head.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // The name with its colon is 15 characters; "Content-Length: 5" gives 5, as strtoul skips
      // the space. Without this header the length stays 0.
      if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
        bodyLength = std::strtoul(line.c_str() + 15, nullptr, 10);
      if (end == std::string::npos) break;
      pos = end + 2;
    }
    // With headerEnd 40 and a length of 5 the request is complete at 49 bytes, 4 of them the
    // separator.
    while (buffer.size() < headerEnd + 4 + bodyLength) {
      ssize_t n = recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<size_t>(n));
    }
    std::string request = buffer.substr(0, std::min(buffer.size(), headerEnd + 4 + bodyLength));
    buffer.erase(0, request.size());
    {
      std::lock_guard<std::mutex> guard(lock_);
      requests_.push_back(request);
    }
    handler_(*this, fd, request);
    // Handlers answer with "Connection: close" semantics: one response per connection.
    break;
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace kvelo::test
