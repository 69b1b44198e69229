/*
 * Answers questions about IPv4 addresses, hosts and routes with system calls and the kernel's text
 * tables. Addresses are compared as host-order numbers, so that masks can be built by shifting,
 * and printed from network order. PingHost resolves the name, sends one request at a time and lets
 * AwaitReply filter what arrives. DefaultGateway feeds the route table to a parser that works on
 * text alone, then may read the hardware address of the interface found.
 */
#include "util/net_helpers.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "util/text.h"

namespace kvelo {
namespace {

constexpr int kPingDataBytes = 32;
constexpr int kPingReplyTimeoutMs = 3000;
constexpr const char* kRouteTablePath = "/proc/net/route";

// A dotted IPv4 text as a host-order number.
std::optional<uint32_t> ParseIpv4(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  in_addr address{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

std::string FormatIpv4(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &address, text, sizeof text)) return {};
  return text;
}

// Adds the data as big-endian 16-bit words, folds the carries back in and inverts the sum: 0xFFFF
// + 0x0002 = 0x10001 folds to 0x0002 and gives 0xFFFD. The result is in network order, ready to be
// copied into the packet, whose checksum field must be zero during the sum.
uint16_t IcmpChecksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return htons(static_cast<uint16_t>(~sum));
}

std::optional<in_addr> ResolveIpv4(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
    return std::nullopt;
  // Copied out before the list that holds it is freed.
  in_addr address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return address;
}

// Waits for the echo reply with this sequence number. Raw sockets see every ICMP message of
// the machine (and the IP header), so they also check the identifier.
bool AwaitReply(int fd, bool raw, uint16_t id, uint16_t sequence) {
  // One fixed deadline for the whole wait: unrelated packets and interrupted polls use up the time
  // left instead of starting it again.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPingReplyTimeoutMs);
  uint8_t buffer[1500];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) continue;
    size_t offset = 0;
    if (raw) {
      // The low four bits of the first byte give the IP header length in 32-bit words: 0x45 means
      // 5 * 4 = 20 bytes before the ICMP header.
      offset = static_cast<size_t>(buffer[0] & 0x0F) * 4;
      if (static_cast<size_t>(n) < offset + sizeof(icmphdr)) continue;
    } else if (static_cast<size_t>(n) < sizeof(icmphdr)) {
      continue;
    }
    icmphdr reply;
    // Copied rather than cast, as the header may lie at an address not aligned for the struct.
    std::memcpy(&reply, buffer + offset, sizeof reply);
    if (reply.type != ICMP_ECHOREPLY || ntohs(reply.un.echo.sequence) != sequence) continue;
    // On a datagram ICMP socket the kernel puts in its own identifier and delivers only matching
    // replies, so comparing with id would reject good ones there.
    if (raw && ntohs(reply.un.echo.id) != id) continue;
    return true;
  }
}

}  // namespace

std::string LocalIpAddresses(std::vector<std::string>* list, bool skipLoopback, char separator) {
  std::string result(1, separator);
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return result;
  for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
    // An interface without an address has a null ifa_addr.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (!(entry->ifa_flags & IFF_UP)) continue;
    if (skipLoopback && (entry->ifa_flags & IFF_LOOPBACK)) continue;
    std::string address = FormatIpv4(reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr);
    if (address.empty()) continue;
    if (list) list->push_back(address);
    result += address;
    result += separator;
  }
  freeifaddrs(interfaces);
  return result;
}

bool AddressInSubnet(std::string_view address, std::string_view subnet) {
  // Patterns are compared as text, so this comes before any parsing, which would refuse them.
  if (subnet.find_first_of("*?") != std::string_view::npos) return WildcardMatch(address, subnet);
  size_t slash = subnet.find('/');
  std::optional<uint32_t> value = ParseIpv4(address);
  std::optional<uint32_t> net = ParseIpv4(subnet.substr(0, slash));
  if (!value || !net) return false;
  uint32_t mask = 0xFFFFFFFFu;
  if (slash != std::string_view::npos) {
    std::string_view maskText = subnet.substr(slash + 1);
    if (IsDigits(maskText) && maskText.size() <= 2) {
      // At most two characters, so stoi cannot overflow.
      int bits = std::stoi(std::string(maskText));
      if (bits > 32) return false;
      // Shifting a 32-bit value by 32 is undefined, hence the separate case for 0. A length of 16
      // gives 0xFFFFFFFF << 16 = 0xFFFF0000.
      mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
    } else {
      std::optional<uint32_t> parsed = maskText.size() <= 16 ? ParseIpv4(maskText) : std::nullopt;
      if (!parsed) return false;
      mask = *parsed;
    }
  }
  return (mask & *value) == (*net & mask);
}

std::string PickAddressInSubnet(const std::vector<std::string>& list, std::string_view subnet,
                                int defaultIndex) {
  std::string result;
  if (defaultIndex >= 0 && static_cast<size_t>(defaultIndex) < list.size())
    result = list[defaultIndex];
  if (subnet.empty()) return result;
  // The entry at index 0 is not tested against the subnet; it can be returned only through
  // defaultIndex.
  for (size_t i = 1; i < list.size(); ++i)
    if (AddressInSubnet(list[i], subnet)) return list[i];
  return result;
}

std::string ResolveHostAddress(const std::string& name) {
  std::optional<in_addr> address = ResolveIpv4(name);
  return address ? FormatIpv4(*address) : std::string();
}

int PingHost(const std::string& host, int count, bool stopAtFirstReply) {
  std::optional<in_addr> address = ResolveIpv4(host);
  if (!address || count <= 0) return 0;
  bool raw = false;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return 0;
    raw = true;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr = *address;
  std::random_device random;
  // Random starting values make it unlikely that a reply to another ping is taken for one of ours.
  uint16_t id = static_cast<uint16_t>(random());
  uint16_t firstSequence = static_cast<uint16_t>(random());
  int replies = 0;
  for (int i = 0; i < count; ++i) {
    // Wraps from 65535 to 0, which is harmless because only equality is tested.
    uint16_t sequence = static_cast<uint16_t>(firstSequence + i);
    uint8_t packet[sizeof(icmphdr) + kPingDataBytes] = {};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.un.echo.id = htons(id);
    header.un.echo.sequence = htons(sequence);
    std::memcpy(packet, &header, sizeof header);
    for (int b = 0; b < kPingDataBytes; ++b)
      packet[sizeof header + b] = static_cast<uint8_t>('a' + b % 23);
    // Computed last, over the finished packet with its checksum field still zero; a later change
    // to the packet would make it invalid.
    uint16_t checksum = IcmpChecksum(packet, sizeof packet);
    std::memcpy(packet + offsetof(icmphdr, checksum), &checksum, sizeof checksum);
    // A failed send counts as a missing reply and moves on without the wait.
    if (sendto(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) <
        0)
      continue;
    if (AwaitReply(fd, raw, id, sequence)) {
      ++replies;
      if (stopAtFirstReply) break;
    }
  }
  close(fd);
  return replies;
}

DefaultRoute DefaultRouteFromTable(std::string_view routeTable) {
  DefaultRoute best;
  // -1 means no route chosen yet. The test in the loop uses >=, so an equal metric does not
  // replace an earlier route.
  long bestMetric = -1;
  std::istringstream lines{std::string(routeTable)};
  std::string line;
  std::getline(lines, line);  // column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refCount, use, metricText, mask;
    if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metricText >>
          mask))
      continue;
    if (!IsDigits(destination, true) || !IsDigits(mask, true) || !IsDigits(gateway, true) ||
        !IsDigits(metricText))
      continue;
    // A default route has both destination and mask zero.
    if (std::stoul(destination, nullptr, 16) != 0 || std::stoul(mask, nullptr, 16) != 0) continue;
    long metric = std::stol(metricText);
    if (bestMetric >= 0 && metric >= bestMetric) continue;
    // The kernel prints the address as the number its memory holds (network byte order).
    in_addr next{};
    // Stored without a byte swap. On a little-endian machine "0100A8C0" becomes the bytes C0 A8 00
    // 01, which is 192.168.0.1.
    next.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
    best.interfaceName = name;
    best.gateway = FormatIpv4(next);
    bestMetric = metric;
  }
  return best;
}

std::string FormatHardwareAddress(std::string_view sysfsText) {
  std::string text = Trim(sysfsText);
  std::vector<std::string> bytes = SplitText(text, ':');
  if (bytes.size() < 6) return {};
  std::string out;
  for (const std::string& byte : bytes) {
    if (byte.size() != 2 || !IsDigits(byte, true)) return {};
    if (!out.empty()) out += '-';
    for (char c : byte) out += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  }
  return out;
}

std::string DefaultGateway(bool wantHardwareAddress) {
  std::ifstream in(kRouteTablePath);
  std::ostringstream table;
  // If the table cannot be opened the text stays empty, the parser finds no route and the result
  // is empty.
  table << in.rdbuf();
  DefaultRoute route = DefaultRouteFromTable(table.str());
  if (route.gateway.empty()) return {};
  if (!wantHardwareAddress) return route.gateway;
  // The name becomes part of a path, so a slash or a leading dot, which could lead out of the
  // interface's directory, is refused.
  if (route.interfaceName.find('/') != std::string::npos || route.interfaceName.starts_with("."))
    return {};
  std::ifstream address("/sys/class/net/" + route.interfaceName + "/address");
  std::string text;
  std::getline(address, text);
  return FormatHardwareAddress(text);
}

}  // namespace kvelo
