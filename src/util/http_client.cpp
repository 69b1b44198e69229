#include "util/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "util/case_map.h"
#include "util/chunk_queue.h"
#include "util/url_parts.h"

namespace kvelo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kDefaultSpillThreshold = 33554432;  // 32 MiB
constexpr int32_t kDefaultTimeoutSeconds = 30;
constexpr int kMaxAttempts = 3;
constexpr int64_t kRetryMinimumLength = 512;  // the retry rule needs an announced length above
constexpr int kMaxRedirects = 20;
constexpr int kMaxInteractivePrompts = 5;
constexpr int kProgressSteps = 20;
constexpr size_t kIdleHandleLimit = 8;
constexpr size_t kFilePieceSize = 1 << 20;  // file mode collects the body in 1 MiB pieces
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
  std::vector<CURL*> idleHandles;  // transfer handles kept for their open connections

  std::atomic<bool> interactiveErrors{false};
  std::atomic<size_t> spillThreshold{kDefaultSpillThreshold};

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

CURL* TakeHandle() {
  {
    std::lock_guard<std::mutex> guard(gState.lock);
    if (!gState.idleHandles.empty()) {
      CURL* handle = gState.idleHandles.back();
      gState.idleHandles.pop_back();
      return handle;
    }
  }
  return curl_easy_init();
}

// Resets the handle (it keeps its connection cache) and keeps it for the next call.
void ReturnHandle(CURL* handle) {
  // Every call names the in-memory cookie file again, and curl_easy_reset drops the handle's
  // list of cookie files without freeing it: free it first. The shared cookies stay.
  curl_easy_setopt(handle, CURLOPT_COOKIEFILE, nullptr);
  curl_easy_reset(handle);
  {
    std::lock_guard<std::mutex> guard(gState.lock);
    if (gState.idleHandles.size() < kIdleHandleLimit) {
      gState.idleHandles.push_back(handle);
      return;
    }
  }
  curl_easy_cleanup(handle);
}

// --- Small text helpers --------------------------------------------------------------------

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (LowerChar(text[i]) != LowerChar(prefix[i])) return false;
  return true;
}

// Header lines of a CR LF separated block (lone LF accepted), empty lines dropped.
std::vector<std::string> SplitHeaderLines(std::string_view headers) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= headers.size()) {
    size_t end = headers.find('\n', start);
    std::string_view line =
        headers.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines)
    if (StartsWithNoCase(line, name) && line.size() > name.size() && line[name.size()] == ':')
      return true;
  return false;
}

void RemoveHeader(std::vector<std::string>& lines, std::string_view name) {
  lines.erase(std::remove_if(lines.begin(), lines.end(),
                             [&](const std::string& line) {
                               return StartsWithNoCase(line, name) && line.size() > name.size() &&
                                      line[name.size()] == ':';
                             }),
              lines.end());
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

enum class Mode { kBody, kHead, kGetWithHeaders, kFile, kChunk };

struct Call {
  // Fixed for the call.
  Mode mode = Mode::kBody;
  std::string verb;
  std::string fileName;
  ChunkQueue* queue = nullptr;
  size_t chunkSize = 0;
  const HttpRequestOptions* options = nullptr;
  int32_t timeoutSeconds = 0;
  size_t spillThreshold = kDefaultSpillThreshold;
  bool followRedirects = true;
  CURL* handle = nullptr;

  // The memory stream of one attempt: the result text, or the block being filled in chunk
  // mode. File mode collects in pieces instead, so that no large copy happens while growing.
  std::string memory;
  std::vector<std::string> pieces;
  size_t piecesBytes = 0;
  bool inMemory = true;
  int spillFd = -1;
  std::string spillPath;
  bool gotData = false;
  bool writeFailed = false;
  bool fileWritten = false;  // the file was replaced by an attempt of this call

  // One response (a redirect starts a new one).
  long status = 0;
  std::string headerBlock;
  int64_t contentLength = 0;
  bool headersDone = false;
  bool responseStarted = false;
  bool sawLocation = false;
  bool redirecting = false;
  std::string redirectUrl;
  bool stopped = false;  // the callbacks ended the transfer on purpose (HEAD, skipped body)
  bool timedOut = false;
  bool cancelled = false;
  int lastStep = 0;
  Clock::time_point lastActivity;
  curl_off_t lastUploaded = 0;

  bool Cancelled() const { return options->cancel && options->cancel->load(); }
};

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ChunkStatusAllowed(long status) { return status == 0 || status == 200 || status == 206; }

// A new file beside the target, to be renamed over it when the attempt ends.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
  std::string pattern = target + ".part-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  fchmod(fd, 0644);
  tempPath = buffer.data();
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void DiscardSpill(Call& call) {
  if (call.spillFd >= 0) ::close(call.spillFd);
  call.spillFd = -1;
  if (!call.spillPath.empty()) ::unlink(call.spillPath.c_str());
  call.spillPath.clear();
}

// Moves what is collected in memory into a fresh file and continues there.
bool Spill(Call& call) {
  call.spillFd = CreateTempBeside(call.fileName, call.spillPath);
  if (call.spillFd < 0) return false;
  for (const std::string& piece : call.pieces)
    if (!WriteAll(call.spillFd, piece.data(), piece.size())) return false;
  call.pieces.clear();
  call.pieces.shrink_to_fit();
  call.piecesBytes = 0;
  call.inMemory = false;
  return true;
}

void ShowProgress(Call& call) {
  call.lastStep = 0;
  if (call.options->progress) call.options->progress(ProgressPhase::kShow, 0);
}

void MoveProgress(Call& call) {
  if (!call.options->progress || call.contentLength <= 0) return;
  int upper = call.options->progressUpper;
  int steps = std::min(kProgressSteps, upper);
  if (steps <= 0) return;
  curl_off_t received = 0;
  curl_easy_getinfo(call.handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  double ratio =
      std::min(1.0, static_cast<double>(received) / static_cast<double>(call.contentLength));
  int step = static_cast<int>(std::nearbyint(steps * ratio));
  if (step <= call.lastStep) return;
  call.lastStep = step;
  int position = static_cast<int>(std::nearbyint(static_cast<double>(upper) * step / steps));
  call.options->progress(ProgressPhase::kMove, position);
}

// The header block of the response is complete. Returns false to end the transfer.
bool HeadersComplete(Call& call) {
  call.headersDone = true;
  if (call.followRedirects && IsRedirectStatus(call.status) && call.sawLocation) {
    call.redirecting = true;
    return true;  // the body of the redirect response is read and dropped
  }
  if (call.mode == Mode::kHead) {
    call.memory = call.headerBlock;
    call.gotData = true;
    call.stopped = true;
    return false;  // the body is never read
  }
  if (call.mode == Mode::kGetWithHeaders) {
    call.memory = call.headerBlock;
    call.gotData = true;
  }
  if (call.mode == Mode::kChunk && !ChunkStatusAllowed(call.status)) {
    call.stopped = true;
    return false;  // nothing of an error response is queued
  }
  ShowProgress(call);
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Call& call = *static_cast<Call*>(user);
  size_t length = size * count;
  std::string_view line(data, length);
  call.lastActivity = Clock::now();
  call.responseStarted = true;
  if (StartsWithNoCase(line, "HTTP/")) {
    call.headerBlock.clear();
    call.headersDone = false;
    call.contentLength = 0;
    call.sawLocation = false;
    size_t blank = line.find(' ');
    call.status = blank == std::string_view::npos
                      ? 0
                      : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
  }
  call.headerBlock.append(line);
  if (StartsWithNoCase(line, "Location:")) call.sawLocation = true;
  if (StartsWithNoCase(line, "Content-Length:")) {
    call.contentLength = std::atoll(std::string(line.substr(15)).c_str());
    if (call.contentLength < 0) call.contentLength = 0;
  }
  if (line == "\r\n" || line == "\n") {
    if (call.status >= 100 && call.status < 200) return length;  // an interim response
    if (!HeadersComplete(call)) return 0;
  }
  return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  Call& call = *static_cast<Call*>(user);
  size_t length = size * count;
  call.lastActivity = Clock::now();
  call.responseStarted = true;
  if (!call.headersDone && !HeadersComplete(call)) return 0;  // FTP has no header block
  if (call.redirecting) return length;
  if (call.stopped) return 0;
  if (call.Cancelled()) {
    call.cancelled = true;
    return 0;
  }
  switch (call.mode) {
    case Mode::kChunk: {
      size_t offset = 0;
      while (offset < length) {
        size_t take = std::min(length - offset, call.chunkSize - call.memory.size());
        call.memory.append(data + offset, take);
        offset += take;
        if (call.memory.size() >= call.chunkSize) {
          call.queue->Push(std::move(call.memory));
          call.memory = std::string();
          call.memory.reserve(call.chunkSize);
        }
      }
      break;
    }
    case Mode::kFile:
      if (call.inMemory && call.piecesBytes + length > call.spillThreshold && !Spill(call)) {
        call.writeFailed = true;
        return 0;
      }
      if (call.inMemory) {
        size_t offset = 0;
        while (offset < length) {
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
      } else if (!WriteAll(call.spillFd, data, length)) {
        call.writeFailed = true;
        return 0;
      }
      break;
    default:
      call.memory.append(data, length);
      break;
  }
  call.gotData = true;
  MoveProgress(call);
  if (call.options->pump) call.options->pump();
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
  if (call.timeoutSeconds > 0 &&
      now - call.lastActivity > std::chrono::seconds(call.timeoutSeconds)) {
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

HopResult RunHop(Call& call, const Hop& hop, CURLcode& code) {
  CURL* h = call.handle;
  call.status = 0;
  call.headerBlock.clear();
  call.contentLength = 0;
  call.headersDone = false;
  call.responseStarted = false;
  call.sawLocation = false;
  call.redirecting = false;
  call.redirectUrl.clear();
  call.stopped = false;
  call.timedOut = false;
  call.lastActivity = Clock::now();
  call.lastUploaded = 0;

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
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  if (hop.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.body->data());
    if (hop.verb != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
  } else if (hop.verb != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
  }
  HeaderList headers = MakeHeaderList(hop.headerLines);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  if (call.status == 0) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &call.status);

  if (IsCertificateError(code)) return HopResult::kFailed;
  if (!call.responseStarted && code != CURLE_OK) return HopResult::kFailed;
  if (call.redirecting && code == CURLE_OK) {
    // The target is known once the transfer is over; a Location curl cannot use fails.
    char* target = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
      return HopResult::kFailed;
    call.redirectUrl = target;
    return HopResult::kRedirect;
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

void ResetAttempt(Call& call) {
  call.memory.clear();
  if (call.mode == Mode::kChunk) call.memory.reserve(call.chunkSize);
  call.pieces.clear();
  call.piecesBytes = 0;
  DiscardSpill(call);
  call.inMemory = true;
  call.gotData = false;
  call.writeFailed = false;
}

// Puts what the attempt collected in place. Returns the result text of the attempt.
std::string DeliverAttempt(Call& call, CURLcode code) {
  std::string result;
  if (call.mode == Mode::kChunk) {
    // The last (possibly empty) block follows a complete body only.
    if (code == CURLE_OK && !call.stopped && !call.cancelled)
      call.queue->Push(std::move(call.memory));
    call.memory.clear();
    return result;
  }
  if (call.mode == Mode::kFile) {
    if (call.writeFailed) {
      DiscardSpill(call);
    } else if (call.gotData && call.inMemory) {
      std::string tempPath;
      int fd = CreateTempBeside(call.fileName, tempPath);
      bool ok = fd >= 0;
      for (const std::string& piece : call.pieces)
        if (ok) ok = WriteAll(fd, piece.data(), piece.size());
      if (fd >= 0) ok = (::close(fd) == 0) && ok;
      if (ok) ok = std::rename(tempPath.c_str(), call.fileName.c_str()) == 0;
      if (!ok && !tempPath.empty()) ::unlink(tempPath.c_str());
      call.fileWritten = call.fileWritten || ok;
    } else if (!call.inMemory) {
      bool ok = ::close(call.spillFd) == 0;
      call.spillFd = -1;
      if (ok) ok = std::rename(call.spillPath.c_str(), call.fileName.c_str()) == 0;
      if (!ok) ::unlink(call.spillPath.c_str());
      call.fileWritten = call.fileWritten || ok;
      call.spillPath.clear();
    }
    call.pieces.clear();
    call.pieces.shrink_to_fit();
    return result;
  }
  if (call.gotData) result = std::move(call.memory);
  call.memory.clear();
  return result;
}

// Field n of the method split at carriage returns (field 1 follows the first "\r").
std::string MethodField(std::string_view method, int n) {
  size_t pos = 0;
  for (int i = 0; i < n; ++i) {
    pos = method.find('\r', pos);
    if (pos == std::string_view::npos) return {};
    ++pos;
  }
  size_t end = method.find('\r', pos);
  return std::string(
      method.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

}  // namespace

// --- Public functions ----------------------------------------------------------------------

std::string FileMethod(std::string_view path) {
  return std::string(kMethodFilePrefix) + "\r" + std::string(path) + "\r0\r0\r";
}

std::string FifoMethod(size_t chunkSize) {
  return std::string(kMethodFifoPrefix) + "\r0\r" + std::to_string(chunkSize) + "\r";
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
  HttpResponseInfo localInfo;
  HttpResponseInfo& info = options.info ? *options.info : localInfo;
  info = HttpResponseInfo{};
  EnsureAgent();
  if (url.empty()) return {};

  Call call;
  call.options = &options;
  call.timeoutSeconds =
      timeoutSeconds < 0 ? HttpClientSettings::DefaultTimeoutSeconds() : timeoutSeconds;
  call.spillThreshold = HttpClientSettings::SpillThreshold();
  Hop hop;
  hop.proxy = proxy == kProcessDefaultProxy ? HttpClientSettings::DefaultProxy() : proxy;
  hop.accessType =
      accessType == kProcessDefaultAccess ? HttpClientSettings::DefaultAccessType() : accessType;

  // The method selects the mode.
  std::string verb = method.empty() ? "GET" : method;
  if (method == kMethodHead || method == kMethodGetWithHeaders) {
    call.mode = method == kMethodHead ? Mode::kHead : Mode::kGetWithHeaders;
    call.followRedirects = false;
    verb = "GET";
  } else if (method.starts_with(kMethodFilePrefix)) {
    call.fileName = method.find('\r') == std::string::npos ? method.substr(kMethodFilePrefix.size())
                                                           : MethodField(method, 1);
    call.mode = call.fileName.empty() ? Mode::kBody : Mode::kFile;
    verb = "GET";
  } else if (method.starts_with(kMethodFifoPrefix)) {
    call.mode = Mode::kChunk;
    call.queue = options.queue;
    call.chunkSize =
        options.chunkSize
            ? options.chunkSize
            : static_cast<size_t>(std::strtoull(MethodField(method, 2).c_str(), nullptr, 10));
    if (!call.queue || call.chunkSize == 0) return {};
    verb = "GET";
  }
  hop.verb = verb;

  std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts) return {};
  hop.url = url;
  hop.parts = *parts;

  // Header lines: the decoding request first, then the caller's, then the length of a body.
  std::vector<std::string> lines = SplitHeaderLines(headers);
  std::string scheme = AsciiLowerCase(parts->scheme);
  bool httpScheme = scheme == "http" || scheme == "https";
  if (httpScheme && LibrarySupportsDecoding() && !HasHeader(lines, "Accept-Encoding"))
    lines.insert(lines.begin(), kAcceptEncodingLine);
  if (!HasHeader(lines, "Pragma")) lines.push_back(kPragmaLine);
  if (!body.empty()) {
    lines.push_back("Content-Length: " + std::to_string(body.size()));
    if (!HasHeader(lines, "Content-Type")) lines.push_back("Content-Type:");  // none unless given
    hop.body = &body;
  }
  lines.push_back("Expect:");  // send the body at once, no "100 Continue" round
  hop.headerLines = std::move(lines);

  CURL* handle = TakeHandle();
  if (!handle) return {};
  call.handle = handle;
  SetCommonOptions(call);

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
    info.error = code == CURLE_OK || call.stopped ? "" : curl_easy_strerror(code);
    if (call.timedOut) info.error = "receive time-out";
    if (hopResult == HopResult::kFailed) {
      ResetAttempt(call);
      result.clear();
      break;
    }

    // A response that needs the user goes to the user interface when it asks for that.
    if ((call.status == 401 || call.status == 407) && call.mode != Mode::kChunk &&
        HttpClientSettings::InteractiveErrors() && prompts < kMaxInteractivePrompts) {
      InteractiveErrorHandler handler;
      {
        std::lock_guard<std::mutex> guard(gState.lock);
        handler = gState.interactiveHandler;
      }
      if (handler) {
        ++prompts;
        InteractiveErrorAnswer answer = handler({current.url, call.status, call.headerBlock});
        if (answer.retry) {
          if (call.status == 401) {
            hop.authUser = answer.user;
            hop.authPassword = answer.password;
          } else {
            hop.proxyUser = answer.user;
            hop.proxyPassword = answer.password;
          }
          --attempt;  // the same attempt, sent again
          continue;
        }
      }
    }

    int64_t contentLength = call.mode == Mode::kHead ? 0 : call.contentLength;
    curl_off_t received = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (contentLength == 0 && call.mode != Mode::kHead) {
      curl_off_t announced = -1;
      curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0) contentLength = announced;
    }
    info.contentLength = contentLength;
    info.received = received;
    info.gotData = info.gotData || call.gotData;
    result = DeliverAttempt(call, code);
    if (call.cancelled || call.mode == Mode::kChunk) break;
    // The file could not be written: fetching the body again would fail the same way.
    if (call.writeFailed) break;
    if (!(contentLength > kRetryMinimumLength && received != contentLength)) break;
  }
  info.fileWritten = call.fileWritten;
  DiscardSpill(call);
  ReturnHandle(handle);
  if (options.progress) options.progress(ProgressPhase::kHide, 0);
  return result;
}

std::string HttpDownload(const std::string& url, const std::string& fileName, PumpCallback pump,
                         ProgressCallback progress, const std::string& headers,
                         int32_t timeoutSeconds) {
  HttpRequestOptions options;
  options.pump = std::move(pump);
  options.progress = std::move(progress);
  return HttpRequest(url, FileMethod(fileName), headers, kProcessDefaultProxy,
                     kProcessDefaultAccess, timeoutSeconds, "", options);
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
