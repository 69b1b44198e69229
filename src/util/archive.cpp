#include "util/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <iconv.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_log.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/text.h"

namespace kvelo {
namespace fs = std::filesystem;
namespace {

constexpr uint32_t kZipSignature = 0x04034B50;
constexpr uint32_t kRarSignature = 0x21726152;
constexpr uint32_t k7zSignature = 0xAFBC7A37;
constexpr int64_t kBusyStaleMs = 30000;
constexpr size_t kReadBlockBytes = 65536;

// Start time (ms of the steady clock, never 0 while set) of the UnzipFiles run in progress.
std::atomic<int64_t> gUnzipBusySince{0};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         1;
}

// Tests and sets the busy mark in one step; a mark older than 30 seconds is stale.
bool TakeBusyMark(int64_t& token) {
  token = NowMs();
  int64_t current = gUnzipBusySince.load();
  for (;;) {
    if (current != 0 && token - current < kBusyStaleMs) return false;
    if (gUnzipBusySince.compare_exchange_weak(current, token)) return true;
  }
}

void ReleaseBusyMark(int64_t token) {
  int64_t expected = token;
  gUnzipBusySince.compare_exchange_strong(expected, 0);  // a newer run keeps its mark
}

std::string Cp866ToUtf8(std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", "CP866");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
  std::string out(bytes.size() * 3 + 4, '\0');
  std::string in(bytes);
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // Code page 866 defines every byte; this only guards against an odd iconv.
    if (outLeft == 0) break;
    *outPtr++ = '?';
    --outLeft;
    ++inPtr;
    --inLeft;
  }
  iconv_close(converter);
  out.resize(out.size() - outLeft);
  return out;
}

// libarchive converts entry names with the character set of the thread's locale: under a
// UTF-8 locale Unicode names come out as UTF-8 and other names as their stored bytes. The
// extraction runs under C.UTF-8 on its own thread whatever the process locale is.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() {
    locale_ = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (locale_) previous_ = uselocale(locale_);
  }
  ~Utf8LocaleScope() {
    if (!locale_) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  Utf8LocaleScope(const Utf8LocaleScope&) = delete;
  Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

 private:
  locale_t locale_ = static_cast<locale_t>(0);
  locale_t previous_ = static_cast<locale_t>(0);
};

struct ArchiveReader {
  archive* handle = archive_read_new();
  ~ArchiveReader() {
    if (handle) archive_read_free(handle);
  }
};

bool IsInside(const fs::path& path, const fs::path& root) {
  auto rootIt = root.begin();
  auto pathIt = path.begin();
  for (; rootIt != root.end(); ++rootIt, ++pathIt) {
    if (rootIt->empty()) continue;  // trailing separator of the root
    if (pathIt == path.end() || *pathIt != *rootIt) return false;
  }
  return true;
}

// Creates the folder (with parents) below root and checks that, with existing links
// resolved, it still lies inside root.
bool MakeFolderInside(const fs::path& folder, const fs::path& canonicalRoot) {
  std::error_code error;
  fs::create_directories(folder, error);
  fs::path resolved = fs::weakly_canonical(folder, error);
  if (error) return false;
  return IsInside(resolved, canonicalRoot) && fs::is_directory(resolved, error);
}

// Appends `count` zero bytes (a hole of a sparse entry, or its declared size past the last
// block) through the writer.
bool WriteZeros(AtomicFileWriter& out, int64_t count) {
  static const std::string kZeros(kReadBlockBytes, '\0');
  while (count > 0) {
    const int64_t piece = std::min<int64_t>(count, static_cast<int64_t>(kZeros.size()));
    if (!out.Write(std::string_view(kZeros.data(), static_cast<size_t>(piece)))) return false;
    count -= piece;
  }
  return true;
}

// The mode of the extracted file: read-only entries stay read-only; otherwise a file being
// replaced keeps its mode with the owner's write right (its read-only mark is cleared first),
// and a new file gets the usual mode.
std::optional<unsigned> EntryMode(archive_entry* entry, const struct stat* existing) {
  const mode_t mode = archive_entry_perm(entry);
  if (mode != 0 && !(mode & S_IWUSR)) return 0444;
  if (existing) return (existing->st_mode & 07777) | S_IWUSR;
  return std::nullopt;
}

// Writes the entry's data to path through a temporary file that is renamed into place only
// when the whole entry checked out, so a damaged entry, a stop or the byte limit never
// leaves a part in place (nor destroys an earlier file of that name). budget is what the
// extraction may still write; the entry's bytes are taken from it. Returns 0 or a result
// code; stop is set when the extraction must end.
int WriteEntry(archive* reader, archive_entry* entry, const fs::path& path,
               const fs::path& canonicalRoot, int64_t& budget, bool& stop) {
  if (!MakeFolderInside(path.parent_path(), canonicalRoot)) return kUnzipCannotCreate;
  struct stat existing;
  const bool replacing = lstat(path.c_str(), &existing) == 0;
  if (replacing && !S_ISREG(existing.st_mode)) return kUnzipCannotCreate;  // no link, no folder
  AtomicFileWriter out;
  AtomicFileWriter::Options options;
  options.mode = EntryMode(entry, replacing ? &existing : nullptr);
  options.maxBytes = budget;
  if (!out.Open(path.string(), options)) return kUnzipCannotCreate;

  auto writeFailure = [&] {
    if (!out.LimitReached()) return kUnzipCannotCreate;
    stop = true;
    return kUnzipSizeLimit;
  };
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_WARN) return kUnzipCrcMismatch;  // the data does not check out (CRC)
    if (status == ARCHIVE_FAILED || status == ARCHIVE_RETRY) return kUnzipUnsupportedMethod;
    if (status != ARCHIVE_OK) {
      stop = true;
      return kUnzipReadError;
    }
    if (offset < out.BytesWritten()) return kUnzipCrcMismatch;  // blocks out of order: damaged
    if (!WriteZeros(out, offset - out.BytesWritten())) return writeFailure();
    if (size > 0 && !out.Write(std::string_view(static_cast<const char*>(block), size)))
      return writeFailure();
  }
  // Sparse entries may end in a hole: the file gets its full size.
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > out.BytesWritten() &&
      !WriteZeros(out, archive_entry_size(entry) - out.BytesWritten()))
    return writeFailure();
  if (archive_entry_mtime_is_set(entry)) {
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = archive_entry_mtime(entry);
    times[1].tv_nsec = archive_entry_mtime_nsec(entry);
    futimens(out.Fd(), times);
  }
  const int64_t written = out.BytesWritten();
  if (!out.Commit()) return kUnzipCannotCreate;
  budget -= written;
  return 0;
}

std::string EntryName(archive_entry* entry) {
  // Names the archive marks as Unicode come as UTF-8; others come as the stored bytes.
  const char* utf8 = archive_entry_pathname_utf8(entry);
  const char* raw = archive_entry_pathname(entry);
  if (raw && *raw && !IsValidUtf8(raw)) return DecodeArchiveEntryName(raw);
  if (utf8 && *utf8) return DecodeArchiveEntryName(utf8);
  return raw ? DecodeArchiveEntryName(raw) : std::string();
}

enum class Formats { kZip, kRarAnd7z };

int ExtractWithReader(const std::string& archivePath, const std::string& targetFolder,
                      const std::string& mask, Formats formats, int64_t maxBytes) {
  if (archivePath.empty() || targetFolder.empty()) return kUnzipMissingArgument;
  std::error_code error;
  fs::create_directories(targetFolder, error);
  fs::path root = fs::weakly_canonical(targetFolder, error);
  if (error || !fs::is_directory(root, error)) return kUnzipCannotCreate;

  Utf8LocaleScope locale;
  ArchiveReader reader;
  if (!reader.handle) return kUnzipCannotOpen;
  if (formats == Formats::kZip) {
    archive_read_support_format_zip(reader.handle);
  } else {
    archive_read_support_format_rar(reader.handle);
    archive_read_support_format_rar5(reader.handle);
    archive_read_support_format_7zip(reader.handle);
  }
  archive_read_support_filter_all(reader.handle);
  if (archive_read_open_filename(reader.handle, archivePath.c_str(), kReadBlockBytes) != ARCHIVE_OK)
    return kUnzipCannotOpen;

  int extracted = 0;
  int64_t budget = maxBytes < 0 ? INT64_MAX : maxBytes;
  for (;;) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader.handle, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_FATAL) {
      const char* why = archive_error_string(reader.handle);
      AppLog::Write("archive damaged: " + std::string(why ? why : ""));
      return extracted > 0 ? kUnzipReadError : kUnzipDamagedDirectory;
    }
    if (status == ARCHIVE_FAILED || status == ARCHIVE_RETRY) continue;  // this entry only

    std::string name = EntryName(entry);
    if (!mask.empty() && !WildcardMatch(name, mask)) continue;
    std::optional<std::string> relative = SafeArchiveEntryPath(name);
    if (!relative) {
      AppLog::Write("archive entry refused: " + name);
      continue;
    }
    fs::path target = root / fs::path(*relative);
    mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR || relative->back() == '/') {
      MakeFolderInside(target, root);
      continue;
    }
    if (type != AE_IFREG) continue;                   // links, devices and pipes are not created
    if (archive_entry_is_encrypted(entry)) continue;  // kUnzipEncrypted: skipped

    bool stop = false;
    int result = WriteEntry(reader.handle, entry, target, root, budget, stop);
    if (result == 0) {
      ++extracted;
    } else if (result == kUnzipSizeLimit) {
      AppLog::Write("archive extraction stopped: more than " + std::to_string(maxBytes) +
                    " bytes at " + name);
      return result;
    } else {
      AppLog::Write("archive entry failed (" + std::to_string(result) + "): " + name);
      if (stop) return result;
    }
  }
  return extracted;
}

}  // namespace

int ArchiveKind(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return kArchiveKindNone;
  unsigned char bytes[4] = {};
  size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  if (got != sizeof bytes) return kArchiveKindNone;
  uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                   static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  if (value == kZipSignature) return kArchiveKindZip;
  if (value == kRarSignature) return kArchiveKindRar;
  if (value == k7zSignature) return kArchiveKind7z;
  return kArchiveKindNone;
}

bool ExternalExtractorAvailable() {
  ArchiveReader reader;
  if (!reader.handle) return false;
  return archive_read_support_format_7zip(reader.handle) == ARCHIVE_OK ||
         archive_read_support_format_rar(reader.handle) == ARCHIVE_OK;
}

int ExtractArchive(const std::string& archive, const std::string& targetFolder,
                   const std::string& mask, int64_t maxBytes) {
  if (archive.empty() || targetFolder.empty()) return kUnzipMissingArgument;
  int kind = ArchiveKind(archive);
  if (kind == kArchiveKindZip) return UnzipFiles(archive, targetFolder, mask, maxBytes);
  if (kind == kArchiveKindRar || kind == kArchiveKind7z)
    return ExtractWithReader(archive, targetFolder, mask, Formats::kRarAnd7z, maxBytes);
  return 0;
}

int UnzipFiles(const std::string& archive, const std::string& targetFolder, const std::string& mask,
               int64_t maxBytes) {
  if (archive.empty() || targetFolder.empty()) return kUnzipMissingArgument;
  int64_t token = 0;
  if (!TakeBusyMark(token)) return kUnzipBusy;
  int result = ExtractWithReader(archive, targetFolder, mask, Formats::kZip, maxBytes);
  ReleaseBusyMark(token);
  return result;
}

std::string ExtractResultText(int result) {
  switch (result) {
    case kUnzipCrcMismatch:
      return "an entry's data does not match its checksum";
    case kUnzipCannotCreate:
      return "an extracted file cannot be created or written";
    case kUnzipReadError:
      return "the archive cannot be read (damaged or truncated)";
    case kUnzipUnsupportedMethod:
      return "an entry uses a compression method that is not supported";
    case kUnzipEncrypted:
      return "an entry is encrypted";
    case kUnzipBusy:
      return "another extraction is running";
    case kUnzipDamagedDirectory:
      return "the archive's list of entries is damaged";
    case kUnzipCannotOpen:
      return "the archive cannot be opened";
    case kUnzipSizeLimit:
      return "the extracted files would pass the size limit";
    case kUnzipMissingArgument:
      return "the archive or the target folder is missing";
    default:
      return "error " + std::to_string(result);
  }
}

std::string DecodeArchiveEntryName(std::string_view raw) {
  bool control = false;
  for (char c : raw)
    if (static_cast<unsigned char>(c) < 32) control = true;
  if (!control && IsValidUtf8(raw)) return std::string(raw);
  return Cp866ToUtf8(raw);
}

std::optional<std::string> SafeArchiveEntryPath(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path[0] == '/') return std::nullopt;
  if (path.size() >= 2 && path[1] == ':') return std::nullopt;  // a drive letter
  bool folder = path.back() == '/';
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string part =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (out.empty()) return std::nullopt;
  if (folder) out += '/';
  return out;
}

}  // namespace kvelo
