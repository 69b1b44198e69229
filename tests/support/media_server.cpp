/*
 * Sets up an NginxServer to serve an existing media folder and, on request, RTMP. All directives
 * are added before Start, which writes them into the configuration.
 */
#include "support/media_server.h"

#include <gtest/gtest.h>

namespace kvelo::test {
namespace fs = std::filesystem;

namespace {
constexpr char kRtmpModule[] = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
}

// scratch_ is declared before server_, so its path is ready here and the server is destroyed
// first.
MediaServer::MediaServer(const fs::path& root, bool rtmp, const std::string& extraLocations)
    : server_(std::make_unique<NginxServer>(scratch_.path())) {
  // An early return leaves server_ made but not started, so the accessors still have an object to
  // ask.
  if (!RequireProgram("nginx", "nginx")) return;
  server_->AddServerDirective("absolute_redirect off;");
  server_->AddLocation("location / { root \"" + root.string() + "\"; }");
  if (!extraLocations.empty()) server_->AddLocation(extraLocations);
  if (rtmp) {
    if (!fs::exists(kRtmpModule)) {
      ADD_FAILURE() << "nginx's RTMP module is missing: install the Debian package "
                       "'libnginx-mod-rtmp' (scripts/bootstrap does)";
      return;
    }
    rtmpPort_ = server_->ReservePort();
    // Must be added before the rtmp block: main blocks are written in order, and nginx knows that
    // block only after loading the module.
    server_->AddMainBlock(std::string("load_module ") + kRtmpModule + ";");
    server_->AddMainBlock("rtmp { server { listen 127.0.0.1:" + std::to_string(rtmpPort_) +
                          "; application live { live on; record off; allow publish 127.0.0.1; "
                          "allow play 127.0.0.1; } } }");
  }
  std::string error;
  if (!server_->Start(&error)) ADD_FAILURE() << "nginx did not start: " << error;
}

std::string MediaServer::RtmpUrl(const std::string& name) const {
  return "rtmp://127.0.0.1:" + std::to_string(rtmpPort_) + "/live/" + name;
}

}  // namespace kvelo::test
