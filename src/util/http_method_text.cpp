#include "util/http_method_text.h"

#include <array>
#include <utility>

namespace kvelo {
namespace {

// Larger blocks than this are no chunk mode any more; a text asking for one is refused (the
// call then fails) instead of collecting the whole body in one block.
constexpr size_t kMaxChunkSize = size_t{1} << 30;

struct VerbName {
  HttpMethod method;
  std::string_view verb;
};
constexpr std::array<VerbName, 7> kVerbs = {{{HttpMethod::kGet, "GET"},
                                             {HttpMethod::kHead, "HEAD"},
                                             {HttpMethod::kPost, "POST"},
                                             {HttpMethod::kPut, "PUT"},
                                             {HttpMethod::kDelete, "DELETE"},
                                             {HttpMethod::kOptions, "OPTIONS"},
                                             {HttpMethod::kPatch, "PATCH"}}};

// Field n of the method split at carriage returns (field 1 follows the first "\r").
std::string_view MethodField(std::string_view method, int n) {
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = method.find('\r', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  size_t end = method.find('\r', pos);
  return method.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// A decimal block size; 0 for anything but digits, and for sizes above the limit.
size_t ParseChunkSize(std::string_view text) {
  if (text.empty()) return 0;
  size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<size_t>(c - '0');
    if (value > kMaxChunkSize) return 0;
  }
  return value;
}

}  // namespace

HttpRequestParams HttpRequestFromMethodText(std::string_view method) {
  HttpRequestParams request;
  if (method.empty()) return request;
  if (method == kMethodHead) {
    // Sent as a GET whose body is never read, so that servers answer as they answer a GET.
    request.withHeaders = true;
    request.sink = HttpBodySink::None();
    return request;
  }
  if (method == kMethodGetWithHeaders) {
    request.withHeaders = true;
    return request;
  }
  if (method.starts_with(kMethodFilePrefix)) {
    std::string_view path = method.find('\r') == std::string_view::npos
                                ? method.substr(kMethodFilePrefix.size())
                                : MethodField(method, 1);
    if (!path.empty()) request.sink = HttpBodySink::File(std::string(path));
    return request;
  }
  if (method.starts_with(kMethodFifoPrefix)) {
    request.sink = HttpBodySink::Chunks(nullptr, ParseChunkSize(MethodField(method, 2)));
    return request;
  }
  for (const VerbName& verb : kVerbs) {
    if (method == verb.verb) {
      request.method = verb.method;
      return request;
    }
  }
  request.method = HttpMethod::kCustom;
  request.customMethod = std::string(method);
  return request;
}

std::string HttpMethodVerb(HttpMethod method, std::string_view customMethod) {
  if (method == HttpMethod::kCustom) return std::string(customMethod);
  for (const VerbName& verb : kVerbs)
    if (verb.method == method) return std::string(verb.verb);
  return "GET";
}

std::string FileMethod(std::string_view path) {
  return std::string(kMethodFilePrefix) + "\r" + std::string(path) + "\r0\r0\r";
}

std::string FifoMethod(size_t chunkSize) {
  return std::string(kMethodFifoPrefix) + "\r0\r" + std::to_string(chunkSize) + "\r";
}

}  // namespace kvelo
