#pragma once
// nginx on a loopback port, with its own configuration in a scratch folder, for the engine and
// preprocessor tests: static files over HTTP and, when asked, an RTMP application "live".
// Not thread-safe; one object per test.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace kvelo::test {

class LoopbackNginx {
 public:
  // Serves the files below root over HTTP on a free loopback port; with rtmp, also listens for
  // RTMP on a second free port (application "live", publish and play allowed from loopback).
  // extraHttp is added inside the server block (locations for special cases).
  // Fails the current test when nginx is missing or does not start; Running() says which.
  explicit LoopbackNginx(const std::filesystem::path& root, bool rtmp = false,
                         const std::string& extraHttp = "");
  ~LoopbackNginx();
  LoopbackNginx(const LoopbackNginx&) = delete;
  LoopbackNginx& operator=(const LoopbackNginx&) = delete;

  bool Running() const { return pid_ > 0; }
  int HttpPort() const { return httpPort_; }
  int RtmpPort() const { return rtmpPort_; }
  // "http://127.0.0.1:PORT" + path (path starts with "/").
  std::string Url(const std::string& path) const;

 private:
  ScratchDir scratch_{"nginx"};
  pid_t pid_ = -1;
  int httpPort_ = 0;
  int rtmpPort_ = 0;
};

// A free TCP port on 127.0.0.1 (bound to 0 and read back, then released).
int FreeLoopbackPort();
// True when something accepts TCP connections on 127.0.0.1:port within timeoutMs.
bool WaitForPort(int port, int timeoutMs);

}  // namespace kvelo::test
