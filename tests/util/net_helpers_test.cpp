// Interface addresses, subnet tests, name resolution, ping and the default gateway.
#include "util/net_helpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kvelo {
namespace {

// Subnet descriptions given as dotted masks, prefix lengths and wildcards.
TEST(NetHelpersTest, AddressInSubnet) {
  struct Case {
    const char* address;
    const char* subnet;
    bool inside;
  };
  const Case cases[] = {
      {"192.168.1.7", "192.168.0.0/255.255.0.0", true},
      {"10.1.2.3", "10.*", true},
      {"10.1.2.3", "192.168.0.0/255.255.0.0", false},
      {"192.168.1.7", "192.168.1.0/24", true},
      {"192.168.2.7", "192.168.1.0/24", false},
      {"8.8.8.8", "0.0.0.0/0", true},
      {"10.0.0.1", "10.0.0.1", true},
      {"10.0.0.2", "10.0.0.1", false},
      {"10.1.2.3", "10.?.2.3", true},
      {"not an address", "10.0.0.0/8", false},
      {"10.0.0.1", "10.0.0.0/255.0.0.0.0", false},
      {"10.0.0.1", "10.0.0.0/33", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AddressInSubnet(c.address, c.subnet), c.inside) << c.address << " " << c.subnet;
}

// The pick starts at the default entry and prefers the first later entry in the subnet.
TEST(NetHelpersTest, PickAddressInSubnet) {
  std::vector<std::string> list = {"0.0.0.0", "10.0.0.5", "192.168.1.2", "192.168.1.3"};
  EXPECT_EQ(PickAddressInSubnet(list, "192.168.0.0/16", 1), "192.168.1.2");
  EXPECT_EQ(PickAddressInSubnet(list, "172.16.0.0/12", 1), "10.0.0.5");
  EXPECT_EQ(PickAddressInSubnet(list, "", 3), "192.168.1.3");
  EXPECT_EQ(PickAddressInSubnet(list, "0.0.0.0", 1), "10.0.0.5");  // index 0 is not scanned
  EXPECT_EQ(PickAddressInSubnet(list, "", 9), "");
}

// Skipping loopback never lists 127.0.0.1; without skipping it is listed; the list gets
// every address of the result.
TEST(NetHelpersTest, LocalIpAddresses) {
  std::vector<std::string> list;
  std::string withLoopback = LocalIpAddresses(&list, false, '|');
  EXPECT_NE(withLoopback.find("|127.0.0.1|"), std::string::npos) << withLoopback;
  std::string joined = "|";
  for (const std::string& address : list) joined += address + "|";
  EXPECT_EQ(joined, withLoopback);
  std::string without = LocalIpAddresses(nullptr, true, '|');
  EXPECT_EQ(without.find("127.0.0.1"), std::string::npos) << without;
  EXPECT_EQ(without.front(), '|');
  EXPECT_EQ(LocalIpAddresses(nullptr, true, ';').front(), ';');
}

// Names resolve to dotted IPv4 text; unknown names give empty text.
TEST(NetHelpersTest, ResolveHostAddress) {
  EXPECT_EQ(ResolveHostAddress("localhost"), "127.0.0.1");
  EXPECT_EQ(ResolveHostAddress("127.0.0.9"), "127.0.0.9");
  EXPECT_EQ(ResolveHostAddress("no-such-host.invalid"), "");
  EXPECT_EQ(ResolveHostAddress(""), "");
}

// Loopback answers every echo request; stopping at the first reply counts one; an unknown
// host counts none.
TEST(NetHelpersTest, PingHost) {
  EXPECT_EQ(PingHost("127.0.0.1", 3, false), 3)
      << "ICMP needs root or a group inside net.ipv4.ping_group_range";
  EXPECT_EQ(PingHost("localhost", 3, true), 1);
  EXPECT_EQ(PingHost("no-such-host.invalid", 2, false), 0);
  EXPECT_EQ(PingHost("127.0.0.1", 0, false), 0);
}

// The default route with the smallest metric wins (the first on a tie); its next hop is
// written in network byte order.
TEST(NetHelpersTest, DefaultRouteFromTable) {
  const char* table =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
      "eth1\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
      "eth2\t00000000\t020200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
  DefaultRoute route = DefaultRouteFromTable(table);
  EXPECT_EQ(route.interfaceName, "eth1");
  EXPECT_EQ(route.gateway, "192.0.2.1");
  EXPECT_EQ(DefaultRouteFromTable("Iface\tDestination\n").gateway, "");
  EXPECT_EQ(FormatHardwareAddress("00:1a:2b:3c:4d:5e\n"), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(FormatHardwareAddress("garbage"), "");
}

// On this machine the gateway and its interface's hardware address match the kernel's files.
TEST(NetHelpersTest, DefaultGatewayOfThisMachine) {
  std::ifstream in("/proc/net/route");
  std::ostringstream text;
  text << in.rdbuf();
  DefaultRoute route = DefaultRouteFromTable(text.str());
  EXPECT_EQ(DefaultGateway(false), route.gateway);
  if (route.gateway.empty()) GTEST_SKIP() << "this machine has no default route";
  std::ifstream address("/sys/class/net/" + route.interfaceName + "/address");
  std::string hardware;
  std::getline(address, hardware);
  EXPECT_EQ(DefaultGateway(true), FormatHardwareAddress(hardware));
  EXPECT_EQ(DefaultGateway(true).size(), 17u);
}

}  // namespace
}  // namespace kvelo
