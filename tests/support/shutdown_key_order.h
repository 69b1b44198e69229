#pragma once
// The keys the shutdown writes in its settings batch, in their order, as the tests of the
// close path (core and settings window) expect them. One list, so that the two agree.
#include <string>
#include <vector>

namespace kvelo::test {

const std::vector<std::string>& ShutdownKeyOrder();

}  // namespace kvelo::test
