#pragma once
// The program's own multicast group membership: a UDP socket that joins the group of a
// multicast address next to the engine, so the group keeps flowing to the machine (some
// switches prune groups that the engine's own socket alone does not keep). The socket is
// never read. Both functions are thread-safe; failures are silent (no membership).
#include <string>

namespace kvelo {

// Joins the group of a "???://@group:port" address on the interface whose address is given
// (a dotted IPv4 address), or on every non-loopback IPv4 interface otherwise. Returns the
// socket, or 0 when nothing was joined.
int JoinMulticast(const std::string& mrl, const std::string& interfaceAddress);

// Drops the membership that JoinMulticast made with the same arguments and closes the socket;
// socket becomes 0. Does nothing for a socket of 0 or an address that is not multicast.
void LeaveMulticast(const std::string& mrl, const std::string& interfaceAddress, int& socket);

// The name of the network interface that holds the IPv4 address ("127.0.0.1" gives "lo"),
// or empty when no interface holds it. The engine names multicast interfaces by name on
// this system, while the settings name them by address. Thread-safe.
std::string InterfaceNameForAddress(const std::string& address);

}  // namespace kvelo
