#pragma once
// The downloaded logo pictures kept in the profile ("<profile>/Logos cache/<md5 of the
// address>.img"), so that a restart or a reload of the list does not fetch every logo again.
// The folder is bounded: after each write the oldest files (by the time they were written)
// are removed until at most maxFiles files and maxBytes bytes remain. Files are written
// atomically (a reader never sees half a picture); a folder that cannot be written leaves
// the cache empty and the logos are fetched again next time.
//
// Not thread-safe: one user at a time (the logo loader's worker). Several processes may share
// the folder; the worst a race does is remove a file another process wrote a moment ago.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace kvelo {

class LogoDiskCache {
 public:
  struct Limits {
    std::size_t maxFiles = 3000;
    std::int64_t maxBytes = 64ll * 1024 * 1024;
    // Files older than this are fetched again (and used when the new fetch fails).
    std::chrono::hours freshFor{24 * 7};
  };

  // folder: where the files live; created on the first write.
  explicit LogoDiskCache(std::string folder);
  LogoDiskCache(std::string folder, Limits limits);

  const std::string& folder() const { return folder_; }
  // The file that holds the picture of an address.
  std::string PathFor(const std::string& address) const;

  struct Entry {
    std::string bytes;
    bool fresh = false;  // written less than freshFor ago
  };
  // The stored bytes of an address; nothing when none are stored (or they cannot be read).
  std::optional<Entry> Read(const std::string& address) const;
  // Stores the bytes, then trims the folder to its limits. False when the file could not be
  // written.
  bool Write(const std::string& address, const std::string& bytes);
  // Removes the stored bytes of an address (they turned out not to be a picture).
  void Remove(const std::string& address);
  // Removes the oldest files until the limits hold.
  void Trim();

 private:
  std::string folder_;
  Limits limits_;
  // What the folder holds as far as this object knows: counted by a scan (Trim), then
  // grown by each write, so that a run of writes scans the folder only when a limit is
  // reached. A rewritten file counts twice, which only brings the next scan forward.
  bool counted_ = false;
  std::size_t files_ = 0;
  std::int64_t bytes_ = 0;
};

}  // namespace kvelo
