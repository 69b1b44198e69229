#pragma once
// The synchronous HTTP/HTTPS/FTP client every download of the program goes through
// (channel lists, guides, HLS playlists and segments, logos, script requests, reports), and
// its process-wide settings. Built on libcurl.
//
// Failures are values: every failure ends in an empty result, nothing is thrown.
// HttpRequest and HttpDownload may be called from any thread at the same time; every hop of a
// call runs on a fresh transfer handle, and each thread keeps its own open connections for its
// next calls. The callbacks given to a call run on the calling thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/http_method_text.h"
#include "util/http_request.h"

namespace kvelo {

class ChunkQueue;

// Sends one request and returns the response body when the sink is memory (with withHeaders,
// the header block followed by the body; with the none sink and withHeaders, the header block
// alone); empty for the other sinks and for a failure before any body. What happened is in
// request.info.
//
// Redirects are followed hop by hop, unless withHeaders is set; a certificate problem fails
// the call unless the host is in the relaxed list (checked for every host a redirect leads
// to). A redirect's body is read and dropped, at most 64 KiB of it.
// A body shorter than its announced length (over 512 bytes) is fetched again, three attempts
// at most; what the last attempt got is then the result, and info.complete stays false.
// Memory sink: an idle time-out, a deadline, a stop request or a broken connection in the
// middle of a body give what arrived (info.complete false); a body over the byte cap gives
// an empty result, except that with withHeaders a redirect response keeps its header block
// (its body is dropped) so that the caller can follow it.
// File sink: the body is collected in memory up to the spill threshold, then written straight
// to the new version of the target that an AtomicFileWriter (util/files.h) keeps beside it;
// only a complete body is committed (fsync, rename over the target, fsync of the folder), so a
// failure of any kind leaves the target as it was and removes the partial file. A file that
// cannot be written ends the call (kWriteFailed) without another attempt.
// Chunk sink: only a status of 0, 200 or 206 queues anything; full blocks are queued as they
// fill, the last (possibly empty) block only after a complete body.
// Outside the chunk sink, error pages (404, 500) are bodies.
// Thread-safe; the callbacks run on the calling thread.
std::string HttpRequest(const HttpRequestParams& request);

// --- The text form of the call, for callers that name the mode in the method text ----------
// The method is read by HttpRequestFromMethodText (util/http_method_text.h); no byte cap and
// no deadline apply. New code builds HttpRequestParams instead.

struct HttpRequestOptions {
  ChunkQueue* queue = nullptr;  // chunk mode ("fifo:" method): receives the blocks
  size_t chunkSize = 0;         // block size; 0 takes the size written in the method text
  ProgressCallback progress;    // optional
  int progressUpper = 100;      // upper limit of the progress position
  PumpCallback pump;            // optional
  const std::atomic<bool>* cancel = nullptr;  // optional stop request
  HttpResponseInfo* info = nullptr;           // optional, filled when the call returns
};

// HttpRequest of the request the method text names, with the given headers, proxy, access
// type, idle time-out (timeoutSeconds) and body. Thread-safe.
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
// file. No byte cap. Thread-safe.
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
  // The byte cap of downloads to a file (guides): 2 GiB unless the early initialisation set
  // the value of the setting "download-max-mb". Values below 1 MiB are raised to 1 MiB.
  static int64_t DownloadByteCap();
  static void SetDownloadByteCap(int64_t bytes);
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
