#pragma once
// nginx on loopback serving an existing folder of test media (and, when asked, an RTMP
// application "live" fed by the test), for the engine and preprocessor suites. Built on
// NginxServer. Not thread-safe; one object per test.
#include <filesystem>
#include <memory>
#include <string>

#include "support/nginx_server.h"
#include "support/test_support.h"

namespace kvelo::test {

class MediaServer {
 public:
  // Serves the files below root at "/"; extraLocations are nginx location blocks. With rtmp,
  // also an RTMP server (application "live", publish and play from loopback). Fails the
  // current test when nginx or its RTMP module is missing or does not start.
  explicit MediaServer(const std::filesystem::path& root, bool rtmp = false,
                       const std::string& extraLocations = "");
  bool Running() const { return server_->Running(); }
  int HttpPort() const { return server_->port(); }
  int RtmpPort() const { return rtmpPort_; }
  std::string Url(const std::string& path) const { return server_->Url(path); }
  // "rtmp://127.0.0.1:PORT/live/" + name
  std::string RtmpUrl(const std::string& name) const;

 private:
  ScratchDir scratch_{"media-server"};
  std::unique_ptr<NginxServer> server_;
  int rtmpPort_ = 0;
};

}  // namespace kvelo::test
