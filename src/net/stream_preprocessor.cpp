#include "net/stream_preprocessor.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <vector>

#include "net/hls_playlist.h"
#include "playback/vlc_plugin.h"
#include "util/case_map.h"
#include "util/http_client.h"
#include "util/md5.h"
#include "util/text.h"

namespace kvelo {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::atomic<int> gLiveInstances{0};

constexpr std::size_t kSendPiece = 65536;
constexpr std::size_t kRtmpReadSize = 1024;
constexpr std::string_view kHlsPrefix = "hls:";
constexpr std::size_t kPurgeThreshold = 100;
// Largest playlist, after content decoding. Real ones stay below: even a day-long window of
// 2-second segments with 100-byte lines is about 4 MiB.
constexpr std::int64_t kPlaylistByteCap = std::int64_t{8} << 20;

// A MiB figure as a plain decimal number with at most two decimals ("0.06", "1.5", "12").
std::string FormatMiB(double hundredths) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", std::nearbyint(hundredths) / 100.0);
  std::string value = text;
  while (value.find('.') != std::string::npos && (value.back() == '0' || value.back() == '.')) {
    bool dot = value.back() == '.';
    value.pop_back();
    if (dot) break;
  }
  return value;
}

// The RTMP library's entry points, resolved at run time.
struct RtmpApi {
  void* (*Alloc)() = nullptr;
  void (*Init)(void*) = nullptr;
  int (*SetupURL)(void*, char*) = nullptr;
  void (*SetBufferMS)(void*, int) = nullptr;
  int (*Connect)(void*, void*) = nullptr;
  int (*ConnectStream)(void*, int) = nullptr;
  int (*IsConnected)(void*) = nullptr;
  int (*Read)(void*, char*, int) = nullptr;
  void (*Close)(void*) = nullptr;
  void (*Free)(void*) = nullptr;
};

bool ResolveRtmp(void* library, RtmpApi& api) {
  auto get = [&](auto& target, const char* name) {
    target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(dlsym(library, name));
    return target != nullptr;
  };
  return get(api.Alloc, "RTMP_Alloc") && get(api.Init, "RTMP_Init") &&
         get(api.SetupURL, "RTMP_SetupURL") && get(api.SetBufferMS, "RTMP_SetBufferMS") &&
         get(api.Connect, "RTMP_Connect") && get(api.ConnectStream, "RTMP_ConnectStream") &&
         get(api.IsConnected, "RTMP_IsConnected") && get(api.Read, "RTMP_Read") &&
         get(api.Close, "RTMP_Close") && get(api.Free, "RTMP_Free");
}

}  // namespace

// ---- Instance ------------------------------------------------------------------------------

std::shared_ptr<StreamPreprocessor> StreamPreprocessor::Create(PreprocessorLimits limits) {
  return std::shared_ptr<StreamPreprocessor>(new StreamPreprocessor(limits));
}

StreamPreprocessor::StreamPreprocessor(PreprocessorLimits limits) : limits_(limits) {
  ++gLiveInstances;
}

StreamPreprocessor::~StreamPreprocessor() {
  // Only reached once the threads have ended (they hold references), or for an instance that
  // was never started.
  if (fetcher_.joinable()) fetcher_.join();
  if (sender_.joinable()) sender_.join();
  CloseSockets();
  queue_.Clear();
  if (rtmpLibrary_) dlclose(rtmpLibrary_);
  --gLiveInstances;
}

int StreamPreprocessor::LiveCount() { return gLiveInstances; }

void StreamPreprocessor::RequestStop() { SetStopped(); }

void StreamPreprocessor::SetStopped() {
  {
    std::lock_guard lock(stopMutex_);
    stopped_ = true;
  }
  stopWake_.notify_all();
}

bool StreamPreprocessor::Finished() const {
  std::lock_guard lock(finishMutex_);
  return finished_ || !started_;
}

bool StreamPreprocessor::WaitFinished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(finishMutex_);
  return finishWake_.wait_for(lock, timeout, [&] { return finished_ || !started_; });
}

void StreamPreprocessor::MarkFinished() {
  {
    std::lock_guard lock(finishMutex_);
    finished_ = true;
  }
  finishWake_.notify_all();
}

bool StreamPreprocessor::SleepUnlessStopped(std::chrono::milliseconds time) {
  std::unique_lock lock(stopMutex_);
  return !stopWake_.wait_for(lock, time, [&] { return stopped_.load(); });
}

void StreamPreprocessor::Log(std::string_view message) {
  if (!log_) return;
  double pendingHundredths = static_cast<double>(queue_.Size()) * 100.0 / 16.0;
  double sentHundredths = static_cast<double>(totalSent_.load()) * 100.0 / 1048576.0;
  std::string line = "#" + tag_ + ": " + std::string(message) + " " + FormatMiB(pendingHundredths) +
                     "m" + " " + FormatMiB(sentHundredths) + "m";
  log_(ReplaceText(line, "  ", " "));  // an empty part leaves no double blank
}

void StreamPreprocessor::PurgeSentChunks() {
  int sent = sentCount_.exchange(0);
  if (sent > 0) Log("STOR purge (" + std::to_string(sent) + ")");
}

bool StreamPreprocessor::BindListener(int firstPort) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  for (int port = firstPort; port < firstPort + kPortCandidates && port <= 65535; ++port) {
    if (port <= 0) continue;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      if (listen(fd, 100) != 0) break;
      listenFd_ = fd;
      port_ = port;
      return true;
    }
  }
  close(fd);
  return false;
}

bool StreamPreprocessor::AcceptEngine() {
  auto deadline = Clock::now() + limits_.connectTimeout;
  int listenFd = listenFd_;
  while (!stopped_ && Clock::now() < deadline) {
    pollfd wait = {listenFd, POLLIN, 0};
    if (poll(&wait, 1, 50) <= 0) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    engineFd_ = fd;
    engineConnected_ = true;
    return true;
  }
  return false;
}

bool StreamPreprocessor::SendAll(const char* data, std::size_t size) {
  int fd = engineFd_;
  while (size > 0) {
    if (stopped_) return false;
    std::size_t piece = std::min(size, kSendPiece);
    // Never blocks: an engine that keeps the connection open without reading (a paused
    // player) must not keep a stop request waiting.
    ssize_t sent = send(fd, data, piece, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait = {fd, POLLOUT, 0};
      poll(&wait, 1, 50);
      continue;
    }
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) continue;
      return false;
    }
    totalSent_ += static_cast<std::uint64_t>(sent);
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

void StreamPreprocessor::CloseSockets() {
  int fd = engineFd_.exchange(-1);
  if (fd >= 0) close(fd);
  fd = listenFd_.exchange(-1);
  if (fd >= 0) close(fd);
}

// ---- Start ---------------------------------------------------------------------------------

int StartPreprocessor(const std::shared_ptr<StreamPreprocessor>& instance,
                      const std::string& address, int firstPort, TVLCPlugin* engine,
                      PreprocessorLog log, PreprocessorLogHide hideLog,
                      PreprocessorHandOver handOver) {
  if (!instance) return 0;
  {
    std::lock_guard lock(instance->finishMutex_);
    if (instance->started_) return 0;
  }
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  instance->tag_ = Md5Hex(address + stamp).substr(0, 4);
  instance->address_ =
      AsciiLowerCase(address).starts_with(kHlsPrefix) ? address.substr(kHlsPrefix.size()) : address;
  instance->engine_ = engine;
  instance->log_ = std::move(log);
  instance->hideLog_ = std::move(hideLog);
  instance->handOver_ = std::move(handOver);
  if (!instance->BindListener(firstPort)) return 0;

  if (IsRtmpAddress(instance->address_)) {
    // The RTMP library is optional: without it RTMP addresses are played unchanged.
    instance->rtmpLibrary_ = dlopen("librtmp.so.1", RTLD_NOW | RTLD_LOCAL);
    RtmpApi probe;
    if (!instance->rtmpLibrary_ || !ResolveRtmp(instance->rtmpLibrary_, probe)) {
      instance->CloseSockets();
      return 0;
    }
    {
      std::lock_guard lock(instance->finishMutex_);
      instance->started_ = true;
    }
    // Detached: the relay holds the instance and frees it when the stream ends.
    std::thread(&StreamPreprocessor::RtmpThread, instance.get(), instance).detach();
    return instance->port_;
  }
  {
    std::lock_guard lock(instance->finishMutex_);
    instance->started_ = true;
  }
  instance->fetcher_ = std::thread(&StreamPreprocessor::FetcherThread, instance.get());
  instance->sender_ = std::thread(&StreamPreprocessor::SenderThread, instance.get());
  // Detached: the cleaner joins the fetcher and the sender, then drops its reference, which
  // frees the instance unless the caller still holds one.
  std::thread(&StreamPreprocessor::CleanerThread, instance.get(), instance).detach();
  return instance->port_;
}

void StreamPreprocessor::CleanerThread(std::shared_ptr<StreamPreprocessor> self) {
  fetcher_.join();
  sender_.join();
  queue_.Clear();
  CloseSockets();
  Log("EndProc\\");
  MarkFinished();
  self.reset();
}

// ---- Sender --------------------------------------------------------------------------------

void StreamPreprocessor::SenderThread() {
  SleepUnlessStopped(50ms);
  if (AcceptEngine()) {
    Log("Sock");
    int idleLimit = limits_.idleStepsBeforeData;
    int idle = 0;
    while (!stopped_) {
      std::optional<std::string> chunk = queue_.TryPop();
      if (!chunk) {
        if (fetcherDone_ && queue_.Empty()) break;
        chunk = queue_.WaitPop(50ms);
        if (!chunk) {
          if (++idle > idleLimit) break;
          continue;
        }
      }
      ++sentCount_;
      idle = 0;
      if (!chunk->empty()) {
        if (!SendAll(chunk->data(), chunk->size())) break;  // the engine closed the connection
        idleLimit = limits_.idleStepsAfterData;
      }
    }
  }
  CloseSockets();
  Log("Sock\\");
  SetStopped();
}

// ---- Playlist fetcher ------------------------------------------------------------------------

void StreamPreprocessor::FetcherThread() {
  std::string url = address_;
  bool isVod = false, isMaster = false, needHead = true;
  std::int64_t lastSeqEnd = -1;
  int wait = 0, quietCycles = 0, redirects = 0;
  std::size_t seenLimit = 60;
  std::deque<std::string> seen;
  std::string keptBody;

  // Holds the fetch while more than kMaxPending chunks wait for the sender. Runs between
  // segments and, through the client's pump callback, inside a long segment download too, so
  // that one huge segment cannot fill the memory.
  auto throttle = [this] {
    while (queue_.Size() > kMaxPending && !stopped_) {
      Log("STOR wait");
      // One wait step, cut short as soon as the sender has taken enough.
      auto until = Clock::now() + limits_.throttleStep;
      while (queue_.Size() > kMaxPending && Clock::now() < until &&
             SleepUnlessStopped(std::min<std::chrono::milliseconds>(limits_.throttleStep, 5ms))) {
      }
      if (sentCount_ > static_cast<int>(kPurgeThreshold)) PurgeSentChunks();
    }
  };
  // A segment goes to the queue block by block; its memory is bounded by the throttle, which
  // holds the download while kMaxPending chunks wait, so it needs no byte cap.
  HttpRequestParams segmentRequest;
  segmentRequest.sink = HttpBodySink::Chunks(&queue_, kChunkSize);
  segmentRequest.maxBytes = kNoByteCap;
  segmentRequest.cancel = &stopped_;
  segmentRequest.pump = throttle;
  // A playlist (and the answer to its head request) is held whole in memory: capped, so that
  // an endless or hugely compressed answer is a failed fetch instead of filling the memory.
  auto playlistRequest = [this](const std::string& address, bool withHeaders,
                                HttpResponseInfo* info) {
    HttpRequestParams request;
    request.url = address;
    request.withHeaders = withHeaders;
    request.maxBytes = kPlaylistByteCap;
    request.cancel = &stopped_;
    request.info = info;
    return request;
  };

  while (!stopped_ && !isVod) {
    // A head request first: follow a redirect ourselves, so that segment addresses resolve against
    // the final playlist address.
    bool tooLarge = false;
    if (needHead) {
      needHead = false;
      Log("M3U8 Head [" + UrlHostPort(url) + "]");
      HttpResponseInfo info;
      std::string response = HttpRequest(playlistRequest(url, true, &info));
      std::size_t blank = response.find("\r\n\r\n");
      std::string head = response.substr(0, blank);
      keptBody = blank == std::string::npos ? std::string() : response.substr(blank + 4);
      std::string target = RedirectTarget(head, url);
      if (target.empty() && info.end == HttpEnd::kByteCap) {
        Log("M3U8 too large");
        tooLarge = true;  // fetching it again with a GET would end the same way
      } else if (!target.empty()) {
        keptBody.clear();
        if (target != url) {
          if (++redirects > kRedirectLimit) {
            Log("M3U8 too many redirects");
            break;
          }
          url = target;
          needHead = true;
          continue;
        }
        Log("M3U8 self-redirect!");
      }
    }
    // The playlist text: the body that came with the head request, or a fetch of its own.
    auto cycleStart = Clock::now();
    std::string text;
    if (!keptBody.empty()) {
      text.swap(keptBody);
    } else if (!tooLarge) {
      Log("M3U8 Get [" + UrlHostPort(url) + "]");
      HttpResponseInfo info;
      text = HttpRequest(playlistRequest(url, false, &info));
      if (info.end == HttpEnd::kByteCap) Log("M3U8 too large");
    }
    if (stopped_) break;
    // Read it: the kind of playlist, its refresh time and its segment addresses.
    PlaylistScan scan = ScanPlaylist(text, url);
    isVod = isVod || scan.isVod;
    isMaster = isMaster || scan.isMaster;
    if (scan.wait >= 0) wait = scan.wait;
    std::vector<std::string> segments = std::move(scan.segments);
    int dupCount = 0;
    // A finished (VOD) playlist goes back to the engine: a current engine plays it better by
    // itself than through the feed.
    if (engine_ && EngineGeneration() >= kEngineGeneration12 && isVod) {
      Log("fallback");
      segments.clear();
      wait = 0;
      while (!engineConnected_ && !stopped_) std::this_thread::sleep_for(20ms);
      if (!stopped_) {
        handedOver_ = true;
        if (hideLog_) hideLog_();
        if (handOver_) {
          handOver_(address_);
        } else {
          engine_->Play(address_, kPlayPositionDefault);
        }
      }
      break;
    }
    // A master playlist: go on with the variant of the highest bandwidth.
    if (isMaster && !segments.empty()) {
      // Variant and page links count with the redirects: playlists that name each other would
      // otherwise be fetched in a tight loop.
      if (++redirects > kRedirectLimit) {
        Log("M3U8 too many redirects");
        break;
      }
      url = scan.chosenVariant.empty() ? segments.front() : scan.chosenVariant;
      isMaster = false;
      needHead = true;
      continue;
    }
    redirects = 0;  // a media playlist: the chain of hops ended
    // A live playlist repeats segments it listed before: the media sequence tells the new ones.
    if (!isVod) segments = FilterNewSegments(std::move(segments), scan.mediaSeq, lastSeqEnd);
    // Fetch the new segments into the queue, skipping any whose address was fetched already.
    for (std::size_t i = 0; i < segments.size() && !stopped_; ++i) {
      const std::string& address = segments[i];
      Log("[" + std::to_string(i + 1) + "/" + std::to_string(segments.size()) + "/" +
          std::to_string(scan.segCount) + "]");
      if (!isVod) {
        std::string hash = Md5Hex(address);
        if (std::find(seen.begin(), seen.end(), hash) != seen.end()) {
          ++dupCount;
          Log("TS URL Duplicate!");
          continue;
        }
        seen.push_back(hash);
      }
      Log("TS Get [" + UrlHostPort(address) + "]");
      segmentRequest.url = address;
      HttpRequest(segmentRequest);
      throttle();
    }
    // Report the blocks the sender sent in this cycle; the wait stays within 2 to 15 seconds.
    PurgeSentChunks();
    wait = ClampWait(wait);
    // Progress, or a quiet cycle that waits out the playlist's refresh time.
    if (!segments.empty() && dupCount < static_cast<int>(segments.size())) {
      quietCycles = 0;
    } else {
      ++quietCycles;
      Log("[0(" + std::to_string(quietCycles) + ")/0/" + std::to_string(scan.segCount) + "]");
      if (scan.segCount > 0) {
        while (!stopped_) {
          auto age = std::chrono::duration<double>(Clock::now() - cycleStart).count();
          int elapsed = static_cast<int>(std::nearbyint(age));
          if (elapsed >= wait) break;
          Log("M3U8 wait " + std::to_string(wait - elapsed) + "(" + std::to_string(wait) + ")s");
          SleepUnlessStopped(limits_.quietStep);
        }
      }
    }
    // Too many quiet cycles in a row mean the stream has ended.
    if (quietCycles > QuietCycleLimit(wait) || (seen.empty() && quietCycles > 4)) break;
    // Keep the duplicate filter short: ten playlists' worth of addresses, then half of them.
    seenLimit = std::max<std::size_t>(seenLimit, static_cast<std::size_t>(scan.segCount) * 10);
    if (seen.size() > seenLimit) seen.erase(seen.begin(), seen.end() - seenLimit / 2);
  }
  Log("GetProc\\");
  fetcherDone_ = true;
}

// ---- RTMP relay ------------------------------------------------------------------------------

void StreamPreprocessor::RtmpThread(std::shared_ptr<StreamPreprocessor> self) {
  RtmpApi rtmp;
  ResolveRtmp(rtmpLibrary_, rtmp);
  void* r = rtmp.Alloc();
  rtmp.Init(r);
  // The library keeps pointers into the address text: it must live as long as r.
  std::vector<char> url(address_.begin(), address_.end());
  url.push_back('\0');
  if (rtmp.SetupURL(r, url.data())) {
    rtmp.SetBufferMS(r, 3600000);
    if (AcceptEngine()) {
      Log("Sock");
      if (rtmp.Connect(r, nullptr) && rtmp.ConnectStream(r, 0)) {
        Log("Conn");
        char buffer[kRtmpReadSize];
        auto lastStats = Clock::now();
        bool sendFailed = false;
        while (!stopped_ && !sendFailed && rtmp.IsConnected(r) == 1) {
          int n = rtmp.Read(r, buffer, static_cast<int>(sizeof buffer));
          if (n >= 1) sendFailed = !SendAll(buffer, static_cast<std::size_t>(n));
          if (n == 0 && !rtmp.IsConnected(r)) break;
          if (n < 0) break;
          if (Clock::now() - lastStats >= 2s) {
            lastStats = Clock::now();
            Log("");
          }
        }
      }
    }
  }
  CloseSockets();
  Log("Sock\\");
  rtmp.Close(r);
  rtmp.Free(r);
  Log("End\\");
  SetStopped();
  fetcherDone_ = true;
  MarkFinished();
  self.reset();
}

}  // namespace kvelo
