// The HTTP client's own reading of responses and requests on arbitrary bytes: the header block
// reader (status lines, header lines, interim responses, Content-Length and Location), the
// length rules that decide a complete body and a retry, and the method texts. No crash, and:
// the block holds exactly the lines fed since the last status line; the status is a
// three-digit code or 0; a length is never negative; the text forms read back what they
// were written from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/http_method_text.h"
#include "util/http_response_head.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Feeds the bytes as header lines, each ending at a line feed (as the transfer library hands
// them over), and checks the reader's state after each line.
void FuzzResponseHead(std::string_view bytes) {
  kvelo::ResponseHead head;
  std::string expectedBlock;
  bool complete = false;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
    bytes.remove_prefix(line.size());
    bool isStatus = kvelo::ParseStatusLine(line).has_value();
    kvelo::ResponseHead::Line kind = head.Feed(line);
    if (isStatus) {
      expectedBlock.assign(line);
      complete = false;
    } else if (!complete) {
      expectedBlock.append(line);
    }
    if (kind == kvelo::ResponseHead::Line::kEnd) {
      Check(!complete);
      complete = true;
    }
    Check(head.complete() == complete);
    Check(head.block() == expectedBlock);
    Check(head.status() >= 0 && head.status() <= 999);
    Check(head.contentLength() >= 0);
    Check(head.hasLocation() || head.location().empty());
    if (kind == kvelo::ResponseHead::Line::kInterim)
      Check(head.status() >= 100 && head.status() < 200);
    if (std::optional<int64_t> length = kvelo::ParseContentLengthLine(line)) Check(*length >= 0);
  }
  int64_t announced = head.contentLength();
  int64_t wire = static_cast<int64_t>(expectedBlock.size());
  for (int attempt = 1; attempt <= 3; ++attempt) {
    bool retry = kvelo::ShouldRetryShortBody(announced, wire, attempt);
    Check(!retry || (attempt < 3 && announced > 512 && wire != announced));
  }
  Check(kvelo::BodyArrivedWhole(true, announced, announced));
  Check(!kvelo::BodyArrivedWhole(false, announced, wire));
}

void FuzzMethodText(std::string_view text) {
  kvelo::HttpRequestParams request = kvelo::HttpRequestFromMethodText(text);
  Check(request.maxBytes == kvelo::kNoByteCap && request.sink.queue == nullptr);
  Check(request.sink.chunkSize <= (size_t{1} << 30));
  if (request.method == kvelo::HttpMethod::kCustom) Check(request.customMethod == text);
  if (request.sink.kind == kvelo::HttpSinkKind::kFile) Check(!request.sink.path.empty());
  Check(!kvelo::HttpMethodVerb(request.method, request.customMethod).empty());
  // A path without carriage returns travels through the file form unchanged.
  if (!text.empty() && text.find('\r') == std::string_view::npos) {
    kvelo::HttpRequestParams file = kvelo::HttpRequestFromMethodText(kvelo::FileMethod(text));
    Check(file.sink.kind == kvelo::HttpSinkKind::kFile && file.sink.path == text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  FuzzResponseHead(bytes);
  FuzzMethodText(bytes);
  size_t chunk = size * 977;
  kvelo::HttpRequestParams fifo = kvelo::HttpRequestFromMethodText(kvelo::FifoMethod(chunk));
  Check(fifo.sink.kind == kvelo::HttpSinkKind::kChunks && fifo.sink.chunkSize == chunk);
  return 0;
}
