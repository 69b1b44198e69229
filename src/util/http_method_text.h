#pragma once
// The method texts of the HTTP client, the form in which scripts ("httpcmd") and the command
// line (kvelo-tool fetch --method) name a request: a verb, or a mode selector. They are read
// into the typed request here; the program's own callers build HttpRequestParams directly.
// Pure functions, thread-safe.
//
//   empty                           GET, body
//   "GET", "POST", any other verb   that verb, body
//   "HEAD"                          GET without following redirects; only the raw header block
//   "GETI"                          GET without following redirects; header block + body
//   "file:" path (no "\r" in it)    GET; the body goes to the file
//   "file:" "\r" path "\r" progress "\r" pump "\r"
//                                   GET; the body goes to the file, or with an empty path is
//                                   the result (progress and pump are window references of
//                                   other builds, ignored here: callbacks travel in the record)
//   "fifo:" "\r" queue "\r" chunkSize "\r"
//                                   GET; the body is cut into blocks of chunkSize bytes for a
//                                   ChunkQueue (the queue reference is ignored here: the caller
//                                   sets the sink's queue)
// Fields of the carriage-return forms are taken by splitting at "\r": field 1 follows the
// first "\r". Verbs compare exactly (case matters), as they are sent as written.
#include <cstddef>
#include <string>
#include <string_view>

#include "util/http_request.h"

namespace kvelo {

inline constexpr std::string_view kMethodHead = "HEAD";
inline constexpr std::string_view kMethodGetWithHeaders = "GETI";
inline constexpr std::string_view kMethodFilePrefix = "file:";
inline constexpr std::string_view kMethodFifoPrefix = "fifo:";

// The typed request that the method text names: method, customMethod, withHeaders and sink
// are set (a chunk sink without its queue; chunkSize 0 when the text gives none); every
// other field keeps its default. Any text is a valid form: an unknown one is a custom verb.
HttpRequestParams HttpRequestFromMethodText(std::string_view method);

// The verb sent for a method ("GET", "POST", the custom text).
std::string HttpMethodVerb(HttpMethod method, std::string_view customMethod);

// "file:" "\r" path "\r" "0" "\r" "0" "\r": the carriage-return form of the file mode.
std::string FileMethod(std::string_view path);
// "fifo:" "\r" "0" "\r" chunkSize "\r": the chunk mode.
std::string FifoMethod(size_t chunkSize);

}  // namespace kvelo
