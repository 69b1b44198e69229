#pragma once
// File and system conveniences. Failures give the neutral result named per function; nothing
// throws. Thread-safe (no shared state besides the cached kernel version, computed once).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// The file's bytes (only the first maxBytes when maxBytes > 0); empty when it cannot be read.
std::string ReadFileText(const std::string& path, std::int64_t maxBytes = 0);

// Appends the text (and with newline a CR LF) to the file, creating it when missing.
// Returns false when the file cannot be written.
bool AppendText(const std::string& path, std::string_view text, bool newline = false);

// Writes every byte to the descriptor, going on after interruptions (EINTR) and short writes.
// False when a write fails (errno says why); the bytes before the failure stay written.
bool WriteAll(int fd, std::string_view bytes);

// No limit on the bytes an AtomicFileWriter accepts.
inline constexpr std::int64_t kNoByteLimit = -1;
// The most bytes one gzip decompression or one archive extraction writes unless the caller
// says otherwise: the default of the setting "unpack-limit-mb" (4 GiB). A small compressed
// file can stand for an enormous output; the limit keeps it from filling the disk.
inline constexpr std::int64_t kDefaultUnpackLimitBytes = std::int64_t{4096} << 20;

// A new version of a file, written beside it and put in its place in one step: the one way
// this program replaces a file that others read (settings, caches, extracted and downloaded
// files, and the HTTP client's download sink).
//
// Open creates a temporary file in the target's folder ("<target>.tmp-" and six random
// characters, or Options::tempPath); Write appends to it; Commit flushes it to disk (fsync),
// renames it over the target and flushes the folder, so that a reader, also after a crash or
// a full disk, sees either the old file or the whole new one, never a part. Without a
// successful Commit (a failed Write, Discard, an early return, the object's destruction) the
// temporary file is removed and the target is left as it was. A symbolic link at the target
// is replaced by the file, not written through.
//
// As a download sink (the HTTP client's file target uses it this way): Open before the
// transfer with Options::maxBytes as the size cap, Write every block as it arrives, Commit
// only when the transfer is complete and checked (status, announced length); on any failure
// just drop the writer, and the earlier file of that name stays as it was.
//
// Failures are values: each call returns false, Error() keeps the errno of the first failure
// (0 when none; EFBIG when the byte limit was reached, see LimitReached), and after a failure
// every later Write or Commit fails too. Nothing throws. One object belongs to one thread at a
// time (it is movable, not copyable); different objects may be used from any threads.
class AtomicFileWriter {
 public:
  struct Options {
    // Mode bits of the new file; by default those of the file it replaces, and for a new
    // file 0666 less the process's umask.
    std::optional<unsigned> mode;
    // The most bytes all Writes together may write (kNoByteLimit: no limit). A Write that
    // would pass it writes nothing of its bytes and fails with LimitReached() set.
    std::int64_t maxBytes = kNoByteLimit;
    // A fixed temporary name instead of a unique one; a file left there is replaced. Only for
    // callers that keep every other writer of the target away themselves (a lock).
    std::string tempPath;
  };

  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // discards an uncommitted temporary file
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Starts a new version of target (an earlier one still open is discarded). False when the
  // temporary file cannot be created (missing folder, no right).
  bool Open(const std::string& target, const Options& options);
  bool Open(const std::string& target) { return Open(target, Options()); }
  bool Write(std::string_view bytes);
  // Puts the written bytes in place of the target. False (temporary file removed, target
  // unchanged) when flushing or renaming fails; the folder flush after the rename is best
  // effort.
  bool Commit();
  // Removes the temporary file; the target stays as it was.
  void Discard();

  bool IsOpen() const { return fd_ >= 0; }
  // The temporary file's descriptor (for fchmod, futimens before Commit); -1 when not open.
  int Fd() const { return fd_; }
  const std::string& Target() const { return target_; }
  const std::string& TempPath() const { return temp_; }
  std::int64_t BytesWritten() const { return written_; }
  bool LimitReached() const { return limitReached_; }
  int Error() const { return error_; }

 private:
  bool Fail(int error);

  int fd_ = -1;
  std::string target_;
  std::string temp_;
  std::int64_t written_ = 0;
  std::int64_t maxBytes_ = kNoByteLimit;
  bool limitReached_ = false;
  int error_ = 0;
};

// Replaces the file's content with the bytes through an AtomicFileWriter (the mode of the
// replaced file is kept). Returns false (and leaves any existing file untouched) on failure.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// The size in bytes; 0 when the file cannot be examined.
std::int64_t FileSize64(const std::string& path);

// Sum of the sizes of the regular files in the folder, with subfolders when recursive
// (symbolic links are not followed). 0 for a missing folder.
std::int64_t DirectorySize(const std::string& path, bool recursive);

// The entries of a folder (not its subfolders), read without exceptions: a folder that
// cannot be opened gives none, an error while reading ends the list where it happened. (A
// range-for over std::filesystem::directory_iterator throws from its increment.)
std::vector<std::filesystem::directory_entry> FolderEntries(const std::filesystem::path& folder);

// Deletes the folder with everything in it (symbolic links are removed, not followed).
// Returns true when the folder no longer exists.
bool RemoveDirectoryTree(const std::string& path);

// The first folder + name that exists (a '/' is put between them when the folder does not
// end with one); empty when none does.
std::string FirstExistingFile(std::string_view name, const std::vector<std::string>& folders);

// Version text of up to `parts` (1-4) dot-separated numbers: the program's own executable
// (path equal to /proc/self/exe, or empty) has the program version; other files have none
// (empty text). With dropTrailingZeros, a 4-part version ending in .0.0 is cut to two parts
// and one ending in .0 to three.
std::string FileVersionText(const std::string& path, int parts = 4, bool dropTrailingZeros = false);
// The program version as the build gives it ("0.1.0").
std::string ProgramVersionText();
// The kernel's version, two parts ("6.1"), from uname; computed once.
std::string KernelVersionText();

// The file system's identifier for the volume holding path as eight upper-case hexadecimal
// digits; "00000000" when there is none.
std::string VolumeSerialHex(const std::string& rootPath);

// Always false on this build (the Windows compatibility layer check).
bool IsWine();

// The one rule for what is a file of this computer rather than an address: an absolute path
// ("/..."), a path in the home folder ("~/...") or a "file://" address (scheme in any case).
// Everything else is not: addresses with a scheme ("http://", "udp://", "rtmp://", ...),
// network paths ("\\server\share"), relative names. Thread-safe.
bool IsLocalPath(std::string_view text);
// The file-system path of a local path: a "file://" address is URL-decoded (an empty host or
// "localhost" before its path is dropped), "~/" becomes $HOME + "/"; anything else is
// returned unchanged. Thread-safe.
std::string LocalFilePath(std::string_view text);

// The environment variable's value; empty when unset.
std::string EnvironmentValue(const std::string& name);

}  // namespace kvelo
