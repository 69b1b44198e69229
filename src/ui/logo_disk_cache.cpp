/*
 * Stores pictures as one file per address, named by the address's hash, and keeps the folder
 * within its limits by running counts. Write adds to the counts, and Trim replaces them with a
 * real scan before it deletes the oldest files. Read and Remove leave the counts alone, so they
 * can drift from the folder between scans.
 */
#include "ui/logo_disk_cache.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "ui/logo_picture.h"
#include "util/files.h"
#include "util/md5.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

constexpr char kEntryExtension[] = ".img";

}  // namespace

LogoDiskCache::LogoDiskCache(std::string folder) : LogoDiskCache(std::move(folder), Limits()) {}

LogoDiskCache::LogoDiskCache(std::string folder, Limits limits)
    : folder_(std::move(folder)), limits_(limits) {}

std::string LogoDiskCache::PathFor(const std::string& address) const {
  return folder_ + "/" + Md5Hex(address) + kEntryExtension;
}

std::optional<LogoDiskCache::Entry> LogoDiskCache::Read(const std::string& address) const {
  const std::string path = PathFor(address);
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  Entry entry;
  entry.bytes = ReadFileText(path, kMaxLogoFileBytes + 1);
  if (entry.bytes.empty()) return std::nullopt;
  // With the default of 168 hours, a file written 200 hours ago is still returned, marked as not
  // fresh.
  entry.fresh = fs::file_time_type::clock::now() - written < limits_.freshFor;
  return entry;
}

bool LogoDiskCache::Write(const std::string& address, const std::string& bytes) {
  std::error_code error;
  fs::create_directories(folder_, error);
  // The first write scans first, so that files from earlier runs are in the counts.
  if (!counted_) Trim();
  if (!WriteFileAtomic(PathFor(address), bytes)) return false;
  ++files_;
  bytes_ += static_cast<std::int64_t>(bytes.size());
  if (files_ > limits_.maxFiles || bytes_ > limits_.maxBytes) Trim();
  return true;
}

void LogoDiskCache::Remove(const std::string& address) {
  std::error_code error;
  fs::remove(PathFor(address), error);
}

void LogoDiskCache::Trim() {
  struct File {
    fs::path path;
    fs::file_time_type written;
    std::int64_t bytes;
  };
  std::vector<File> files;
  std::int64_t total = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() != kEntryExtension) continue;
    // Separate from the iterator's error, which ends the scan, so trouble with one entry does not
    // stop the others.
    std::error_code entryError;
    if (!it->is_regular_file(entryError)) continue;
    const auto size = static_cast<std::int64_t>(it->file_size(entryError));
    const auto written = it->last_write_time(entryError);
    if (entryError) continue;
    files.push_back({it->path(), written, size});
    total += size;
  }
  counted_ = true;
  files_ = files.size();
  bytes_ = total;
  if (files_ <= limits_.maxFiles && bytes_ <= limits_.maxBytes) return;
  std::sort(files.begin(), files.end(),
            [](const File& a, const File& b) { return a.written < b.written; });
  std::size_t count = files.size();
  for (const File& file : files) {
    // With 3002 files against a limit of 3000 and few bytes, the two oldest go. A file that cannot
    // be removed stays counted, so the next oldest goes in its place.
    if (count <= limits_.maxFiles && total <= limits_.maxBytes) break;
    std::error_code removeError;
    if (fs::remove(file.path, removeError)) {
      --count;
      total -= file.bytes;
    }
  }
  files_ = count;
  bytes_ = total;
}

}  // namespace kvelo
