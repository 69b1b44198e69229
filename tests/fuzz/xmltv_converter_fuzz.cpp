// Differential fuzzing of the XMLTV converter: any input converts without a crash, and the
// output equals what the position-map method gives (tests/guide/xmltv_reference.cpp, compiled
// in here), also with tiny queue and output budgets that force every spill path.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../guide/xmltv_reference.cpp"
#include "guide/xmltv_converter.h"
#include "util/md5.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/kvelo-xmltv-fuzz-XXXXXX";
    return std::filesystem::path(mkdtemp(pattern));
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(dir / "in.xml", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  std::filesystem::remove_all(dir / "out");
  kvelo::XmltvConvertOptions options;
  options.stamp = "1";
  options.writeLog = false;
  options.queueMemoryEntries = size % 2 ? 16 : 1 << 18;
  options.outputBudgetBytes = size % 3 ? 64 : 1 << 20;
  const auto result = kvelo::ConvertXmltv((dir / "in.xml").string(), (dir / "out").string(),
                                          (dir / "out/.index").string(), options);
  if (!result.ok) std::abort();
  const auto ref = kvelo::test::ConvertXmltvByMap(bytes);
  if (result.programmes != ref.programmes || result.mapValid != ref.mapValid ||
      result.files != static_cast<int>(ref.channels.size())) {
    std::abort();
  }
  for (const auto& channel : ref.channels) {
    if (ReadAll(dir / "out" / (kvelo::Md5Hex(channel.id + "1") + ".pdt")) != channel.content)
      std::abort();
  }
  if (!ref.channels.empty() &&
      ReadAll(dir / "out/.index") != kvelo::test::ReferenceIndexText(ref, "1")) {
    std::abort();
  }
  return 0;
}
