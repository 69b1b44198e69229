/*
 * Runs a private nginx for one test. The constructor picks free ports, writes a configuration into
 * the scratch folder, starts nginx and waits until its ports answer, trying again with new ports
 * if that fails. Only a process that is up and still alive is stored in pid_, which is what
 * Running() and the destructor go by.
 */
#include "support/loopback_nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace kvelo::test {
namespace fs = std::filesystem;

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  // Port 0 in the address lets the kernel choose one, and getsockname reads it back. A failure of
  // either call leaves the result 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool WaitForPort(int port, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection returns at once on loopback, hence the short sleep between tries.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

LoopbackNginx::LoopbackNginx(const fs::path& root, bool rtmp, const std::string& extraHttp) {
  if (!RequireProgram("nginx", "nginx")) return;
  // Another process can take a port between the probe and nginx's bind, so up to five attempts
  // each use fresh ports and a rewritten configuration.
  for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
    httpPort_ = FreeLoopbackPort();
    rtmpPort_ = rtmp ? FreeLoopbackPort() : 0;
    const fs::path& dir = scratch_.path();
    std::string conf;
    if (rtmp) {
      if (!fs::exists("/usr/lib/nginx/modules/ngx_rtmp_module.so")) {
        ADD_FAILURE() << "nginx's RTMP module is missing: install the Debian package "
                         "'libnginx-mod-rtmp' (scripts/bootstrap does)";
        // Leaves pid_ at -1, so Running() is false and the destructor has nothing to stop.
        return;
      }
      conf += "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n";
    }
    // A master started by root otherwise gives its workers an unprivileged user, who may not be
    // able to read the test's files.
    if (geteuid() == 0) conf += "user root;\n";
    // With the daemon off, the spawned pid stays that of the nginx master, so the signals and
    // waitpid calls below reach it.
    conf += "worker_processes 1;\ndaemon off;\nmaster_process on;\n";
    conf += "pid " + (dir / "nginx.pid").string() + ";\n";
    conf += "error_log " + (dir / "error.log").string() + " warn;\n";
    conf += "events { worker_connections 256; }\n";
    conf += "http {\n  access_log off;\n  sendfile on;\n  default_type application/octet-stream;\n";
    conf += "  types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; }\n";
    // The built-in temp paths usually lie in system folders that an ordinary user can't write.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      conf += std::string("  ") + temp + "_temp_path " + (dir / temp).string() + ";\n";
    conf += "  server {\n    listen 127.0.0.1:" + std::to_string(httpPort_) + ";\n";
    conf += "    root \"" + root.string() + "\";\n" + extraHttp + "\n  }\n}\n";
    if (rtmp) {
      conf += "rtmp {\n  server {\n    listen 127.0.0.1:" + std::to_string(rtmpPort_) +
              ";\n    application live {\n      live on;\n      record off;\n"
              "      allow publish 127.0.0.1;\n      allow play 127.0.0.1;\n    }\n  }\n}\n";
    }
    WriteFile(dir / "nginx.conf", conf);
    std::vector<std::string> args = {"nginx", "-p", dir.string(), "-c",
                                     (dir / "nginx.conf").string()};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "nginx", nullptr, nullptr, argv.data(), environ) != 0) continue;
    bool up = WaitForPort(httpPort_, 5000) && (!rtmp || WaitForPort(rtmpPort_, 5000));
    int status = 0;
    // An answering port alone proves little, since another process may own it while this nginx
    // failed to bind and exited. A waitpid result of 0 means the child is still running.
    if (up && waitpid(pid, &status, WNOHANG) == 0) {
      pid_ = pid;
    } else {
      kill(pid, SIGTERM);
      // Reaps the failed child before the next attempt, whether it had already exited or ends on
      // the signal.
      waitpid(pid, &status, 0);
    }
  }
  if (pid_ <= 0)
    ADD_FAILURE() << "nginx did not start: " << ReadFile(scratch_.path() / "error.log");
}

LoopbackNginx::~LoopbackNginx() {
  if (pid_ > 0) {
    // SIGQUIT asks nginx for a graceful stop, in which workers finish their open requests.
    kill(pid_, SIGQUIT);
    int status = 0;
    // Allows about two seconds, 200 rounds of 10 ms. The loop ends early once waitpid has reaped
    // the child.
    for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If the child was reaped above, waitpid now returns -1 rather than 0, so no signal goes to a
    // pid that is no longer ours.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
}

std::string LoopbackNginx::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

}  // namespace kvelo::test
