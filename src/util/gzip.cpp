/*
 * Decompresses gzip data from a stream, a byte string or a file through one shared zlib loop. Each
 * entry point hands Inflate a reader and a writer, and Inflate knows nothing of limits or files: a
 * writer that returns false ends the run, and its caller works out why. Output is handed on before
 * a member's trailer is checked, so a failed run may already have delivered bytes. The string and
 * file forms therefore release a result only after kOk, while the stream form leaves the partial
 * output.
 */
#include "util/gzip.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <functional>

#include "app/app_log.h"
#include "util/files.h"
#include "util/unique_fd.h"

namespace kvelo {
namespace {

constexpr size_t kBlockBytes = 16384;
constexpr int kGzipWindowBits = 15 + 16;  // deflate window with the gzip header and trailer

// Fills the buffer with up to `size` bytes: the count, 0 at the end of the data, -1 on error.
using ReadBlock = std::function<std::int64_t(char* buffer, size_t size)>;
// Takes decompressed bytes; false stops the decompression.
using WriteBlock = std::function<bool(const char* bytes, size_t size)>;

enum class InflateEnd { kOk, kBadData, kReadFailed, kWriteFailed };

// The one decompression loop behind every entry point: members one after another, anything
// after a complete member that does not start with the gzip magic ignored (as gzip itself
// does with trailing zeros). Memory use is two blocks and zlib's window.
InflateEnd Inflate(const ReadBlock& read, const WriteBlock& write) {
  z_stream stream{};
  // The added 16 makes zlib accept only the gzip format, so other input fails in inflate and ends
  // as kBadData.
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return InflateEnd::kBadData;
  char input[kBlockBytes];
  char output[kBlockBytes];
  bool anyInput = false;
  bool ended = false;  // the current member reached its trailer
  InflateEnd end = InflateEnd::kOk;
  for (;;) {
    const std::int64_t got = read(input, sizeof input);
    if (got < 0) end = InflateEnd::kReadFailed;
    if (got <= 0) break;
    anyInput = true;
    stream.next_in = reinterpret_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(got);
    while (stream.avail_in > 0 && end == InflateEnd::kOk) {
      // The reset waits until more input is there. Data that stops right after a trailer so keeps
      // `ended` true, which the final check needs.
      if (ended) {
        if (stream.next_in[0] != 0x1F) {
          stream.avail_in = 0;
          break;
        }
        // Keeps the gzip mode and the unread input, so the next member starts at the current byte.
        inflateReset(&stream);
        ended = false;
      }
      stream.next_out = reinterpret_cast<Bytef*>(output);
      stream.avail_out = sizeof output;
      const int status = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR only means that no progress was possible with the present buffers; it is not
      // damage.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        end = InflateEnd::kBadData;
        break;
      }
      const size_t produced = sizeof output - stream.avail_out;
      if (produced > 0 && !write(output, produced)) {
        end = InflateEnd::kWriteFailed;
        break;
      }
      if (status == Z_STREAM_END) ended = true;
      if (status == Z_BUF_ERROR && produced == 0) break;  // needs more input
    }
    if (end != InflateEnd::kOk) break;
  }
  // Flush what zlib still holds for a member whose trailer has not been seen yet.
  while (end == InflateEnd::kOk && !ended && anyInput) {
    // The input can run out while a full output block hid further bytes. Each round fetches up to
    // 16384 more, and one that yields nothing ends the loop.
    stream.next_out = reinterpret_cast<Bytef*>(output);
    stream.avail_out = sizeof output;
    const int status = inflate(&stream, Z_FINISH);
    const size_t produced = sizeof output - stream.avail_out;
    if (produced > 0 && !write(output, produced)) end = InflateEnd::kWriteFailed;
    if (status == Z_STREAM_END)
      ended = true;
    else if (produced == 0)
      break;
  }
  inflateEnd(&stream);
  // Data cut inside the trailer may have given all its content, yet counts as bad because its
  // checksum and length were never confirmed.
  if (end == InflateEnd::kOk && !(anyInput && ended)) end = InflateEnd::kBadData;
  return end;
}

}  // namespace

bool GunzipStream(std::istream& source, std::ostream& target) {
  // A stream left in a failed state would ignore the seek, so the flags go first.
  source.clear();
  source.seekg(0);
  target.clear();
  target.seekp(0);
  if (!source || !target) return false;
  const InflateEnd end = Inflate(
      [&](char* buffer, size_t size) -> std::int64_t {
        source.read(buffer, static_cast<std::streamsize>(size));
        // A short last block sets the fail flag but still counts its bytes; the next call then
        // gives 0. A stream error also looks like the end of the data here.
        return source.gcount();
      },
      [&](const char* bytes, size_t size) {
        return static_cast<bool>(target.write(bytes, static_cast<std::streamsize>(size)));
      });
  // Buffered bytes may fail only now, so the target is tested after the flush.
  target.flush();
  return end == InflateEnd::kOk && target.good();
}

std::optional<std::string> GunzipBytes(std::string_view data, std::int64_t maxBytes) {
  std::string out;
  const InflateEnd end = Inflate(
      [&](char* buffer, size_t size) -> std::int64_t {
        const size_t count = std::min(size, data.size());
        data.copy(buffer, count);
        data.remove_prefix(count);
        return static_cast<std::int64_t>(count);
      },
      [&](const char* bytes, size_t size) {
        // Compares with the room left, and a negative limit turns the check off. With maxBytes
        // 20000, a first block of 16384 leaves 3616: a second block of 3616 fits, one of 3617 is
        // refused whole.
        if (maxBytes >= 0 &&
            static_cast<std::int64_t>(size) > maxBytes - static_cast<std::int64_t>(out.size()))
          return false;
        out.append(bytes, size);
        return true;
      });
  if (end != InflateEnd::kOk) return std::nullopt;
  return out;
}

GunzipStatus GunzipFile(const std::string& source, const std::string& target,
                        std::int64_t maxBytes) {
  // Opened before the writer, so an unreadable source creates no temporary file. In place, this
  // descriptor goes on reading the old file, whose name is replaced only by Commit.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return GunzipStatus::kCannotRead;
  AtomicFileWriter out;
  AtomicFileWriter::Options options;
  options.maxBytes = maxBytes;
  if (!out.Open(target, options)) return GunzipStatus::kCannotWrite;
  const InflateEnd end = Inflate(
      [&](char* buffer, size_t size) -> std::int64_t {
        for (;;) {
          const ssize_t got = ::read(in.get(), buffer, size);
          if (got < 0 && errno == EINTR) continue;
          return got;
        }
      },
      [&](const char* bytes, size_t size) { return out.Write(std::string_view(bytes, size)); });
  switch (end) {
    case InflateEnd::kOk:
      // The only path that touches the target; on every other return the writer's destructor
      // removes the temporary file.
      return out.Commit() ? GunzipStatus::kOk : GunzipStatus::kCannotWrite;
    case InflateEnd::kBadData:
      return GunzipStatus::kNotGzip;
    case InflateEnd::kReadFailed:
      return GunzipStatus::kCannotRead;
    case InflateEnd::kWriteFailed:
      break;
  }
  // Inflate reports a reached limit and a full disk alike; only the writer can tell them apart.
  return out.LimitReached() ? GunzipStatus::kTooLarge : GunzipStatus::kCannotWrite;
}

std::string GunzipStatusText(GunzipStatus status, std::int64_t maxBytes) {
  switch (status) {
    case GunzipStatus::kOk:
      return "decompressed";
    case GunzipStatus::kNotGzip:
      return "not complete gzip data";
    case GunzipStatus::kTooLarge:
      return "decompresses to more than the limit of " + std::to_string(maxBytes) + " bytes";
    case GunzipStatus::kCannotRead:
      return "cannot be read";
    case GunzipStatus::kCannotWrite:
      return "the decompressed file cannot be written";
  }
  return {};
}

bool GunzipFileInPlace(const std::string& path, std::int64_t maxBytes) {
  const GunzipStatus status = GunzipFile(path, path, maxBytes);
  if (status == GunzipStatus::kOk) return true;
  AppLog::Write("gunzip failed: " + GunzipStatusText(status, maxBytes));
  return false;
}

}  // namespace kvelo
