#pragma once
// The typed request of the HTTP client: what to send (method, headers, body), where the body
// goes (memory, a file, a chunk queue, or nowhere), its limits (byte cap, idle time-out, total
// deadline), the connection's proxy and access, a stop flag, the callbacks, and what happened
// (HttpResponseInfo). The call itself is HttpRequest in util/http_client.h.
//
// Plain data: a request record may be built on any thread and handed to any other; the
// pointers in it (queue, cancel, info) must stay valid until the call returns.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace kvelo {

class ChunkQueue;

// Sentinels of the proxy, access type and idle time-out fields.
inline const std::string kProcessDefaultProxy(1, '\0');  // the one-character NUL text
constexpr int32_t kProcessDefaultAccess = 1024;
constexpr int32_t kProcessDefaultTimeout = -1;  // any negative value means the default

// Access types (how the proxy is chosen).
constexpr int32_t kAccessPreconfigured = 0;  // the system's proxy: ProxyForUrl
constexpr int32_t kAccessDirect = 1;         // no proxy
constexpr int32_t kAccessNamedProxy = 3;     // the proxy field

// A byte cap of 0 means none. Callers name their cap explicitly (a constant of their own, or
// kNoByteCap with the reason no cap is needed).
constexpr int64_t kNoByteCap = 0;
// A deadline of 0 means none: only the idle time-out ends a slow transfer.
constexpr std::chrono::milliseconds kNoDeadline{0};

enum class HttpMethod { kGet, kHead, kPost, kPut, kDelete, kOptions, kPatch, kCustom };

// Where the body of the response goes.
enum class HttpSinkKind {
  kMemory,  // collected and returned by HttpRequest
  kFile,    // written to a file, which only a complete body replaces
  kChunks,  // cut into blocks of chunkSize bytes appended to a ChunkQueue as they fill
  kNone,    // never read: the call ends once the header block is in (use with withHeaders)
};

struct HttpBodySink {
  HttpSinkKind kind = HttpSinkKind::kMemory;
  std::string path;             // kFile: the target
  ChunkQueue* queue = nullptr;  // kChunks: owned by the caller, must outlive the call
  size_t chunkSize = 0;         // kChunks: block size, above 0

  static HttpBodySink Memory() { return {}; }
  static HttpBodySink File(std::string path) {
    return {HttpSinkKind::kFile, std::move(path), nullptr, 0};
  }
  static HttpBodySink Chunks(ChunkQueue* queue, size_t chunkSize) {
    return {HttpSinkKind::kChunks, {}, queue, chunkSize};
  }
  static HttpBodySink None() { return {HttpSinkKind::kNone, {}, nullptr, 0}; }
};

// Progress of a body download. kShow (position 0) when a response's body starts, kMove each
// time the position grows (at most 20 moves per download, position from 0 to progressUpper),
// kHide when the call ends.
enum class ProgressPhase { kShow, kMove, kHide };
using ProgressCallback = std::function<void(ProgressPhase phase, int position)>;
// Called after every block of body data that arrives (the user interface processes its
// pending events there; the stream preprocessor holds a long download while its queue is full).
using PumpCallback = std::function<void()>;

// How the last attempt of a call ended.
enum class HttpEnd {
  kComplete,        // the response arrived whole (with kNone: its header block)
  kNotSent,         // bad address, no transfer handle, or a chunk sink without queue or size
  kTransportError,  // connection, certificate or protocol failure, or the peer broke off
  kShortBody,       // the body ended before its announced length
  kIdleTimeout,     // nothing arrived for the idle time-out
  kDeadline,        // the call's total deadline passed
  kByteCap,         // the body passed the byte cap
  kCancelled,       // the cancel flag was raised
  kWriteFailed,     // the file sink could not be written
  kStatusRefused,   // chunk sink: a status other than 0, 200 and 206 (nothing is queued)
};

// What happened, for callers that want more than the result text.
struct HttpResponseInfo {
  long status = 0;            // last HTTP status (FTP: last reply code), 0 when none arrived
  int64_t contentLength = 0;  // announced length of the last attempt, 0 when none
  int64_t received = 0;       // body bytes of the last attempt as sent on the wire
  int64_t bodyBytes = 0;      // body bytes of the last attempt after content decoding
  int attempts = 0;           // attempts made (the Content-Length retry makes up to three)
  bool gotData = false;       // something was received (header block or body)
  bool fileWritten = false;   // file sink: an attempt of this call put its body into the file
  bool complete = false;      // end == kComplete: nothing of the response is missing
  HttpEnd end = HttpEnd::kNotSent;
  std::string error;  // what went wrong in the last attempt, empty when it completed
};

struct HttpRequestParams {
  // scheme://[user[:password]@]host[:port][/path-and-query]; "http", "https" and "ftp". The
  // user information goes to the connection, never into the address sent. An empty url does
  // no network work: it only builds the agent string.
  std::string url;
  HttpMethod method = HttpMethod::kGet;
  std::string customMethod;  // the verb sent with kCustom
  // The result (memory sink) begins with the raw header block of the response (status line
  // and header lines, CR LF separated, ending with an empty line), and redirects are not
  // followed: the redirect response itself is the answer.
  bool withHeaders = false;
  HttpBodySink sink;
  // Extra request header lines separated by CR LF, no final CR LF; may be empty.
  // "Accept-Encoding: gzip, deflate" is put first unless they name an Accept-Encoding; the
  // body always arrives decoded.
  std::string headers;
  std::string body;  // sent with a "Content-Length" header when non-empty
  // Largest body of one response after content decoding, kNoByteCap for none. A body that
  // passes it ends the transfer and the call fails (HttpEnd::kByteCap): a memory sink gives
  // an empty result, a file sink leaves the target as it was, a chunk sink keeps the blocks
  // already queued but adds no last block. A redirect's body is never collected beyond it:
  // with withHeaders the redirect's header block alone is the result (so the caller can
  // follow it), otherwise the redirect is followed.
  int64_t maxBytes = kNoByteCap;
  // Longest time without receiving anything, in seconds; negative: the process default (30);
  // 0: no limit.
  int32_t idleTimeoutSeconds = kProcessDefaultTimeout;
  // Longest time for the whole call (every attempt and redirect); kNoDeadline for none.
  std::chrono::milliseconds deadline = kNoDeadline;
  // kProcessDefaultProxy, or a proxy ("host:port", or "scheme=host:port;..." per scheme)
  // used with kAccessNamedProxy.
  std::string proxy = kProcessDefaultProxy;
  int32_t accessType = kProcessDefaultAccess;
  // Optional stop request, checked while the transfer runs; a stopped call keeps what arrived
  // so far (memory: the result; chunks: the blocks already queued) and makes no further
  // attempt.
  const std::atomic<bool>* cancel = nullptr;
  ProgressCallback progress;         // optional
  int progressUpper = 100;           // upper limit of the progress position
  PumpCallback pump;                 // optional
  HttpResponseInfo* info = nullptr;  // optional, filled when the call returns
};

}  // namespace kvelo
