/*
 * Runs ffmpeg as a child process that streams a file over UDP, and offers stateless helpers for
 * ports and multicast groups. The constructor builds the argument list and keeps the child's pid,
 * the only state that Running() and the destructor use. A pid of 0 or less means nothing was
 * started, so both then do nothing.
 */
#include "support/udp_streamer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "support/tied_child.h"

namespace kvelo::test {

int FreeUdpPort() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Stays 0, the failure result, unless both calls below succeed.
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool IsMulticastHost(const std::string& host) {
  in_addr address{};
  // IN_MULTICAST expects host byte order, hence ntohl. A host name is not resolved and gives
  // false.
  return inet_pton(AF_INET, host.c_str(), &address) == 1 && IN_MULTICAST(ntohl(address.s_addr));
}

UdpStreamer::UdpStreamer(const std::string& file, const std::string& host, int port) {
  std::string url = "udp://" + host + ":" + std::to_string(port) + "?pkt_size=1316";
  if (IsMulticastHost(host)) url += "&localaddr=127.0.0.1&ttl=1";
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error",  "-nostdin",
                                   "-re",    "-stream_loop", "-1",        "-i",     file,
                                   "-c",     "copy",         "-f",        "mpegts", url};
  pid_ = SpawnTiedChild(args);
}

UdpStreamer::~UdpStreamer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Waits up to 100 x 20 ms, about 2 seconds, for a normal exit before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

bool UdpStreamer::Running() const {
  if (pid_ <= 0) return false;
  int status = 0;
  // Zero means the child is still running; a finished child gives its pid and an already collected
  // one -1.
  return waitpid(pid_, &status, WNOHANG) == 0;
}

int MulticastUsers(const std::string& interfaceName, const std::string& group) {
  in_addr address{};
  if (inet_pton(AF_INET, group.c_str(), &address) != 1) return 0;
  // /proc/net/igmp writes the group as the hexadecimal value of the address in memory order.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(address.s_addr));
  std::ifstream igmp("/proc/net/igmp");
  std::string line;
  bool inInterface = false;
  while (std::getline(igmp, line)) {
    if (line.empty()) continue;
    // Interface lines start in the first column; the indented lines after one are its groups.
    if (line[0] != '\t' && line[0] != ' ') {
      // "1\tlo        :     2      V3"
      std::istringstream fields(line);
      std::string index, name;
      fields >> index >> name;
      inInterface = name == interfaceName;
      continue;
    }
    if (!inInterface) continue;
    std::istringstream fields(line);
    std::string value;
    int users = 0;
    fields >> value >> users;
    if (value == hex) return users;
  }
  return 0;
}

}  // namespace kvelo::test
