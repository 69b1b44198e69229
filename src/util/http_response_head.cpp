#include "util/http_response_head.h"

#include <utility>

#include "util/case_map.h"
#include "util/text.h"

namespace kvelo {
namespace {

constexpr int kMaxAttempts = 3;
constexpr int64_t kRetryMinimumLength = 512;  // the retry rule needs an announced length above
constexpr size_t kMaxLengthDigits = 18;       // stays below the largest int64_t
// The blanks around a header value (optional white space of HTTP: blank and tab only).
constexpr std::string_view kHeaderBlanks = " \t";

// The line without its LF and the CR before it; other blanks stay, so that a line of blanks
// is not taken for the empty line that ends the block.
std::string_view WithoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<long> ParseStatusLine(std::string_view line) {
  line = WithoutLineEnd(line);
  if (!StartsWithNoCase(line, "HTTP/")) return std::nullopt;
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return std::nullopt;
  std::string_view code = line.substr(blank + 1, 3);
  if (!IsDigits(code)) return std::nullopt;
  return (code[0] - '0') * 100L + (code[1] - '0') * 10L + (code[2] - '0');
}

bool IsHeaderLine(std::string_view line, std::string_view name) {
  return StartsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':';
}

std::optional<int64_t> ParseContentLengthLine(std::string_view line) {
  constexpr std::string_view kName = "Content-Length";
  if (!IsHeaderLine(line, kName)) return std::nullopt;
  const std::string value = TrimChars(WithoutLineEnd(line).substr(kName.size() + 1), kHeaderBlanks);
  if (value.size() > kMaxLengthDigits || !IsDigits(value)) return std::nullopt;
  int64_t length = 0;
  for (char c : value) length = length * 10 + (c - '0');
  return length;
}

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

ResponseHead::Line ResponseHead::Feed(std::string_view line) {
  if (std::optional<long> status = ParseStatusLine(line)) {
    // A new response of the same transfer: what came before was an interim one.
    Reset();
    status_ = *status;
    block_.append(line);
    return Line::kHeader;
  }
  // Trailer lines of a chunked body come after the block; they are not part of it.
  if (complete_) return Line::kHeader;
  block_.append(line);
  if (WithoutLineEnd(line).empty()) {
    if (status_ >= 100 && status_ < 200) return Line::kInterim;
    complete_ = true;
    return Line::kEnd;
  }
  if (IsHeaderLine(line, "Location")) {
    std::string_view value = WithoutLineEnd(line).substr(std::string_view("Location:").size());
    hasLocation_ = true;
    location_ = TrimChars(value, kHeaderBlanks);
  }
  if (std::optional<int64_t> length = ParseContentLengthLine(line)) contentLength_ = *length;
  return Line::kHeader;
}

bool BodyArrivedWhole(bool transferOk, int64_t announced, int64_t wireBytes) {
  return transferOk && !(announced > 0 && wireBytes != announced);
}

bool ShouldRetryShortBody(int64_t announced, int64_t wireBytes, int attempt) {
  return announced > kRetryMinimumLength && wireBytes != announced && attempt < kMaxAttempts;
}

}  // namespace kvelo
