/*
 * Holds IPv4 multicast group memberships on a socket of its own. JoinMulticast parses the address,
 * binds a UDP socket to its port and joins the group on the chosen interfaces; the caller keeps
 * the descriptor and hands it to LeaveMulticast, which drops the groups and closes it. Both go
 * through ParseGroup and ChangeMembership, so they read address and interface setting alike.
 * InterfaceNameForAddress is a separate look-up over the same system list.
 */
#include "playback/multicast_membership.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

// At most this many interfaces are joined when no interface is named.
constexpr std::size_t kMaxInterfaces = 13;

struct GroupAddress {
  in_addr group{};
  int port = 0;
};

bool ParseGroup(const std::string& mrl, GroupAddress& out) {
  std::string group = TextBetween(mrl, "@", ":");
  std::size_t at = mrl.find('@');
  std::size_t colon = mrl.find(':', at == std::string::npos ? 0 : at);
  if (colon == std::string::npos) return false;
  // Six characters are enough to notice a port that is too long (123456 fails the range check) and
  // too few to overflow an int. The port is written even when the function returns false, so out
  // counts only on true.
  out.port = ParseLeadingInt(mrl.substr(colon + 1, 6));
  // Only group addresses: "udp://@127.0.0.1:1234" listens for unicast and needs no membership.
  return inet_pton(AF_INET, group.c_str(), &out.group) == 1 &&
         IN_MULTICAST(ntohl(out.group.s_addr)) && out.port > 0 && out.port < 65536;
}

// The interfaces to join on: the named one, or every IPv4 interface but loopback.
std::vector<in_addr> InterfacesFor(const std::string& interfaceAddress) {
  std::vector<in_addr> interfaces;
  in_addr named{};
  if (WildcardMatch(interfaceAddress, "*.*.*.*") &&
      inet_pton(AF_INET, interfaceAddress.c_str(), &named) == 1) {
    interfaces.push_back(named);
    return interfaces;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return interfaces;
  for (ifaddrs* entry = list; entry && interfaces.size() < kMaxInterfaces;
       entry = entry->ifa_next) {
    // getifaddrs gives one entry per address, and ifa_addr may be null for an interface without
    // one.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    in_addr address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if (address.s_addr == INADDR_NONE) continue;
    interfaces.push_back(address);
  }
  freeifaddrs(list);
  return interfaces;
}

void ChangeMembership(int socket, const GroupAddress& group, const std::string& interfaceAddress,
                      int option) {
  for (const in_addr& iface : InterfacesFor(interfaceAddress)) {
    ip_mreq request{};
    request.imr_multiaddr = group.group;
    request.imr_interface = iface;
    // The result is not looked at, so an interface that refuses the change does not keep the
    // others from getting it.
    setsockopt(socket, IPPROTO_IP, option, &request, sizeof request);
  }
}

}  // namespace

std::string InterfaceNameForAddress(const std::string& address) {
  in_addr wanted{};
  if (inet_pton(AF_INET, address.c_str(), &wanted) != 1) return {};
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string name;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    if (reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == wanted.s_addr) {
      // Copied into the string before freeifaddrs releases the list that owns it.
      name = entry->ifa_name;
      break;
    }
  }
  freeifaddrs(list);
  return name;
}

int JoinMulticast(const std::string& mrl, const std::string& interfaceAddress) {
  GroupAddress group;
  if (!WildcardMatch(mrl, "???://@*.*.*.*:*") || !ParseGroup(mrl, group)) return 0;
  // The membership lasts as long as the socket is open. Close-on-exec keeps started programs from
  // inheriting the descriptor and so holding the group after it is closed here.
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int on = 1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(static_cast<uint16_t>(group.port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Address reuse lets another socket that also sets it bind the same port while this one is open.
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return 0;
  }
  ChangeMembership(fd, group, interfaceAddress, IP_ADD_MEMBERSHIP);
  return fd;
}

void LeaveMulticast(const std::string& mrl, const std::string& interfaceAddress, int& socket) {
  // 0 is what JoinMulticast returns for "no socket", and it is stored again below, so a repeated
  // call does nothing.
  if (socket <= 0) return;
  GroupAddress group;
  // The interface list is built afresh and may differ from the one at joining; closing the socket
  // makes the system drop whatever membership is left.
  if (WildcardMatch(mrl, "*//@*.*.*.*:*") && ParseGroup(mrl, group))
    ChangeMembership(socket, group, interfaceAddress, IP_DROP_MEMBERSHIP);
  ::close(socket);
  socket = 0;
}

}  // namespace kvelo
