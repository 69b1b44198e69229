// Any bytes as a settings file: reading never fails or hangs, and a write changes only its own
// section (every other section reads the same afterwards).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "util/case_map.h"
#include "util/ini_file.h"

namespace {

const std::string& ScratchFile() {
  static const std::string file = [] {
    char pattern[] = "/tmp/kvelo-ini-fuzz.XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) std::abort();
    return std::string(folder) + "/fuzz.ini";
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = ScratchFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  kvelo::IniForgetCache();
  std::vector<std::string> sections = kvelo::IniSectionNames(file);
  std::vector<kvelo::IniValues> before;
  for (const std::string& section : sections) {
    before.push_back(kvelo::IniReadSection(file, section));
    for (const auto& [key, value] : before.back()) {
      if (value.size() > 4 * kvelo::kIniMaxValueChars) std::abort();
      (void)kvelo::IniReadInt(file, section, key, 0);
    }
  }
  // Writes sync to disk, so only every other input is written to keep the runs fast.
  if (size > 0 && (data[0] & 1) == 0) {
    if (!kvelo::IniWriteText(file, "Settings", "fuzz-key", "value")) std::abort();
    if (kvelo::IniReadText(file, "Settings", "fuzz-key", "") != "value") std::abort();
    for (size_t i = 0; i < sections.size(); ++i) {
      if (kvelo::EqualsNoCase(sections[i], "Settings")) continue;
      if (kvelo::IniReadSection(file, sections[i]) != before[i]) std::abort();
    }
  }
  return 0;
}
