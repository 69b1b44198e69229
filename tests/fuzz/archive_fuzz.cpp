// Arbitrary bytes through the real extraction path: as an archive file (ZIP, RAR and 7-Zip
// through libarchive, with the byte limit) extracted into a scratch folder, and as gzip data
// decompressed to a file and in memory. Nothing may crash, nothing may be written outside the
// target folder, the limit holds, and an entry name that is accepted never climbs out.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "util/archive.h"
#include "util/files.h"
#include "util/gzip.h"

namespace {

namespace fs = std::filesystem;

// What one extraction may write; small, so that bombs among the inputs end quickly.
constexpr std::int64_t kLimitBytes = 1 << 20;

// A private scratch folder for this process, made once.
const fs::path& ScratchFolder() {
  static const fs::path folder = [] {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) temp = "/tmp";
    static std::string pattern = (temp / "kvelo-archive-fuzz.XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { kvelo::RemoveDirectoryTree(pattern); });
    return fs::path(pattern);
  }();
  return folder;
}

void CheckEntryName(const std::string& candidate) {
  std::optional<std::string> path = kvelo::SafeArchiveEntryPath(candidate);
  if (!path) return;
  if (path->empty() || (*path)[0] == '/' || path->find('\\') != std::string::npos ||
      path->find('\0') != std::string::npos)
    std::abort();
  const std::string wrapped = "/" + *path + "/";
  if (wrapped.find("/../") != std::string::npos || wrapped.find("/./") != std::string::npos)
    std::abort();
}

// The total size of the regular files below the folder.
std::int64_t TreeBytes(const fs::path& folder) {
  std::int64_t total = 0;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (it->is_regular_file(entryError) && !it->is_symlink(entryError))
      total += static_cast<std::int64_t>(it->file_size(entryError));
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckEntryName(bytes);
  CheckEntryName(kvelo::DecodeArchiveEntryName(bytes));

  const fs::path& scratch = ScratchFolder();
  const fs::path input = scratch / "input";
  const fs::path out = scratch / "out";
  if (!kvelo::WriteFileAtomic(input.string(), bytes)) std::abort();

  const int result = kvelo::ExtractArchive(input.string(), out.string(), "*.*", kLimitBytes);
  if (result == kvelo::kUnzipBusy) std::abort();  // one thread: never busy
  // Only the input and the target folder are in the scratch folder: nothing escaped.
  for (const fs::directory_entry& entry : kvelo::FolderEntries(scratch)) {
    const fs::path name = entry.path().filename();
    if (name != "input" && name != "out") std::abort();
  }
  if (TreeBytes(out) > kLimitBytes) std::abort();
  kvelo::RemoveDirectoryTree(out.string());

  const fs::path plain = scratch / "plain";
  const kvelo::GunzipStatus status = kvelo::GunzipFile(input.string(), plain.string(), kLimitBytes);
  std::error_code error;
  const bool written = fs::exists(plain, error);
  if (written != (status == kvelo::GunzipStatus::kOk)) std::abort();
  if (written && static_cast<std::int64_t>(fs::file_size(plain, error)) > kLimitBytes) std::abort();
  fs::remove(plain, error);
  const std::optional<std::string> inMemory = kvelo::GunzipBytes(bytes, kLimitBytes);
  if (inMemory.has_value() != (status == kvelo::GunzipStatus::kOk)) std::abort();
  return 0;
}
