#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/numbers.h"

namespace kvelo {

namespace fs = std::filesystem;

namespace {

// Writes all bytes, retrying after interruptions and short writes.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// "a.b.c" as four numbers, missing parts 0.
std::string VersionParts(std::string_view version, int parts, bool dropTrailingZeros) {
  int numbers[4] = {0, 0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 4 && start <= version.size(); ++i) {
    numbers[i] = ParseLeadingInt(version.substr(start));
    const std::size_t dot = version.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  int count = parts < 1 ? 1 : parts > 4 ? 4 : parts;
  if (dropTrailingZeros) {
    if (numbers[2] == 0 && numbers[3] == 0) {
      count = count > 2 ? 2 : count;
    } else if (numbers[3] == 0) {
      count = count > 3 ? 3 : count;
    }
  }
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out.push_back('.');
    out += std::to_string(numbers[i]);
  }
  return out;
}

}  // namespace

std::string ReadFileText(const std::string& path, std::int64_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const std::int64_t expected = maxBytes > 0 && maxBytes < info.st_size ? maxBytes : info.st_size;
    out.reserve(static_cast<std::size_t>(expected));
  }
  char buffer[65536];
  for (;;) {
    std::size_t want = sizeof(buffer);
    if (maxBytes > 0) {
      const std::int64_t left = maxBytes - static_cast<std::int64_t>(out.size());
      if (left <= 0) break;
      if (static_cast<std::int64_t>(want) > left) want = static_cast<std::size_t>(left);
    }
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return out;
}

bool AppendText(const std::string& path, std::string_view text, bool newline) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string data(text);
  if (newline) data.append("\r\n");
  const bool ok = WriteAll(fd, data);
  return ::close(fd) == 0 && ok;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Keep the mode of the file being replaced; a new file gets the usual 0644.
  struct stat info {};
  const mode_t mode = ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const std::string folder = fs::path(path).parent_path().string();
  const int dirFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

std::int64_t FileSize64(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t DirectorySize(const std::string& path, bool recursive) {
  // The same walk over either iterator: regular files (not links to them) add their size;
  // an entry that cannot be read is skipped, a folder that cannot be read ends the walk.
  auto sum = [](auto it) {
    std::error_code error;
    std::int64_t total = 0;
    for (const decltype(it) end; !error && it != end; it.increment(error)) {
      std::error_code entryError;
      if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
        const auto size = it->file_size(entryError);
        if (!entryError) total += static_cast<std::int64_t>(size);
      }
    }
    return total;
  };
  std::error_code error;
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    fs::recursive_directory_iterator it(path, options, error);
    return error ? 0 : sum(std::move(it));
  }
  fs::directory_iterator it(path, options, error);
  return error ? 0 : sum(std::move(it));
}

bool RemoveDirectoryTree(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  fs::remove_all(path, error);
  return !fs::exists(fs::symlink_status(path, error));
}

std::string FirstExistingFile(std::string_view name, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    std::string candidate = folder;
    if (!candidate.empty() && candidate.back() != '/') candidate.push_back('/');
    candidate.append(name);
    if (::access(candidate.c_str(), F_OK) == 0) return candidate;
  }
  return {};
}

std::string ProgramVersionText() { return KVELO_VERSION; }

std::string FileVersionText(const std::string& path, int parts, bool dropTrailingZeros) {
  if (!path.empty()) {
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    if (error) return {};
    const fs::path target = fs::canonical(path, error);
    if (error || target != self) return {};
  }
  return VersionParts(KVELO_VERSION, parts, dropTrailingZeros);
}

std::string KernelVersionText() {
  static const std::string version = [] {
    struct utsname name {};
    if (::uname(&name) != 0) return std::string();
    return VersionParts(name.release, 2, false);
  }();
  return version;
}

std::string VolumeSerialHex(const std::string& rootPath) {
  std::uint32_t serial = 0;
  struct statfs info {};
  if (::statfs(rootPath.c_str(), &info) == 0) {
    int words[2];
    static_assert(sizeof(words) == sizeof(info.f_fsid));
    std::memcpy(words, &info.f_fsid, sizeof(words));
    serial = static_cast<std::uint32_t>(words[0]) ^ static_cast<std::uint32_t>(words[1]);
    if (serial == 0) {
      // Some file systems report no identifier; the device number names the volume then.
      struct stat st {};
      if (::stat(rootPath.c_str(), &st) == 0) serial = static_cast<std::uint32_t>(st.st_dev);
    }
  }
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%08X", serial);
  return buffer;
}

bool IsWine() { return false; }

std::string EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace kvelo
