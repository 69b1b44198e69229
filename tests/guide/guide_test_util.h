#pragma once
// Helpers shared by the guide tests: JTV pair writing, folder listing, gzip via zlib.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "util/date_time.h"

namespace kvelo::test {

struct JtvRecord {
  DateTime start;
  std::string title;  // bytes as stored
};

// Writes name.ndx and name.pdt into folder, titles in order after the 26-byte header.
// padTo > 0 pads the title file with zero bytes up to that size.
void WriteJtvPair(const std::filesystem::path& folder, const std::string& name,
                  const std::vector<JtvRecord>& records, std::size_t padTo = 0);

// Every regular file of a folder, name -> bytes.
std::map<std::string, std::string> ReadFolder(const std::filesystem::path& folder);

// A DateTime from parts (test convenience; fails the test on a bad date).
DateTime At(int year, int month, int day, int hour = 0, int minute = 0);

// The local time (process zone rules of that moment) of a UTC date and time.
DateTime LocalOfUtc(DateTime utc);

// Sets TZ (and tzset) for the life of the object, then restores it. Use from one thread.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// Gzip-compresses bytes (zlib).
std::string Gzip(const std::string& bytes);

}  // namespace kvelo::test
