// The HTTP client on whole responses of arbitrary bytes: a loopback server in this process
// answers every request with the fuzz input (after its first byte) and closes the connection,
// so the transfer library's wire parsing (status line, headers, chunked bodies, lengths)
// and the client's decisions on top of it (redirects, the short-body retry, the byte cap, the
// sinks) run for real. The first byte chooses the sink, the header-block mode, a byte cap and
// the verb. Every request goes to the loopback server as the proxy, whatever host a redirect
// names, and each call is bounded by a deadline.
//
// Checked: no crash; a complete call reports no error; a capped call hands no body to memory
// and stays within the cap; a chunk sink queues full blocks only, the last one excepted, and
// never more than the body; a file is written only by a complete body and no partial file is
// left behind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "util/chunk_queue.h"
#include "util/http_client.h"

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
  if (!condition) std::abort();
}

// Answers each connection with the current response and closes it. Lives for the process
// (never destroyed: libFuzzer ends with exit()).
class LoopbackServer {
 public:
  LoopbackServer() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    Check(bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
          listen(listenFd_, 64) == 0 &&
          getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int port() const { return port_; }
  void SetResponse(std::string response) {
    std::lock_guard<std::mutex> guard(lock_);
    response_ = std::move(response);
  }

 private:
  void Serve() {
    for (;;) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ReadRequestHead(fd);
      std::string response;
      {
        std::lock_guard<std::mutex> guard(lock_);
        response = response_;
      }
      // At most 64 KiB: the socket buffer takes it even when the client stops reading.
      for (std::string_view rest = response; !rest.empty();) {
        ssize_t n = send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      shutdown(fd, SHUT_WR);
      close(fd);
    }
  }
  // Reads until the end of the request's header block (a request body is not waited for).
  static void ReadRequestHead(int fd) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 200) <= 0) return;
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
  }

  int listenFd_ = -1;
  int port_ = 0;
  std::mutex lock_;
  std::string response_;  // guarded by lock_
};

struct Setup {
  LoopbackServer* server = new LoopbackServer();  // never freed, see LoopbackServer
  fs::path folder;
  Setup() {
    char pattern[] = "/tmp/kvelo-http-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    folder = pattern;
    std::atexit(RemoveFolder);
  }
  static void RemoveFolder();
};

Setup& TheSetup() {
  static Setup* setup = new Setup();
  return *setup;
}

void Setup::RemoveFolder() {
  std::error_code ignored;
  fs::remove_all(TheSetup().folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Setup& setup = TheSetup();
  const uint8_t options = data[0];
  setup.server->SetResponse(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));

  kvelo::ChunkQueue queue;
  const fs::path target = setup.folder / "body.bin";
  std::error_code ec;
  fs::remove(target, ec);

  kvelo::HttpRequestParams request;
  request.url = "http://fuzz.invalid/list.m3u";
  request.proxy = "127.0.0.1:" + std::to_string(setup.server->port());
  request.accessType = kvelo::kAccessNamedProxy;
  request.idleTimeoutSeconds = 2;
  request.deadline = std::chrono::milliseconds(3000);
  request.withHeaders = options & 0x04;
  request.maxBytes = (options & 0x08) ? 100 : kvelo::kNoByteCap;
  if (options & 0x10) request.method = kvelo::HttpMethod::kHead;
  if (options & 0x20) request.body = "a=1";
  constexpr size_t kChunkSize = 64;
  switch (options & 0x03) {
    case 0:
      break;
    case 1:
      request.sink = kvelo::HttpBodySink::File(target.string());
      break;
    case 2:
      request.sink = kvelo::HttpBodySink::Chunks(&queue, kChunkSize);
      break;
    default:
      request.sink = kvelo::HttpBodySink::None();
      break;
  }
  kvelo::HttpResponseInfo info;
  request.info = &info;
  std::string result = kvelo::HttpRequest(request);

  Check(info.attempts >= 1 && info.attempts <= 3);
  Check(info.complete == (info.end == kvelo::HttpEnd::kComplete));
  Check(info.complete == info.error.empty());
  Check(info.bodyBytes >= 0 && info.received >= 0 && info.contentLength >= 0);
  if (request.maxBytes > 0) Check(info.bodyBytes <= request.maxBytes);
  const bool memory = request.sink.kind == kvelo::HttpSinkKind::kMemory;
  if (!memory && !(request.sink.kind == kvelo::HttpSinkKind::kNone && request.withHeaders))
    Check(result.empty());
  if (memory && !request.withHeaders) {
    Check(result.size() <= static_cast<size_t>(info.bodyBytes));
    if (info.end == kvelo::HttpEnd::kByteCap) Check(result.empty());
  }
  if (request.sink.kind == kvelo::HttpSinkKind::kChunks) {
    size_t total = 0;
    bool shortSeen = false;
    while (std::optional<std::string> block = queue.TryPop()) {
      Check(!shortSeen && block->size() <= kChunkSize);
      shortSeen = block->size() < kChunkSize;
      total += block->size();
    }
    if (!request.withHeaders) Check(total <= static_cast<size_t>(info.bodyBytes));
  }
  if (request.sink.kind == kvelo::HttpSinkKind::kFile) {
    Check(!info.fileWritten || info.complete);
    Check(fs::exists(target) == info.fileWritten);
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(setup.folder, ec)) {
      (void)entry;
      ++files;
    }
    Check(files == (info.fileWritten ? 1u : 0u));  // no partial file stays
  }
  return 0;
}
