#pragma once
// The synchronous HTTP/HTTPS/FTP client every download of the program goes through
// (channel lists, guides, HLS playlists and segments, logos, script requests, reports), and
// its process-wide settings. Built on libcurl.
//
// Failures are values: every failure ends in an empty result, nothing is thrown.
// HttpRequest and HttpDownload may be called from any thread at the same time; each call uses
// its own transfer handle. The callbacks given to a call run on the calling thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

class ChunkQueue;

// Sentinels of HttpRequest's proxy, accessType and timeoutSeconds parameters.
inline const std::string kProcessDefaultProxy(1, '\0');  // the one-character NUL text
constexpr int32_t kProcessDefaultAccess = 1024;
constexpr int32_t kProcessDefaultTimeout = -1;  // any negative value means the default

// Access types (how the proxy is chosen).
constexpr int32_t kAccessPreconfigured = 0;  // the system's proxy: ProxyForUrl
constexpr int32_t kAccessDirect = 1;         // no proxy
constexpr int32_t kAccessNamedProxy = 3;     // the proxy parameter

// Method forms of HttpRequest. Besides these, an empty method sends "GET" and any other text
// is sent as the verb ("GET", "POST", ...).
inline constexpr std::string_view kMethodHead = "HEAD";  // GET, no redirects, header block only
inline constexpr std::string_view kMethodGetWithHeaders = "GETI";  // header block + body
inline constexpr std::string_view kMethodFilePrefix = "file:";     // body into a file
inline constexpr std::string_view kMethodFifoPrefix = "fifo:";     // body into a ChunkQueue

// "file:" "\r" path "\r" "0" "\r" "0" "\r": the carriage-return form of the file mode. With an
// empty path the call returns the body; progress and pump callbacks travel in the options.
std::string FileMethod(std::string_view path);
// "fifo:" "\r" "0" "\r" chunkSize "\r": the chunk mode; the queue travels in the options.
std::string FifoMethod(size_t chunkSize);

// Progress of a body download. kShow (position 0) when a response's body starts, kMove each
// time the position grows (at most 20 moves per download, position from 0 to the upper limit
// given in the options), kHide when the call ends.
enum class ProgressPhase { kShow, kMove, kHide };
using ProgressCallback = std::function<void(ProgressPhase phase, int position)>;
// Called after every block of body data that arrives (the user interface processes its
// pending events there).
using PumpCallback = std::function<void()>;

// What happened, for callers that want more than the result text.
struct HttpResponseInfo {
  long status = 0;            // last HTTP status (FTP: last reply code), 0 when none arrived
  int64_t contentLength = 0;  // announced length of the last attempt, 0 when none
  int64_t received = 0;       // body bytes of the last attempt as sent on the wire
  int attempts = 0;           // attempts made (the Content-Length retry makes up to three)
  bool gotData = false;       // something was received (header block or body)
  bool fileWritten = false;   // file mode: an attempt of this call put its body into the file
  std::string error;          // transport error text of the last attempt, empty when none
};

struct HttpRequestOptions {
  ChunkQueue* queue = nullptr;  // chunk mode ("fifo:" method): receives the blocks
  size_t chunkSize = 0;         // block size; 0 takes the size written in the method text
  ProgressCallback progress;    // optional
  int progressUpper = 100;      // upper limit of the progress position
  PumpCallback pump;            // optional
  // Optional stop request, checked while the transfer runs; a stopped call delivers what
  // arrived so far (chunk mode: the blocks already queued) and makes no further attempt.
  const std::atomic<bool>* cancel = nullptr;
  HttpResponseInfo* info = nullptr;  // optional, filled when the call returns
};

// Sends one request and returns the response as bytes (see the method forms above).
//  url: scheme://[user[:password]@]host[:port][/path-and-query]; "http", "https" and "ftp".
//    The user information goes to the connection, never into the address sent. An empty url
//    does no network work: it only builds the agent string and returns empty.
//  headers: extra request header lines separated by CR LF, no final CR LF; may be empty.
//    "Accept-Encoding: gzip, deflate" is put first unless the caller names an
//    Accept-Encoding; the caller always receives the decoded body.
//  proxy: kProcessDefaultProxy, or a proxy ("host:port", or "scheme=host:port;..." per scheme)
//    used with kAccessNamedProxy.
//  timeoutSeconds: the longest time without receiving anything; negative: the process default
//    (30 seconds); 0: no limit.
//  body: when non-empty it is sent with a "Content-Length" header.
// Redirects are followed except in "HEAD" and "GETI" mode. A certificate problem fails the
// call unless the host is in the relaxed list (checked for every host a redirect leads to).
// A body shorter than its announced length (over 512 bytes) is fetched again, three attempts
// at most. In file mode a body above the spill threshold goes straight to the file; the
// target is replaced only when the attempt ends; a file that cannot be written ends the call
// (empty result, fileWritten false) without another attempt.
// Fails (empty result) on a bad address, a connection or certificate failure, or, in chunk
// mode, a status other than 0, 200 and 206. Outside chunk mode error pages are bodies.
// Thread-safe.
std::string HttpRequest(const std::string& url, const std::string& method = "",
                        const std::string& headers = "",
                        const std::string& proxy = kProcessDefaultProxy,
                        int32_t accessType = kProcessDefaultAccess,
                        int32_t timeoutSeconds = kProcessDefaultTimeout,
                        const std::string& body = "");
std::string HttpRequest(const std::string& url, const std::string& method,
                        const std::string& headers, const std::string& proxy, int32_t accessType,
                        int32_t timeoutSeconds, const std::string& body,
                        const HttpRequestOptions& options);

// HttpRequest with the file method for fileName, the process defaults and no body. With an
// empty fileName it returns the body; otherwise it returns empty and the caller checks the
// file. Thread-safe.
std::string HttpDownload(const std::string& url, const std::string& fileName,
                         PumpCallback pump = nullptr, ProgressCallback progress = nullptr,
                         const std::string& headers = "",
                         int32_t timeoutSeconds = kProcessDefaultTimeout);

// "Mozilla/5.0 (X11; Linux <machine>)", e.g. "Mozilla/5.0 (X11; Linux x86_64)". Thread-safe.
std::string DefaultUserAgent();
// "KveloPlayer/" + the program version with four components ("0.1.0" gives "0.1.0.0").
// Thread-safe.
std::string ProductToken();

// The proxy for url from the environment (<scheme>_proxy, else all_proxy; no_proxy is the
// bypass list), or empty for none. localhost and 127.0.0.1 are never proxied; bypass
// entries are wildcard patterns (".example.com" and "example.com" also cover the
// subdomains), "<local>" covers dotless hosts, "*" covers everything, an IPv4 "net/bits" or
// "net/mask" entry covers the addresses of that subnet. Thread-safe.
std::string ProxyForUrl(const std::string& url);

// A request whose response needs the user (HTTP 401 or 407), offered to the user interface
// when interactive errors are on.
struct InteractiveErrorRequest {
  std::string url;
  long status = 0;
  std::string headerBlock;  // the response header block (realm, scheme)
};
struct InteractiveErrorAnswer {
  bool retry = false;  // send the request again with the credentials below
  std::string user;
  std::string password;
};
// Runs on the thread that called HttpRequest; the user interface must hand over to its own
// thread itself and wait for the answer.
using InteractiveErrorHandler =
    std::function<InteractiveErrorAnswer(const InteractiveErrorRequest&)>;
// Sets (or, with nullptr, removes) the handler. Without one nothing is asked. Thread-safe.
void SetInteractiveErrorHandler(InteractiveErrorHandler handler);

// The process-wide settings shared by every call. All functions are thread-safe.
class HttpClientSettings {
 public:
  // Agent string sent as User-Agent (unless the caller's headers name one). Built from
  // DefaultUserAgent on first use; replaced by the engine's "http-user-agent" option.
  static std::string Agent();
  static void SetAgent(std::string agent);
  // major.minor of the transfer library, e.g. 7.88; 0 before the first call.
  static double LibraryVersion();
  // Whether requests answered 401/407 go to the interactive error handler (off by default;
  // the playlist loader turns it on for one fetch).
  static bool InteractiveErrors();
  static void SetInteractiveErrors(bool on);
  static int32_t DefaultAccessType();      // 0
  static std::string DefaultProxy();       // empty
  static int32_t DefaultTimeoutSeconds();  // 30
  // In file mode, the body size above which the body goes straight to the file (32 MiB).
  static size_t SpillThreshold();
  static void SetSpillThreshold(size_t bytes);
  // Hosts whose HTTPS certificate errors are tolerated, as "\r" + host + "\r" + ... ("\r"
  // when empty). Set at start-up from the configuration list; host names compare
  // case-insensitively.
  static std::string RelaxedCertHosts();
  static void SetRelaxedCertHosts(const std::vector<std::string>& hosts);
  static bool IsRelaxedCertHost(std::string_view host);
};

// Same as HttpClientSettings::SetRelaxedCertHosts.
void SetRelaxedCertHosts(const std::vector<std::string>& hosts);

}  // namespace kvelo
