#pragma once
// The byte limit of the commands that unpack files (unpack, guide import): the setting
// "unpack-limit-mb" of the profile named with "/pd FOLDER", or its default without one (those
// commands touch no profile unless asked to).
#include <cstdint>
#include <string>
#include <vector>

namespace kvelo::tool {

struct UnpackLimit {
  std::int64_t bytes = 0;
  std::string error;  // set when the profile named cannot be used
};

// Takes "/pd FOLDER" out of args (the rest stays in order) and gives the limit.
UnpackLimit TakeUnpackLimit(std::vector<std::string>& args);

}  // namespace kvelo::tool
