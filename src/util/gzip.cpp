#include "util/gzip.h"

#include <zlib.h>

#include <sstream>

#include "util/files.h"

namespace kvelo {
namespace {
constexpr size_t kBlockBytes = 16384;
constexpr int kGzipWindowBits = 15 + 16;  // deflate window with the gzip header and trailer
}  // namespace

bool GunzipStream(std::istream& source, std::ostream& target) {
  source.clear();
  source.seekg(0);
  target.clear();
  target.seekp(0);
  if (!source || !target) return false;

  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return false;
  char input[kBlockBytes];
  char output[kBlockBytes];
  bool anyInput = false;
  bool ended = false;  // the current member reached its trailer
  bool failed = false;
  for (;;) {
    source.read(input, sizeof input);
    std::streamsize got = source.gcount();
    if (got <= 0) break;
    anyInput = true;
    stream.next_in = reinterpret_cast<Bytef*>(input);
    stream.avail_in = static_cast<uInt>(got);
    while (stream.avail_in > 0 && !failed) {
      if (ended) {
        // Another member follows only when it starts with the gzip magic; anything else
        // after a complete member is ignored, as gzip itself does with trailing zeros.
        if (stream.next_in[0] != 0x1F) {
          stream.avail_in = 0;
          break;
        }
        inflateReset(&stream);
        ended = false;
      }
      stream.next_out = reinterpret_cast<Bytef*>(output);
      stream.avail_out = sizeof output;
      int status = inflate(&stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        failed = true;
        break;
      }
      size_t produced = sizeof output - stream.avail_out;
      if (produced > 0 && !target.write(output, static_cast<std::streamsize>(produced))) {
        failed = true;
        break;
      }
      if (status == Z_STREAM_END) ended = true;
      if (status == Z_BUF_ERROR && produced == 0) break;  // needs more input
    }
    if (failed) break;
  }
  // Flush what zlib still holds for a member whose trailer has not been seen yet.
  while (!failed && !ended && anyInput) {
    stream.next_out = reinterpret_cast<Bytef*>(output);
    stream.avail_out = sizeof output;
    int status = inflate(&stream, Z_FINISH);
    size_t produced = sizeof output - stream.avail_out;
    if (produced > 0 && !target.write(output, static_cast<std::streamsize>(produced)))
      failed = true;
    if (status == Z_STREAM_END)
      ended = true;
    else if (produced == 0)
      break;
  }
  inflateEnd(&stream);
  target.flush();
  return anyInput && ended && !failed && target.good();
}

std::optional<std::string> GunzipBytes(std::string_view data) {
  std::istringstream source{std::string(data)};
  std::ostringstream target;
  if (!GunzipStream(source, target)) return std::nullopt;
  return target.str();
}

bool GunzipFileInPlace(const std::string& path) {
  std::string content = ReadFileText(path);
  if (content.empty()) return false;
  std::optional<std::string> plain = GunzipBytes(content);
  if (!plain) return false;
  return WriteFileAtomic(path, *plain);
}

}  // namespace kvelo
