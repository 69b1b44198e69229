#pragma once
// Whether a network interface is up, for the network-interface monitor of the player.
// Thread-safe (every call lists the interfaces afresh).
#include <string>

namespace kvelo {

// The interface is named by one of its IPv4 addresses, or by its name ("eth0"); "?" or an
// empty text means any interface other than loopback. True when such an interface exists and
// is up and running. A "miff" value "address:something" is given with the part before ":".
bool NetworkInterfaceUp(const std::string& addressOrName);

}  // namespace kvelo
