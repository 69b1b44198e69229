/*
 * Reads, appends and replaces files through POSIX calls, and answers questions about folders,
 * versions, volumes and local paths. AtomicFileWriter carries the replacement: Open creates a
 * temporary file, Write fills it, and Commit flushes it and renames it over the target, so readers
 * see either the old content or the complete new one. A step that fails goes through Fail, which
 * keeps the first error and removes the temporary file. The query functions report trouble as an
 * empty text, 0 or false, so a missing file often looks the same as an empty one.
 */
#include "util/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/case_map.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

namespace fs = std::filesystem;

namespace {

// Six characters that make a temporary name unique in its folder (names are also checked with
// O_EXCL, so a clash only costs another try).
std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  // GRND_NONBLOCK keeps start-up from stalling while the kernel's random pool is not ready;
  // process id, clock and counter stand in then. The counter is shifted to bit 40 so that it falls
  // in the sixth byte, the last one used, and separates calls made within one clock tick.
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t mix =
        static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (++counter << 40);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  std::string suffix;
  // The - 1 leaves out the terminating zero of the array, so the 62 visible characters are the
  // whole range.
  for (unsigned char b : bytes) suffix.push_back(kChars[b % (sizeof kChars - 1)]);
  return suffix;
}

// Makes a rename in the folder of path durable (best effort).
void SyncFolderOf(const std::string& path) {
  // "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".". A rename lives in the folder's
  // own data, so syncing the file alone would not secure it.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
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

// A maxBytes of 0 or less means no limit. A read error ends the loop and returns what was read so
// far; a file that cannot be opened gives an empty text.
std::string ReadFileText(const std::string& path, std::int64_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string out;
  struct stat info {};
  // The size only reserves memory. The loop still reads to the end, because a file may grow and
  // /proc files report size 0.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const std::int64_t expected = maxBytes > 0 && maxBytes < info.st_size ? maxBytes : info.st_size;
    out.reserve(static_cast<std::size_t>(expected));
  }
  char buffer[65536];
  for (;;) {
    std::size_t want = sizeof(buffer);
    if (maxBytes > 0) {
      // With a limit of 100000 the first read asks for 65536 bytes and, if that is filled, the
      // second for 34464.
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
  // Text and line end are joined so that they normally go out in one write; with O_APPEND, lines
  // of other writers then do not land between them.
  std::string data(text);
  if (newline) data.append("\r\n");
  const bool ok = WriteAll(fd, data);
  // close comes first in the condition so that it runs even after a failed write.
  return ::close(fd) == 0 && ok;
}

// write may take only part of the data, so the rest is offered again until nothing is left. On
// false, errno holds the reason and part of the bytes may already be in the file.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;  // a write that takes nothing would loop for ever
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept { *this = std::move(other); }

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    // This object's own unfinished temporary file is removed before its name is overwritten;
    // afterwards nothing would know of it.
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    // A moved-from string has unspecified content; left uncleared, the other object's destructor
    // could delete the file now owned here.
    other.temp_.clear();
    written_ = other.written_;
    maxBytes_ = other.maxBytes_;
    limitReached_ = other.limitReached_;
    error_ = other.error_;
  }
  return *this;
}

// The error arrives as an argument, so errno is read before Discard's close and unlink can change
// it. The false result lets callers write "return Fail(...)".
bool AtomicFileWriter::Fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
  Discard();
  return false;
}

// The object can be reused: an unfinished earlier file is dropped and the counters and error start
// afresh.
bool AtomicFileWriter::Open(const std::string& target, const Options& options) {
  Discard();
  target_ = target;
  written_ = 0;
  maxBytes_ = options.maxBytes;
  limitReached_ = false;
  error_ = 0;
  if (target.empty()) return Fail(EINVAL);
  // The file being replaced gives its mode; a new file gets 0666 less the umask from open().
  struct stat info {};
  const bool replacing = ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  const bool exactMode = options.mode.has_value() || replacing;
  const mode_t mode =
      options.mode ? static_cast<mode_t>(*options.mode & 07777) : (info.st_mode & 07777);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  // When a definite mode is to be set, the file starts as 0600, so nobody else can open it before
  // fchmod. fchmod also ignores the umask, which open would apply.
  const mode_t createMode = exactMode ? 0600 : 0666;
  if (!options.tempPath.empty()) {
    // A path given by the caller must be on the target's file system, since rename cannot cross
    // between two.
    temp_ = options.tempPath;
    ::unlink(temp_.c_str());  // left by a writer that was killed: replaced, never reused
    fd_ = ::open(temp_.c_str(), flags, createMode);
  } else {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      // Placed beside the target so that the rename stays within one file system. Only a name
      // clash (EEXIST) earns another try.
      temp_ = target + ".tmp-" + RandomSuffix();
      fd_ = ::open(temp_.c_str(), flags, createMode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  if (fd_ < 0) {
    const int error = errno;
    // With the name still set, Fail would unlink a file that belongs to someone else after a
    // clash.
    temp_.clear();  // nothing was created
    return Fail(error);
  }
  if (exactMode && ::fchmod(fd_, mode) != 0) return Fail(errno);
  return true;
}

bool AtomicFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
  // Compares with the room left, which avoids overflow in a sum. With a limit of 10 and 8 bytes
  // written, a piece of 3 exceeds 2 and is refused whole, and the temporary file goes with it. A
  // negative limit means none.
  if (maxBytes_ >= 0 && static_cast<std::int64_t>(bytes.size()) > maxBytes_ - written_) {
    limitReached_ = true;
    return Fail(EFBIG);
  }
  if (!WriteAll(fd_, bytes)) return Fail(errno);
  written_ += static_cast<std::int64_t>(bytes.size());
  return true;
}

// The order matters: data reaches the disk before the rename, so a crash cannot leave the target's
// name on half-written content. A second Commit fails with EBADF, as the descriptor is gone.
bool AtomicFileWriter::Commit() {
  if (fd_ < 0) return Fail(error_ != 0 ? error_ : EBADF);
  if (::fsync(fd_) != 0) return Fail(errno);
  // Given up before close, so that Fail cannot close the same number again if close reports an
  // error.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return Fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
  // The temporary name no longer exists; clearing it stops the destructor from unlinking it.
  temp_.clear();
  SyncFolderOf(target_);
  return true;
}

// Harmless to repeat. error_ and limitReached_ stay as they are, so the cause can still be read
// after a failure.
void AtomicFileWriter::Discard() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

// The && chain stops at the first failing step, and the old file then stays in place.
bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer;
  return writer.Open(path) && writer.Write(bytes) && writer.Commit();
}

// Follows links; a missing path, a folder and an empty file all give 0.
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
  // A subfolder closed by its permissions adds nothing, and the walk goes on.
  const auto options = fs::directory_options::skip_permission_denied;
  if (recursive) {
    fs::recursive_directory_iterator it(path, options, error);
    return error ? 0 : sum(std::move(it));
  }
  fs::directory_iterator it(path, options, error);
  return error ? 0 : sum(std::move(it));
}

// One level only, in whatever order the file system gives; an error midway returns the entries
// gathered so far.
std::vector<fs::directory_entry> FolderEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (const fs::directory_iterator end; !error && it != end; it.increment(error))
    entries.push_back(*it);
  return entries;
}

bool RemoveDirectoryTree(const std::string& path) {
  if (path.empty()) return false;
  std::error_code error;
  fs::remove_all(path, error);
  // Judged by whether the path is gone, not by remove_all's count, so a path that never existed
  // gives true. symlink_status looks at a link itself, so a dangling link still counts as present.
  return !fs::exists(fs::symlink_status(path, error));
}

// Earlier folders win. An empty folder leaves the name relative to the working directory, and F_OK
// tests existence only, so a folder of that name matches too.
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

// An empty path means the running program. Any other path gets an answer only if, with links
// resolved, it is this executable.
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
  // Worked out once and kept for the life of the process, including an empty result when uname
  // fails.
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
    // Folds the 64-bit identifier into 32 bits: words 1 and FF give "000000FE". Two equal words
    // cancel to 0 and so also fall back to the device number.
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

// The scheme matches in any letter case. Relative names and "~user/x" are not local paths here.
bool IsLocalPath(std::string_view text) {
  constexpr std::string_view kFileScheme = "file://";
  return text.starts_with('/') || text.starts_with("~/") ||
         (text.size() >= kFileScheme.size() &&
          EqualsAsciiNoCase(text.substr(0, kFileScheme.size()), kFileScheme));
}

std::string LocalFilePath(std::string_view text) {
  if (!IsLocalPath(text)) return std::string(text);
  if (text.starts_with('/')) return std::string(text);
  if (text.starts_with("~/")) return EnvironmentValue("HOME") + std::string(text.substr(1));
  std::string_view rest = text.substr(7);  // after "file://"
  constexpr std::string_view kLocalHost = "localhost";
  // The '/' test makes sure that the host is exactly "localhost", not a longer name starting with
  // it.
  if (rest.size() > kLocalHost.size() && rest[kLocalHost.size()] == '/' &&
      EqualsAsciiNoCase(rest.substr(0, kLocalHost.size()), kLocalHost))
    rest.remove_prefix(kLocalHost.size());
  return PercentDecode(rest);
}

std::string EnvironmentValue(const std::string& name) {
  // getenv returns null for an unset variable, and a std::string cannot be built from null; unset
  // and empty look alike to callers.
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace kvelo
