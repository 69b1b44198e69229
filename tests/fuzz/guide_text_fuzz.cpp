// The text-guide dialects, the JTV reader and the TV.ALL converter on arbitrary bytes: no
// crash, no hang, and every programme read has a valid start.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "guide/guide_line.h"
#include "guide/guide_store.h"
#include "guide/tv_all_converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    char pattern[] = "/tmp/kvelo-guide-fuzz-XXXXXX";
    return std::filesystem::path(mkdtemp(pattern));
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kvelo::GuideReaderState state;
  std::size_t pos = 0;
  while (pos <= bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    auto r = kvelo::ParseGuideLine(std::string_view(bytes).substr(pos, end - pos), state, 3);
    if (r && r->start < 0) std::abort();
    pos = end + 1;
  }
  // The input split in two halves as a JTV pair, and whole as a text guide and a TV.ALL file.
  auto write = [&](const char* name, std::string_view content) {
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << content;
  };
  write("a.ndx", std::string_view(bytes).substr(0, size / 2));
  write("a.pdt", std::string_view(bytes).substr(size / 2));
  write("b.txt", bytes);
  write("c.txt", "TV.ALL\n" + bytes);
  std::vector<kvelo::TProg> out;
  kvelo::ReadJtvPair((dir / "a.ndx").string(), (dir / "a.pdt").string(), out);
  kvelo::ReadTextGuide((dir / "b.txt").string(), out);
  std::filesystem::remove_all(dir / "tv");
  kvelo::ConvertTvAll((dir / "c.txt").string(), (dir / "tv").string(), (dir / "tv/.index").string(),
                      "1", false);
  for (const kvelo::TProg& p : out) {
    if (p.title.size() > 4096) std::abort();  // titles are cut to 1000 characters
  }
  return 0;
}
