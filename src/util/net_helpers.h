#pragma once
// Small network utilities: the machine's IPv4 addresses, subnet tests, name resolution, ping
// and the default gateway. IPv4 only, as the rest of the program. Every function is
// thread-safe and reports failure as an empty text, false or 0.
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// The IPv4 addresses of the interfaces that are up, as separator + address + separator + ...
// (with '|': "|10.0.0.5|192.168.1.2|"); each address is also appended to list when given.
// skipLoopback leaves out loopback interfaces. When the interfaces cannot be listed the
// result is the separator alone.
std::string LocalIpAddresses(std::vector<std::string>* list, bool skipLoopback, char separator);

// With '*' (or '?') in subnet: a case-insensitive wildcard match of address against subnet.
// Otherwise subnet is net "/" mask with a dotted mask ("192.168.0.0/255.255.0.0") or a prefix
// length ("192.168.0.0/16"); one without "/" must equal the address. The result is
// (mask AND address) = (net AND mask). An address, net or mask that is not a dotted IPv4
// text gives false.
bool AddressInSubnet(std::string_view address, std::string_view subnet);

// list[defaultIndex] (empty when out of range); with a non-empty subnet, the first entry from
// index 1 on that lies in subnet, if any.
std::string PickAddressInSubnet(const std::vector<std::string>& list, std::string_view subnet,
                                int defaultIndex);

// The dotted IPv4 address of the first address the resolver gives for name; empty when the
// name cannot be resolved. Blocks while the resolver works.
std::string ResolveHostAddress(const std::string& name);

// Sends up to count ICMP echo requests (32 bytes of data, 3 seconds to answer each) and
// returns the number of replies; stops after the first reply when stopAtFirstReply. Uses an
// unprivileged ICMP socket; where the system forbids those (net.ipv4.ping_group_range) a raw
// socket is used when the process may open one, otherwise the result is 0. A host that
// cannot be resolved gives 0. Blocks up to count × 3 seconds.
int PingHost(const std::string& host, int count, bool stopAtFirstReply);

// The next hop of the default route with the smallest metric (the first on a tie) as dotted
// text; with wantHardwareAddress instead the hardware address of that route's interface as
// upper-case hexadecimal pairs joined by '-' ("00-1A-2B-3C-4D-5E"). Empty when there is no
// default route or the address cannot be read. Reads /proc/net/route and
// /sys/class/net/<interface>/address.
std::string DefaultGateway(bool wantHardwareAddress);

// The default route in a /proc/net/route text: its interface and dotted next hop. Empty
// texts when there is none. (The parsing step of DefaultGateway, for tests.)
struct DefaultRoute {
  std::string interfaceName;
  std::string gateway;
};
DefaultRoute DefaultRouteFromTable(std::string_view routeTable);

// "aa:bb:cc:dd:ee:ff" (the form of /sys/class/net/<if>/address) as "AA-BB-CC-DD-EE-FF";
// empty for anything else.
std::string FormatHardwareAddress(std::string_view sysfsText);

}  // namespace kvelo
