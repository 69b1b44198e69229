/*
 * Answers whether an interface is up by walking a fresh getifaddrs list until one entry matches; a
 * failed listing counts as down.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "platform/interface_state.h"

namespace kvelo {

bool NetworkInterfaceUp(const std::string& addressOrName) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  const bool any = addressOrName.empty() || addressOrName == "?";
  bool up = false;
  for (ifaddrs* entry = list; entry && !up; entry = entry->ifa_next) {
    // Entries without an IPv4 address are passed over, so even a lookup by name needs the
    // interface to have one.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    const unsigned flags = entry->ifa_flags;
    if (!(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    char address[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, address,
              sizeof address);
    if (any) {
      up = !(flags & IFF_LOOPBACK);
    } else {
      up = addressOrName == address || addressOrName == entry->ifa_name;
    }
  }
  freeifaddrs(list);
  return up;
}

}  // namespace kvelo
