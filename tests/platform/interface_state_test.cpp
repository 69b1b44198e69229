#include "platform/interface_state.h"

#include <gtest/gtest.h>

namespace kvelo {
namespace {

// The loopback interface is up by address and by name; an address no interface has is not.
TEST(NetworkInterfaceUp, ByAddressAndName) {
  EXPECT_TRUE(NetworkInterfaceUp("127.0.0.1"));
  EXPECT_TRUE(NetworkInterfaceUp("lo"));
  EXPECT_FALSE(NetworkInterfaceUp("203.0.113.77"));
  EXPECT_FALSE(NetworkInterfaceUp("no-such-interface"));
}

}  // namespace
}  // namespace kvelo
