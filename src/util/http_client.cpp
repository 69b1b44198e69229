#include "util/http_client.h"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "util/case_map.h"
#include "util/chunk_queue.h"
#include "util/files.h"
#include "util/http_response_head.h"
#include "util/text.h"
#include "util/url_parts.h"

namespace kvelo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kDefaultSpillThreshold = 33554432;  // 32 MiB
constexpr int32_t kDefaultTimeoutSeconds = 30;
constexpr int kMaxAttempts = 3;  // the short-body retry makes up to three (ShouldRetryShortBody)
// A redirect's body is read and dropped up to this size, so that the connection can be used
// again; a longer (or endless) one ends the transfer, and the redirect is followed.
constexpr int64_t kRedirectBodyReadLimit = 65536;
constexpr long kDeadlineSlackMs = 50;
constexpr int kMaxRedirects = 20;
constexpr int kMaxInteractivePrompts = 5;
constexpr int kProgressSteps = 20;
// How long one wait for the sockets lasts at most: the progress callback (stop request, idle
// time-out, deadline) runs at least this often.
constexpr int kPollMs = 100;
constexpr size_t kFilePieceSize = 1 << 20;  // file mode collects the body in 1 MiB pieces
constexpr int64_t kDefaultDownloadByteCap = int64_t{2048} << 20;  // 2 GiB
constexpr int64_t kMinimumDownloadByteCap = int64_t{1} << 20;
constexpr const char* kAcceptEncodingLine = "Accept-Encoding: gzip, deflate";
constexpr const char* kContentDecodings = "gzip, deflate";
constexpr const char* kPragmaLine = "Pragma: no-cache";
constexpr const char* kAllowedProtocols = "http,https,ftp";

// --- Process-wide state -------------------------------------------------------------------

struct ClientState {
  std::mutex lock;
  // guarded by lock
  std::string agent;  // empty until built
  double libraryVersion = 0;
  std::string relaxedHosts = "\r";
  InteractiveErrorHandler interactiveHandler;

  std::atomic<bool> interactiveErrors{false};
  std::atomic<size_t> spillThreshold{kDefaultSpillThreshold};
  std::atomic<int64_t> downloadByteCap{kDefaultDownloadByteCap};

  std::once_flag initOnce;
  CURLSH* share = nullptr;  // cookies, name lookups and TLS sessions shared by all calls
  std::array<std::mutex, CURL_LOCK_DATA_LAST> shareLocks;
};

ClientState gState;

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
  gState.shareLocks[static_cast<size_t>(data)].lock();
}
void UnlockShare(CURL*, curl_lock_data data, void*) {
  gState.shareLocks[static_cast<size_t>(data)].unlock();
}

void EnsureLibrary() {
  std::call_once(gState.initOnce, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    gState.share = curl_share_init();
    if (gState.share) {
      curl_share_setopt(gState.share, CURLSHOPT_LOCKFUNC, LockShare);
      curl_share_setopt(gState.share, CURLSHOPT_UNLOCKFUNC, UnlockShare);
      curl_share_setopt(gState.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl_share_setopt(gState.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(gState.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  });
}

bool LibrarySupportsDecoding() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && (info->features & CURL_VERSION_LIBZ);
}

// Builds the agent and the library version once.
void EnsureAgent() {
  EnsureLibrary();
  std::lock_guard<std::mutex> guard(gState.lock);
  if (!gState.agent.empty()) return;
  gState.agent = DefaultUserAgent();
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info) {
    unsigned major = (info->version_num >> 16) & 0xFF, minor = (info->version_num >> 8) & 0xFF;
    gState.libraryVersion =
        std::atof((std::to_string(major) + "." + std::to_string(minor)).c_str());
  }
}

// The connections a thread keeps open for its next requests. Every hop of a call runs on a
// fresh transfer handle inside the thread's multi handle, which owns the connection cache:
// a transfer handle used again carries state of its last transfer into the next one (the
// library's header store kept a pointer to a freed header, which a folded header line then
// wrote through), a fresh one carries none. Lives until its thread ends.
class ThreadConnections {
 public:
  ~ThreadConnections() {
    if (multi_) curl_multi_cleanup(multi_);
  }
  // Runs the transfer to its end. A call made from a callback of another call on this thread
  // (a user-interface pump that starts a request) gets a multi handle of its own, since a
  // multi handle cannot be driven from inside its own callbacks.
  CURLcode Perform(CURL* easy) {
    if (busy_) {
      CURLM* nested = curl_multi_init();
      CURLcode code = nested ? Drive(nested, easy) : CURLE_OUT_OF_MEMORY;
      if (nested) curl_multi_cleanup(nested);
      return code;
    }
    if (!multi_) multi_ = curl_multi_init();
    if (!multi_) return CURLE_OUT_OF_MEMORY;
    busy_ = true;
    CURLcode code = Drive(multi_, easy);
    busy_ = false;
    return code;
  }

 private:
  static CURLcode Drive(CURLM* multi, CURL* easy) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    for (bool done = false; !done;) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
          code = message->data.result;
          done = true;
        }
      }
      if (!done && !running) {
        code = CURLE_FAILED_INIT;  // ended without a result: never seen, but never loop
        break;
      }
      if (!done) curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    return code;
  }

  CURLM* multi_ = nullptr;
  bool busy_ = false;
};

thread_local ThreadConnections tThreadConnections;

// --- Header lines ----------------------------------------------------------------------------

// Header lines of a CR LF separated block (lone LF accepted), empty lines dropped.
std::vector<std::string> SplitHeaderLines(std::string_view headers) {
  std::vector<std::string> lines;
  for (std::string& line : SplitText(headers, '\n')) {
    if (EndsWith(line, "\r")) line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return IsHeaderLine(line, name); });
}

void RemoveHeader(std::vector<std::string>& lines, std::string_view name) {
  std::erase_if(lines, [&](const std::string& line) { return IsHeaderLine(line, name); });
}

// The entry of a "scheme=host:port;scheme2=host:port" list for scheme (a list without "="
// serves every scheme). Blanks also separate entries.
std::string ProxyFromList(std::string_view list, std::string_view scheme) {
  if (list.find('=') == std::string_view::npos) return std::string(list);
  std::string key = AsciiLowerCase(scheme) + "=";
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find_first_of("; ", pos);
    std::string_view entry =
        list.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (StartsWithNoCase(entry, key)) return std::string(entry.substr(key.size()));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return {};
}

// --- One call ------------------------------------------------------------------------------

struct Call {
  // Fixed for the call.
  const HttpRequestParams* request = nullptr;
  HttpSinkKind sink = HttpSinkKind::kMemory;
  bool followRedirects = true;
  int32_t idleTimeoutSeconds = 0;
  std::optional<Clock::time_point> deadlineAt;
  int64_t maxBytes = kNoByteCap;
  size_t spillThreshold = kDefaultSpillThreshold;
  CURL* handle = nullptr;

  // The memory stream of one attempt: the result text, or the block being filled in chunk
  // mode. File mode collects in pieces instead, so that no large copy happens while growing.
  std::string memory;
  std::vector<std::string> pieces;
  size_t piecesBytes = 0;
  bool inMemory = true;
  // File mode once the body has passed the spill threshold (and at delivery of a smaller
  // one): the new version of the target, which only a complete body commits.
  AtomicFileWriter file;
  bool gotData = false;
  bool writeFailed = false;
  bool fileWritten = false;  // the file was replaced by an attempt of this call

  // One response (a redirect starts a new one).
  ResponseHead head;
  curl_off_t wireBytes = 0;       // body bytes received before decoding
  curl_off_t libraryLength = -1;  // the length the library read from the header block
  long status = 0;  // of the hop: the header block's, else the library's (FTP reply code)
  size_t headerBytesInSink = 0;  // withHeaders: the header block's share of the memory sink
  int64_t bodyBytes = 0;         // decoded body bytes handed to the sink
  int64_t droppedBytes = 0;      // body bytes of a redirect response that were dropped
  bool headersDone = false;
  bool responseStarted = false;
  bool redirecting = false;
  bool redirectBodyCut = false;  // the dropped redirect body was too long: read no further
  std::string redirectUrl;
  bool stopped = false;  // the callbacks ended the transfer on purpose (header block only)
  bool statusRefused = false;
  bool capped = false;
  bool timedOut = false;
  bool deadlinePassed = false;
  bool cancelled = false;
  int lastStep = 0;
  Clock::time_point lastActivity;
  curl_off_t lastUploaded = 0;

  bool Cancelled() const { return request->cancel && request->cancel->load(); }
  bool DeadlinePassed(Clock::time_point now) const { return deadlineAt && now >= *deadlineAt; }
};

bool ChunkStatusAllowed(long status) { return status == 0 || status == 200 || status == 206; }

// A verb is sent in the request line as written: only token characters may be in it, so
// that a method text from a script cannot add header lines or a second request.
bool IsToken(std::string_view verb) {
  if (verb.empty()) return false;
  for (char c : verb) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

// Hands the pieces collected in memory to the open file writer and frees them.
bool WritePieces(Call& call) {
  for (const std::string& piece : call.pieces)
    if (!call.file.Write(piece)) return false;
  call.pieces.clear();
  call.pieces.shrink_to_fit();
  call.piecesBytes = 0;
  return true;
}

// Starts the new version of the target beside it, moves what is collected in memory there and
// continues there. The target itself is untouched until the commit.
bool Spill(Call& call) {
  if (!call.file.Open(call.request->sink.path) || !WritePieces(call)) return false;
  call.inMemory = false;
  return true;
}

void ShowProgress(Call& call) {
  call.lastStep = 0;
  if (call.request->progress) call.request->progress(ProgressPhase::kShow, 0);
}

void MoveProgress(Call& call) {
  const HttpRequestParams& request = *call.request;
  int64_t contentLength = call.head.contentLength();
  if (!request.progress || contentLength <= 0) return;
  int upper = request.progressUpper;
  int steps = std::min(kProgressSteps, upper);
  if (steps <= 0) return;
  curl_off_t received = 0;
  curl_easy_getinfo(call.handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  double ratio = std::min(1.0, static_cast<double>(received) / static_cast<double>(contentLength));
  int step = static_cast<int>(std::nearbyint(steps * ratio));
  if (step <= call.lastStep) return;
  call.lastStep = step;
  int position = static_cast<int>(std::nearbyint(static_cast<double>(upper) * step / steps));
  request.progress(ProgressPhase::kMove, position);
}

// Hands bytes to the sink. False when the file sink cannot be written.
bool AppendToSink(Call& call, const char* data, size_t length) {
  switch (call.sink) {
    case HttpSinkKind::kChunks: {
      const HttpBodySink& sink = call.request->sink;
      size_t offset = 0;
      while (offset < length) {
        size_t take = std::min(length - offset, sink.chunkSize - call.memory.size());
        call.memory.append(data + offset, take);
        offset += take;
        if (call.memory.size() >= sink.chunkSize) {
          sink.queue->Push(std::move(call.memory));
          call.memory = std::string();
          call.memory.reserve(sink.chunkSize);
        }
      }
      return true;
    }
    case HttpSinkKind::kFile:
      if (call.inMemory && call.piecesBytes + length > call.spillThreshold && !Spill(call))
        return false;
      if (!call.inMemory) return call.file.Write(std::string_view(data, length));
      for (size_t offset = 0; offset < length;) {
        if (call.pieces.empty() || call.pieces.back().size() >= kFilePieceSize) {
          call.pieces.emplace_back();
          call.pieces.back().reserve(kFilePieceSize);
        }
        std::string& piece = call.pieces.back();
        size_t take = std::min(length - offset, kFilePieceSize - piece.size());
        piece.append(data + offset, take);
        offset += take;
      }
      call.piecesBytes += length;
      return true;
    case HttpSinkKind::kMemory:
    case HttpSinkKind::kNone:
      call.memory.append(data, length);
      return true;
  }
  return true;
}

// The header block of the response is complete. Returns false to end the transfer.
bool HeadersComplete(Call& call) {
  call.headersDone = true;
  long status = call.head.status();
  if (call.followRedirects && IsRedirectStatus(status) && call.head.hasLocation()) {
    call.redirecting = true;
    return true;  // the body of the redirect response is read and dropped
  }
  if (call.sink == HttpSinkKind::kChunks && !ChunkStatusAllowed(status)) {
    call.statusRefused = true;
    call.stopped = true;
    return false;  // nothing of an error response is queued
  }
  if (call.request->withHeaders) {
    const std::string& block = call.head.block();
    if (!AppendToSink(call, block.data(), block.size())) {
      call.writeFailed = true;
      return false;
    }
    call.headerBytesInSink = block.size();
    call.gotData = true;
  }
  if (call.sink == HttpSinkKind::kNone) {
    call.stopped = true;
    return false;  // the body is never read
  }
  ShowProgress(call);
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Call& call = *static_cast<Call*>(user);
  size_t length = size * count;
  call.lastActivity = Clock::now();
  call.responseStarted = true;
  switch (call.head.Feed(std::string_view(data, length))) {
    case ResponseHead::Line::kHeader:
      if (!call.head.complete()) call.headersDone = false;
      break;
    case ResponseHead::Line::kInterim:
      break;
    case ResponseHead::Line::kEnd:
      if (!HeadersComplete(call)) return 0;
      break;
  }
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Call& call = *static_cast<Call*>(user);
  size_t length = size * count;
  call.lastActivity = Clock::now();
  call.responseStarted = true;
  if (!call.headersDone && !HeadersComplete(call)) return 0;  // FTP has no header block
  if (call.redirecting) {
    call.droppedBytes += static_cast<int64_t>(length);
    if (call.droppedBytes <= kRedirectBodyReadLimit) return length;
    call.redirectBodyCut = true;  // the target is known; the rest of the body is not needed
    return 0;
  }
  if (call.stopped) return 0;
  if (call.Cancelled()) {
    call.cancelled = true;
    return 0;
  }
  // The bytes up to the cap still go to the sink, so a chunk sink holds every full block
  // before it whatever pieces the data arrived in; then the transfer ends.
  size_t take = length;
  if (call.maxBytes > 0 && call.bodyBytes + static_cast<int64_t>(length) > call.maxBytes) {
    call.capped = true;
    take = static_cast<size_t>(call.maxBytes - call.bodyBytes);
  }
  call.bodyBytes += static_cast<int64_t>(take);
  if (!AppendToSink(call, data, take)) {
    call.writeFailed = true;
    return 0;
  }
  call.gotData = true;
  if (call.capped) return 0;
  MoveProgress(call);
  if (call.request->pump) call.request->pump();
  return length;
}

int OnTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  Call& call = *static_cast<Call*>(user);
  Clock::time_point now = Clock::now();
  if (uploaded != call.lastUploaded) {
    call.lastUploaded = uploaded;
    call.lastActivity = now;
  }
  if (call.Cancelled()) {
    call.cancelled = true;
    return 1;
  }
  if (call.DeadlinePassed(now)) {
    call.deadlinePassed = true;
    return 1;
  }
  if (call.idleTimeoutSeconds > 0 &&
      now - call.lastActivity > std::chrono::seconds(call.idleTimeoutSeconds)) {
    call.timedOut = true;
    return 1;
  }
  return 0;
}

bool IsCertificateError(CURLcode code) {
  return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CERTPROBLEM ||
         code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH ||
         code == CURLE_SSL_INVALIDCERTSTATUS;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

HeaderList MakeHeaderList(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) break;
    list = next;
  }
  return HeaderList(list);
}

// Everything one request hop needs besides the call.
struct Hop {
  std::string url;  // as the caller or the redirect gave it
  UrlParts parts;
  std::string verb;
  const std::string* body = nullptr;  // null: no body
  std::vector<std::string> headerLines;
  std::string proxy;
  int32_t accessType = 0;
  std::string authUser, authPassword;    // from the interactive handler
  std::string proxyUser, proxyPassword;  // from the interactive handler
};

enum class HopResult { kDone, kRedirect, kFailed };

void ResetHop(Call& call) {
  call.head.Reset();
  call.handle = nullptr;
  call.wireBytes = 0;
  call.libraryLength = -1;
  call.status = 0;
  call.headerBytesInSink = 0;
  call.bodyBytes = 0;
  call.droppedBytes = 0;
  call.headersDone = false;
  call.responseStarted = false;
  call.redirecting = false;
  call.redirectBodyCut = false;
  call.redirectUrl.clear();
  call.stopped = false;
  call.statusRefused = false;
  call.capped = false;
  call.timedOut = false;
  call.lastActivity = Clock::now();
  call.lastUploaded = 0;
}

void SetConnection(Call& call, const Hop& hop) {
  CURL* h = call.handle;
  bool https = AsciiLowerCase(hop.parts.scheme) == "https";
  bool relaxed = https && HttpClientSettings::IsRelaxedCertHost(hop.parts.host);

  std::string address = JoinUrlWithoutUser(hop.parts);
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  // Credentials from the interactive handler replace those written in the address.
  const std::string& user = hop.authUser.empty() ? hop.parts.user : hop.authUser;
  const std::string& password = hop.authUser.empty() ? hop.parts.password : hop.authPassword;
  curl_easy_setopt(h, CURLOPT_USERNAME, user.empty() ? nullptr : user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, user.empty() ? nullptr : password.c_str());
  curl_easy_setopt(h, CURLOPT_PROXYUSERNAME,
                   hop.proxyUser.empty() ? nullptr : hop.proxyUser.c_str());
  curl_easy_setopt(h, CURLOPT_PROXYPASSWORD,
                   hop.proxyUser.empty() ? nullptr : hop.proxyPassword.c_str());

  std::string proxy;
  if (hop.accessType == kAccessDirect) {
    proxy.clear();
  } else if (hop.accessType == kAccessNamedProxy) {
    proxy = ProxyFromList(hop.proxy, hop.parts.scheme);
  } else {
    proxy = ProxyForUrl(hop.url);
  }
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");

  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, relaxed ? 0L : 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, relaxed ? 0L : 2L);

  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  if (hop.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body->data());
    if (hop.verb != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
  } else if (hop.verb == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);  // a real HEAD: no body follows its headers
  } else if (hop.verb != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
  }
}

void SetCommonOptions(Call& call) {
  CURL* h = call.handle;
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (gState.share) curl_easy_setopt(h, CURLOPT_SHARE, gState.share);
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // cookies stay enabled, kept in memory
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed hop by hop
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  std::string agent = HttpClientSettings::Agent();
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());  // curl copies the text
  if (LibrarySupportsDecoding()) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, kContentDecodings);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &call);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &call);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnTransferProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &call);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// The address a Location header names, resolved against the address it answered (curl has
// it ready only for a transfer that ended normally). Empty when it gives no address.
std::string ResolveLocation(const std::string& base, const std::string& location) {
  if (location.empty()) return {};
  CURLU* url = curl_url();
  if (!url) return {};
  std::string result;
  char* text = nullptr;
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text) {
    result = text;
  }
  curl_free(text);
  curl_url_cleanup(url);
  return result;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

HopResult RunHop(Call& call, const Hop& hop, CURLcode& code) {
  ResetHop(call);
  if (call.DeadlinePassed(Clock::now())) {
    call.deadlinePassed = true;
    code = CURLE_OPERATION_TIMEDOUT;
    return HopResult::kFailed;
  }
  EasyHandle easy(curl_easy_init());
  if (!easy) {
    code = CURLE_OUT_OF_MEMORY;
    return HopResult::kFailed;
  }
  CURL* h = easy.get();
  call.handle = h;
  SetCommonOptions(call);
  SetConnection(call, hop);
  // The deadline also bounds the phases in which no callback runs for a while (name look-up).
  // The progress callback ends the transfer at the deadline itself; the library's time-out is
  // set a little later, so that the callback sees the deadline pass first.
  long remainingMs = 0;
  if (call.deadlineAt) {
    auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*call.deadlineAt - Clock::now());
    remainingMs = std::max<long>(1, static_cast<long>(remaining.count())) + kDeadlineSlackMs;
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, remainingMs);
  HeaderList headers = MakeHeaderList(hop.headerLines);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  code = tThreadConnections.Perform(h);
  if (call.DeadlinePassed(Clock::now()) && code != CURLE_OK) call.deadlinePassed = true;
  call.status = call.head.status();
  if (call.status == 0) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &call.status);
  curl_easy_getinfo(h, CURLINFO_SIZE_DOWNLOAD_T, &call.wireBytes);
  curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &call.libraryLength);
  if (IsCertificateError(code)) return HopResult::kFailed;
  if (!call.responseStarted && code != CURLE_OK) return HopResult::kFailed;
  if (call.redirecting && (code == CURLE_OK || call.redirectBodyCut)) {
    // The target is known from the header block; a Location that gives no address fails.
    char* target = nullptr;
    if (code == CURLE_OK && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) == CURLE_OK &&
        target) {
      call.redirectUrl = target;
    } else {
      call.redirectUrl = ResolveLocation(hop.url, call.head.location());
    }
    return call.redirectUrl.empty() ? HopResult::kFailed : HopResult::kRedirect;
  }
  if (call.redirecting) return HopResult::kFailed;  // the redirect response broke off
  return HopResult::kDone;
}

// The request of the next hop after a redirect: 303 (and 301/302 after a POST) turn into a
// GET without body; credentials and cookies the caller wrote are not carried to another host.
bool PrepareRedirect(Hop& hop, long status, const std::string& target) {
  std::optional<UrlParts> parts = SplitUrl(target);
  if (!parts) return false;
  bool toGet = status == 303 || ((status == 301 || status == 302) && hop.verb == "POST");
  if (toGet) {
    hop.verb = "GET";
    hop.body = nullptr;
    RemoveHeader(hop.headerLines, "Content-Length");
  }
  if (AsciiLowerCase(parts->host) != AsciiLowerCase(hop.parts.host) ||
      parts->port != hop.parts.port) {
    RemoveHeader(hop.headerLines, "Authorization");
    RemoveHeader(hop.headerLines, "Cookie");
    hop.authUser.clear();
    hop.authPassword.clear();
  }
  hop.url = target;
  hop.parts = *parts;
  return true;
}

void ResetAttempt(Call& call) {
  call.memory.clear();
  if (call.sink == HttpSinkKind::kChunks) call.memory.reserve(call.request->sink.chunkSize);
  call.pieces.clear();
  call.piecesBytes = 0;
  call.file.Discard();
  call.inMemory = true;
  call.gotData = false;
  call.writeFailed = false;
}

// How the attempt ended, from the flags the callbacks set and the transfer's result.
HttpEnd ClassifyEnd(const Call& call, HopResult hopResult, CURLcode code, int64_t announced,
                    int64_t wireBytes) {
  if (call.cancelled) return HttpEnd::kCancelled;
  if (call.deadlinePassed) return HttpEnd::kDeadline;
  if (call.capped) return HttpEnd::kByteCap;
  if (call.writeFailed) return HttpEnd::kWriteFailed;
  if (call.statusRefused) return HttpEnd::kStatusRefused;
  if (call.timedOut) return HttpEnd::kIdleTimeout;
  if (hopResult == HopResult::kFailed) return HttpEnd::kTransportError;
  if (call.stopped) return HttpEnd::kComplete;  // the header block was all that was wanted
  if (BodyArrivedWhole(code == CURLE_OK, announced, wireBytes)) return HttpEnd::kComplete;
  if (announced > 0 && wireBytes < announced) return HttpEnd::kShortBody;
  return HttpEnd::kTransportError;
}

std::string EndText(const Call& call, HttpEnd end, CURLcode code, int64_t announced,
                    int64_t wireBytes) {
  switch (end) {
    case HttpEnd::kComplete:
      return {};
    case HttpEnd::kNotSent:
      return "request not sent";
    case HttpEnd::kTransportError:
      return code == CURLE_OK ? "too many or bad redirects" : curl_easy_strerror(code);
    case HttpEnd::kShortBody:
      return "body shorter than announced (" + std::to_string(wireBytes) + " of " +
             std::to_string(announced) + " bytes)";
    case HttpEnd::kIdleTimeout:
      return "receive time-out";
    case HttpEnd::kDeadline:
      return "deadline of " + std::to_string(call.request->deadline.count()) + " ms passed";
    case HttpEnd::kByteCap:
      return "body larger than " + std::to_string(call.maxBytes) + " bytes";
    case HttpEnd::kCancelled:
      return "cancelled";
    case HttpEnd::kWriteFailed:
      return "cannot write " + call.request->sink.path;
    case HttpEnd::kStatusRefused:
      return "status " + std::to_string(call.status) + " not taken";
  }
  return {};
}

// Puts the complete body in place of the target: a body still in memory goes into a new
// version of the file first (a spilled one is in it already), which the commit flushes and
// renames over the target. False (target unchanged) when any of that fails.
bool CommitTarget(Call& call) {
  if (call.inMemory && !call.file.Open(call.request->sink.path)) return false;
  return WritePieces(call) && call.file.Commit();
}

// Puts what the attempt collected in place. Returns the result text of the attempt; a file
// that cannot be put in place turns a complete end into kWriteFailed.
std::string DeliverAttempt(Call& call, HttpEnd& end) {
  std::string result;
  switch (call.sink) {
    case HttpSinkKind::kChunks:
      // The last (possibly empty) block follows a complete body only.
      if (end == HttpEnd::kComplete) call.request->sink.queue->Push(std::move(call.memory));
      call.memory.clear();
      return result;
    case HttpSinkKind::kFile:
      // Only a whole body replaces the target: a cut-off guide or list is no file at all.
      if (end != HttpEnd::kComplete) {
        call.file.Discard();
      } else if (call.gotData && CommitTarget(call)) {
        call.fileWritten = true;
      } else if (call.gotData) {
        call.writeFailed = true;
        end = HttpEnd::kWriteFailed;
      }
      call.pieces.clear();
      call.pieces.shrink_to_fit();
      return result;
    case HttpSinkKind::kMemory:
    case HttpSinkKind::kNone:
      break;
  }
  if (end == HttpEnd::kByteCap) {
    // A capped body is no answer; a redirect's header block still is (its body is dropped).
    if (call.request->withHeaders && IsRedirectStatus(call.status) && call.head.hasLocation())
      result = call.memory.substr(0, call.headerBytesInSink);
  } else if (call.gotData) {
    result = std::move(call.memory);
  }
  call.memory.clear();
  return result;
}

// The header lines sent with every hop: the decoding request first, then the caller's, then
// the length of a body.
std::vector<std::string> RequestHeaderLines(const HttpRequestParams& request,
                                            const UrlParts& parts) {
  std::vector<std::string> lines = SplitHeaderLines(request.headers);
  std::string scheme = AsciiLowerCase(parts.scheme);
  bool httpScheme = scheme == "http" || scheme == "https";
  if (httpScheme && LibrarySupportsDecoding() && !HasHeader(lines, "Accept-Encoding"))
    lines.insert(lines.begin(), kAcceptEncodingLine);
  if (!HasHeader(lines, "Pragma")) lines.push_back(kPragmaLine);
  if (!request.body.empty()) {
    lines.push_back("Content-Length: " + std::to_string(request.body.size()));
    if (!HasHeader(lines, "Content-Type")) lines.push_back("Content-Type:");  // none unless given
  }
  lines.push_back("Expect:");  // send the body at once, no "100 Continue" round
  return lines;
}

// Asks the user interface about a response that needs the user. True when the request is to
// be sent again with the credentials it gave (stored in hop).
bool AskInteractively(const Call& call, const Hop& current, Hop& hop, int& prompts) {
  if ((call.status != 401 && call.status != 407) || call.sink == HttpSinkKind::kChunks ||
      !HttpClientSettings::InteractiveErrors() || prompts >= kMaxInteractivePrompts)
    return false;
  InteractiveErrorHandler handler;
  {
    std::lock_guard<std::mutex> guard(gState.lock);
    handler = gState.interactiveHandler;
  }
  if (!handler) return false;
  ++prompts;
  InteractiveErrorAnswer answer = handler({current.url, call.status, call.head.block()});
  if (!answer.retry) return false;
  if (call.status == 401) {
    hop.authUser = answer.user;
    hop.authPassword = answer.password;
  } else {
    hop.proxyUser = answer.user;
    hop.proxyPassword = answer.password;
  }
  return true;
}

// Why a request cannot be sent, or empty when it can.
std::string RequestProblem(const HttpRequestParams& request) {
  if (request.method == HttpMethod::kCustom && !IsToken(request.customMethod)) return "bad method";
  if (request.sink.kind == HttpSinkKind::kChunks &&
      (!request.sink.queue || request.sink.chunkSize == 0))
    return "chunk sink without queue or block size";
  if (request.sink.kind == HttpSinkKind::kFile && request.sink.path.empty())
    return "file sink without a path";
  return {};
}

}  // namespace

// --- Public functions ----------------------------------------------------------------------

std::string HttpRequest(const HttpRequestParams& request) {
  Clock::time_point started = Clock::now();
  HttpResponseInfo localInfo;
  HttpResponseInfo& info = request.info ? *request.info : localInfo;
  info = HttpResponseInfo{};
  EnsureAgent();
  if (request.url.empty()) return {};
  info.error = RequestProblem(request);
  std::optional<UrlParts> parts = SplitUrl(request.url);
  if (!parts && info.error.empty()) info.error = "bad address";
  if (!info.error.empty()) return {};

  Call call;
  call.request = &request;
  call.sink = request.sink.kind;
  call.followRedirects = !request.withHeaders;
  call.idleTimeoutSeconds = request.idleTimeoutSeconds < 0
                                ? HttpClientSettings::DefaultTimeoutSeconds()
                                : request.idleTimeoutSeconds;
  if (request.deadline > kNoDeadline) call.deadlineAt = started + request.deadline;
  call.maxBytes = request.maxBytes > 0 ? request.maxBytes : kNoByteCap;
  call.spillThreshold = HttpClientSettings::SpillThreshold();

  Hop hop;
  hop.proxy =
      request.proxy == kProcessDefaultProxy ? HttpClientSettings::DefaultProxy() : request.proxy;
  hop.accessType = request.accessType == kProcessDefaultAccess
                       ? HttpClientSettings::DefaultAccessType()
                       : request.accessType;
  hop.verb = HttpMethodVerb(request.method, request.customMethod);
  hop.url = request.url;
  hop.parts = *parts;
  hop.headerLines = RequestHeaderLines(request, *parts);
  if (!request.body.empty()) hop.body = &request.body;

  std::string result;
  int prompts = 0;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    info.attempts = attempt;
    ResetAttempt(call);
    Hop current = hop;
    CURLcode code = CURLE_OK;
    HopResult hopResult = HopResult::kDone;
    for (int redirects = 0;; ++redirects) {
      hopResult = RunHop(call, current, code);
      if (hopResult != HopResult::kRedirect) break;
      if (redirects >= kMaxRedirects || !PrepareRedirect(current, call.status, call.redirectUrl)) {
        hopResult = HopResult::kFailed;
        break;
      }
    }
    info.status = call.status;

    if (hopResult != HopResult::kFailed && AskInteractively(call, current, hop, prompts)) {
      --attempt;  // the same attempt, sent again with the user's credentials
      continue;
    }

    // A header block without body (HEAD, or one that was all the caller wanted) announces
    // the length of a body that is not sent.
    bool noBody = call.stopped || current.verb == "HEAD";
    int64_t announced = noBody ? 0 : call.head.contentLength();
    int64_t received = call.wireBytes;
    if (announced == 0 && !noBody && call.libraryLength > 0) announced = call.libraryLength;
    HttpEnd end = ClassifyEnd(call, hopResult, code, announced, received);
    info.gotData = info.gotData || call.gotData;
    result = DeliverAttempt(call, end);
    info.end = end;
    info.complete = end == HttpEnd::kComplete;
    info.error = EndText(call, end, code, announced, received);
    info.contentLength = announced;
    info.received = received;
    info.bodyBytes = call.bodyBytes;
    if (hopResult == HopResult::kFailed) break;
    // Stopped on purpose or by a limit: fetching the body again would end the same way.
    if (end == HttpEnd::kCancelled || end == HttpEnd::kDeadline || end == HttpEnd::kByteCap ||
        end == HttpEnd::kWriteFailed || call.sink == HttpSinkKind::kChunks)
      break;
    if (!ShouldRetryShortBody(announced, received, attempt)) break;
  }
  info.fileWritten = call.fileWritten;
  call.file.Discard();
  if (request.progress) request.progress(ProgressPhase::kHide, 0);
  return result;
}

std::string HttpRequest(const std::string& url, const std::string& method,
                        const std::string& headers, const std::string& proxy, int32_t accessType,
                        int32_t timeoutSeconds, const std::string& body) {
  return HttpRequest(url, method, headers, proxy, accessType, timeoutSeconds, body,
                     HttpRequestOptions{});
}

std::string HttpRequest(const std::string& url, const std::string& method,
                        const std::string& headers, const std::string& proxy, int32_t accessType,
                        int32_t timeoutSeconds, const std::string& body,
                        const HttpRequestOptions& options) {
  HttpRequestParams request = HttpRequestFromMethodText(method);
  request.url = url;
  request.headers = headers;
  request.proxy = proxy;
  request.accessType = accessType;
  request.idleTimeoutSeconds = timeoutSeconds;
  request.body = body;
  request.maxBytes = kNoByteCap;  // the text form has no cap
  if (request.sink.kind == HttpSinkKind::kChunks) {
    request.sink.queue = options.queue;
    if (options.chunkSize) request.sink.chunkSize = options.chunkSize;
  }
  request.cancel = options.cancel;
  request.progress = options.progress;
  request.progressUpper = options.progressUpper;
  request.pump = options.pump;
  request.info = options.info;
  return HttpRequest(request);
}

std::string HttpDownload(const std::string& url, const std::string& fileName, PumpCallback pump,
                         ProgressCallback progress, const std::string& headers,
                         int32_t timeoutSeconds) {
  HttpRequestParams request;
  request.url = url;
  if (!fileName.empty()) request.sink = HttpBodySink::File(fileName);
  request.headers = headers;
  request.idleTimeoutSeconds = timeoutSeconds;
  request.maxBytes = kNoByteCap;  // the text form's download has no cap
  request.pump = std::move(pump);
  request.progress = std::move(progress);
  return HttpRequest(request);
}

std::string DefaultUserAgent() {
  std::string machine = "x86_64";
  struct utsname name;
  if (uname(&name) == 0 && name.machine[0]) machine = name.machine;
  return "Mozilla/5.0 (X11; Linux " + machine + ")";
}

std::string ProductToken() {
  std::string version = KVELO_VERSION;
  int parts = 1 + static_cast<int>(std::count(version.begin(), version.end(), '.'));
  for (; parts < 4; ++parts) version += ".0";
  return "KveloPlayer/" + version;
}

void SetInteractiveErrorHandler(InteractiveErrorHandler handler) {
  std::lock_guard<std::mutex> guard(gState.lock);
  gState.interactiveHandler = std::move(handler);
}

// --- Settings ------------------------------------------------------------------------------

std::string HttpClientSettings::Agent() {
  EnsureLibrary();
  {
    std::lock_guard<std::mutex> guard(gState.lock);
    if (!gState.agent.empty()) return gState.agent;
  }
  EnsureAgent();
  std::lock_guard<std::mutex> guard(gState.lock);
  return gState.agent;
}

void HttpClientSettings::SetAgent(std::string agent) {
  EnsureAgent();
  std::lock_guard<std::mutex> guard(gState.lock);
  if (!agent.empty()) gState.agent = std::move(agent);
}

double HttpClientSettings::LibraryVersion() {
  std::lock_guard<std::mutex> guard(gState.lock);
  return gState.libraryVersion;
}

bool HttpClientSettings::InteractiveErrors() { return gState.interactiveErrors.load(); }
void HttpClientSettings::SetInteractiveErrors(bool on) { gState.interactiveErrors.store(on); }
int32_t HttpClientSettings::DefaultAccessType() { return kAccessPreconfigured; }
std::string HttpClientSettings::DefaultProxy() { return {}; }
int32_t HttpClientSettings::DefaultTimeoutSeconds() { return kDefaultTimeoutSeconds; }
size_t HttpClientSettings::SpillThreshold() { return gState.spillThreshold.load(); }
void HttpClientSettings::SetSpillThreshold(size_t bytes) { gState.spillThreshold.store(bytes); }
int64_t HttpClientSettings::DownloadByteCap() { return gState.downloadByteCap.load(); }
void HttpClientSettings::SetDownloadByteCap(int64_t bytes) {
  gState.downloadByteCap.store(std::max(bytes, kMinimumDownloadByteCap));
}

std::string HttpClientSettings::RelaxedCertHosts() {
  std::lock_guard<std::mutex> guard(gState.lock);
  return gState.relaxedHosts;
}

void HttpClientSettings::SetRelaxedCertHosts(const std::vector<std::string>& hosts) {
  std::string list = "\r";
  for (const std::string& host : hosts) {
    std::string entry = AsciiLowerCase(host);
    if (entry.empty() || entry.find('\r') != std::string::npos) continue;
    list += entry + "\r";
  }
  std::lock_guard<std::mutex> guard(gState.lock);
  gState.relaxedHosts = std::move(list);
}

bool HttpClientSettings::IsRelaxedCertHost(std::string_view host) {
  if (host.empty()) return false;
  std::string needle = "\r" + AsciiLowerCase(host) + "\r";
  std::lock_guard<std::mutex> guard(gState.lock);
  return gState.relaxedHosts.find(needle) != std::string::npos;
}

void SetRelaxedCertHosts(const std::vector<std::string>& hosts) {
  HttpClientSettings::SetRelaxedCertHosts(hosts);
}

}  // namespace kvelo
