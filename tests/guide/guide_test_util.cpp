/*
 * Writes JTV pairs as raw bytes, gzips text, reads folders back and handles test times and the
 * process time zone. WriteJtvPair fills both files in one pass, so each index entry points at the
 * title just added. The time zone guard changes state that the whole process shares, so its scope
 * must enclose the local-time calls it should affect.
 */
#include "guide_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "support/test_support.h"

namespace kvelo::test {

namespace {
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
}  // namespace

void WriteJtvPair(const std::filesystem::path& folder, const std::string& name,
                  const std::vector<JtvRecord>& records, std::size_t padTo) {
  std::string ndx, pdt = "JTV 3.x TV Program Data\n\n\n";
  Put16(ndx, static_cast<unsigned>(records.size()));
  for (const JtvRecord& r : records) {
    // Taken before the length is appended, so it points at the title's length field: 26 for the
    // first record, then 33 after a five-byte title.
    const unsigned offset = static_cast<unsigned>(pdt.size());
    Put16(pdt, static_cast<unsigned>(r.title.size()));
    pdt += r.title;
    Put16(ndx, 0);
    // The cast truncates, so adding 0.5 rounds to the nearest unit.
    const std::uint64_t fileTime =
        static_cast<std::uint64_t>((r.start - 584389.0) * 864000000000.0 + 0.5);
    for (int b = 0; b < 8; ++b) ndx += static_cast<char>((fileTime >> (8 * b)) & 0xFF);
    Put16(ndx, offset & 0xFFFF);
  }
  // Padding comes after the offsets are recorded and never shortens the file.
  if (pdt.size() < padTo) pdt.resize(padTo, '\0');
  WriteFile(folder / (name + ".ndx"), ndx);
  WriteFile(folder / (name + ".pdt"), pdt);
}

std::map<std::string, std::string> ReadFolder(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path());
  }
  return files;
}

DateTime At(int year, int month, int day, int hour, int minute) {
  auto value = TryEncodeDateTime(year, month, day, hour, minute);
  EXPECT_TRUE(value.has_value());
  return value.value_or(0);
}

DateTime LocalOfUtc(DateTime utc) {
  return UnixTimeToLocal(
      static_cast<std::int64_t>(std::llround((utc - kUnixEpochDateTime) * 86400.0)));
}

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  const char* saved = std::getenv("TZ");
  had_ = saved != nullptr;
  // Copied because setenv may invalidate the pointer from getenv.
  if (had_) saved_ = saved;
  setenv("TZ", tz, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_) {
    setenv("TZ", saved_.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits selects a gzip wrapper instead of a zlib one.
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace kvelo::test
