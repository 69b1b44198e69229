// Argument texts come from task commands and from the program's own restarts: splitting
// any text must not crash, and quoting the split arguments and splitting again must give
// the same arguments back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/process_launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments = kvelo::SplitCommandLine(text);
  std::string joined;
  for (const std::string& argument : arguments) joined += " " + kvelo::QuoteArgument(argument);
  if (kvelo::SplitCommandLine(joined) != arguments) std::abort();
  return 0;
}
