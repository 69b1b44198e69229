#include "channels/playlist_loader_fetch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "util/chunk_queue.h"
#include "util/http_client.h"

namespace kvelo {
namespace {

using Clock = std::chrono::steady_clock;

// Block size of the chunk-mode download; the size limit is checked after every block that
// arrives, so the text held never passes the limit by more than one block.
constexpr std::size_t kFetchBlockBytes = 64 * 1024;
// A body cut short of an announced length above this is fetched again, three attempts in all
// (the HTTP client's own rule for the other modes).
constexpr std::int64_t kRetryMinimumLength = 512;
constexpr int kMaxAttempts = 3;
// The most body bytes the HTTP client hands over at a time (the transfer library's write
// size, also for decoded content). Outside chunk mode the text collected cannot be seen while
// it arrives, so the size limit there counts blocks: n blocks hold at most n times this.
constexpr std::size_t kMaxClientBlockBytes = 16384;
// How often the watcher looks at the caller's stop request and the clock.
constexpr auto kWatchInterval = std::chrono::milliseconds(50);

// The one stop flag a request watches, raised when the caller asks to stop, when the deadline
// passes or when the size limit is passed. A watcher thread (only when there is a caller's
// flag or a deadline) looks at the first two; it is joined by the destructor.
class FetchStopper {
 public:
  FetchStopper(const std::atomic<bool>* cancel, int deadlineSeconds)
      : cancel_(cancel),
        hasDeadline_(deadlineSeconds > 0),
        deadline_(Clock::now() + std::chrono::seconds(deadlineSeconds)) {
    if (cancel_ || hasDeadline_) watcher_ = std::thread([this] { Watch(); });
  }
  ~FetchStopper() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      done_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }
  FetchStopper(const FetchStopper&) = delete;
  FetchStopper& operator=(const FetchStopper&) = delete;

  const std::atomic<bool>* Flag() const { return &stop_; }
  void StopForSize() {
    tooLarge_.store(true);
    stop_.store(true);
  }
  bool TooLarge() const { return tooLarge_.load(); }
  bool TimedOut() const { return timedOut_.load(); }
  bool Cancelled() const { return cancelled_.load(); }
  bool Stopped() const { return stop_.load(); }

 private:
  void Watch() {
    std::unique_lock<std::mutex> guard(lock_);
    while (!done_) {
      wake_.wait_for(guard, kWatchInterval);
      if (cancel_ && cancel_->load()) {
        cancelled_.store(true);
        stop_.store(true);
      }
      if (hasDeadline_ && Clock::now() >= deadline_) {
        timedOut_.store(true);
        stop_.store(true);
      }
    }
  }

  const std::atomic<bool>* cancel_;
  const bool hasDeadline_;
  const Clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> tooLarge_{false};
  std::atomic<bool> timedOut_{false};
  std::atomic<bool> cancelled_{false};
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;  // guarded by lock_
  std::thread watcher_;
};

ListFetchResult Refused(ListFetchFailure failure, std::string reason, long status) {
  ListFetchResult result;
  result.failure = failure;
  result.reason = std::move(reason);
  result.status = status;
  return result;
}

// The refusal a stopped request stands for, if it was stopped.
std::optional<ListFetchResult> StopRefusal(const ListFetchRequest& request,
                                           const FetchStopper& stopper, long status) {
  if (stopper.Cancelled())
    return Refused(ListFetchFailure::kCancelled, "the download was cancelled", status);
  if (stopper.TimedOut())
    return Refused(ListFetchFailure::kTimedOut,
                   "no complete answer within " + std::to_string(request.deadlineSeconds) + " s",
                   status);
  if (stopper.TooLarge())
    return Refused(ListFetchFailure::kTooLarge,
                   "the list passed " + std::to_string(request.maxBytes) + " bytes", status);
  return std::nullopt;
}

bool IsShort(const HttpResponseInfo& info) {
  return info.contentLength > 0 && info.received < info.contentLength;
}

std::string ShortReason(const HttpResponseInfo& info) {
  return "the answer ended after " + std::to_string(info.received) + " of " +
         std::to_string(info.contentLength) + " bytes";
}

bool StatusAccepted(long status, bool chunkMode) {
  // Chunk mode queues nothing of any other status; FTP has none.
  if (chunkMode) return status == 0 || status == 200 || status == 206;
  return status == 0 || (status >= 200 && status <= 299);
}

// The verdict on a finished request that was not stopped.
std::optional<ListFetchResult> AnswerRefusal(const HttpResponseInfo& info, bool chunkMode) {
  if (!StatusAccepted(info.status, chunkMode))
    return Refused(ListFetchFailure::kFailed, "HTTP status " + std::to_string(info.status),
                   info.status);
  if (IsShort(info)) return Refused(ListFetchFailure::kIncomplete, ShortReason(info), info.status);
  if (!info.error.empty())
    return Refused(ListFetchFailure::kFailed, "transfer failed: " + info.error, info.status);
  return std::nullopt;
}

// Once more in the client's ordinary mode, with the interactive errors on, so that the user
// interface can ask for the credentials and the request is sent again with them.
ListFetchResult FetchWithCredentials(const ListFetchRequest& request, FetchStopper& stopper) {
  HttpResponseInfo info;
  HttpRequestOptions options;
  options.cancel = stopper.Flag();
  options.info = &info;
  int percent = -1;
  options.progressUpper = 100;
  options.progress = [&percent](ProgressPhase phase, int position) {
    if (phase == ProgressPhase::kMove) percent = position;
  };
  const std::size_t maxBlocks = request.maxBytes / kMaxClientBlockBytes;
  std::size_t blocks = 0;
  options.pump = [&] {
    if (request.maxBytes > 0 && ++blocks > maxBlocks) stopper.StopForSize();
    if (request.progress) request.progress({0, percent});
  };
  HttpClientSettings::SetInteractiveErrors(true);
  std::string text = HttpRequest(request.url, "", request.headers, kProcessDefaultProxy,
                                 kProcessDefaultAccess, request.receiveTimeoutSeconds, "", options);
  HttpClientSettings::SetInteractiveErrors(false);
  if (auto refusal = StopRefusal(request, stopper, info.status)) return *refusal;
  if (request.maxBytes > 0 && text.size() > request.maxBytes) {
    stopper.StopForSize();
    return *StopRefusal(request, stopper, info.status);
  }
  if (auto refusal = AnswerRefusal(info, false)) return *refusal;
  ListFetchResult result;
  result.text = std::move(text);
  result.status = info.status;
  return result;
}

}  // namespace

ListFetchResult FetchListText(const ListFetchRequest& request) {
  FetchStopper stopper(request.cancel, request.deadlineSeconds);
  for (int attempt = 1;; ++attempt) {
    // Chunk mode: the text arrives in blocks the size limit can watch, so that an answer that
    // never ends (a stream address given as the list address, a hostile server) is cut off
    // instead of filling the memory.
    ChunkQueue queue;
    HttpResponseInfo info;
    HttpRequestOptions options;
    options.queue = &queue;
    options.cancel = stopper.Flag();
    options.info = &info;
    int percent = -1;
    options.progressUpper = 100;
    options.progress = [&percent](ProgressPhase phase, int position) {
      if (phase == ProgressPhase::kMove) percent = position;
    };
    options.pump = [&] {
      const std::size_t bytes = queue.Bytes();
      if (request.maxBytes > 0 && bytes > request.maxBytes) stopper.StopForSize();
      if (request.progress) request.progress({static_cast<std::int64_t>(bytes), percent});
    };
    HttpRequest(request.url, FifoMethod(kFetchBlockBytes), request.headers, kProcessDefaultProxy,
                kProcessDefaultAccess, request.receiveTimeoutSeconds, "", options);
    if (request.maxBytes > 0 && queue.Bytes() > request.maxBytes) stopper.StopForSize();
    if (auto refusal = StopRefusal(request, stopper, info.status)) return *refusal;
    // Chunk mode queues nothing of a response that needs the user.
    if (info.status == 401 || info.status == 407) return FetchWithCredentials(request, stopper);
    if (StatusAccepted(info.status, true) && IsShort(info) &&
        info.contentLength > kRetryMinimumLength && attempt < kMaxAttempts)
      continue;
    if (auto refusal = AnswerRefusal(info, true)) return *refusal;

    ListFetchResult result;
    result.status = info.status;
    result.text.reserve(queue.Bytes());
    while (std::optional<std::string> block = queue.TryPop()) result.text += *block;
    if (request.progress) request.progress({static_cast<std::int64_t>(result.text.size()), 100});
    return result;
  }
}

}  // namespace kvelo
