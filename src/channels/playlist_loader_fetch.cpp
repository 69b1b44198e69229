#include "channels/playlist_loader_fetch.h"

#include <chrono>
#include <optional>
#include <utility>

#include "util/chunk_queue.h"
#include "util/http_client.h"

namespace kvelo {
namespace {

using Clock = std::chrono::steady_clock;

// Block size of the first request's chunk sink. A chunk sink takes only a status of 0, 200 or
// 206 and ends the transfer at once on any other, so an error page or a sign-in answer is never
// read, however long its body.
constexpr std::size_t kFetchBlockBytes = 64 * 1024;
// A body cut short of an announced length above this is fetched again, three attempts in all
// (the HTTP client's own rule for the other sinks; with a chunk sink the caller retries).
constexpr std::int64_t kRetryMinimumLength = 512;
constexpr int kMaxAttempts = 3;

ListFetchResult Refused(ListFetchFailure failure, std::string reason, long status) {
  ListFetchResult result;
  result.failure = failure;
  result.reason = std::move(reason);
  result.status = status;
  return result;
}

ListFetchResult TimedOut(const ListFetchRequest& request, long status) {
  return Refused(ListFetchFailure::kTimedOut,
                 "no complete answer within " + std::to_string(request.deadlineSeconds) + " s",
                 status);
}

// The limits every request of one download shares: the caller's stop flag, the byte cap, the
// idle time-out and what is left of the total deadline.
class ListRequestLimits {
 public:
  explicit ListRequestLimits(const ListFetchRequest& request) : request_(request) {
    if (request.deadlineSeconds > 0)
      deadlineAt_ = Clock::now() + std::chrono::seconds(request.deadlineSeconds);
  }

  // The typed request for the list address with the limits applied; nothing when the
  // deadline has passed already.
  std::optional<HttpRequestParams> Request(HttpBodySink sink, HttpResponseInfo* info) const {
    HttpRequestParams params;
    params.url = request_.url;
    params.headers = request_.headers;
    params.sink = std::move(sink);
    params.maxBytes = request_.maxBytes > 0 ? static_cast<std::int64_t>(request_.maxBytes)
                                            : kNoByteCap;  // the caller chose no cap
    params.idleTimeoutSeconds = request_.receiveTimeoutSeconds;
    if (deadlineAt_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadlineAt_ - Clock::now());
      if (left <= std::chrono::milliseconds::zero()) return std::nullopt;
      params.deadline = left;
    }
    params.cancel = request_.cancel;
    params.info = info;
    return params;
  }

 private:
  const ListFetchRequest& request_;
  std::optional<Clock::time_point> deadlineAt_;
};

// The refusal a request stopped by one of its limits stands for, if it was.
std::optional<ListFetchResult> LimitRefusal(const ListFetchRequest& request,
                                            const HttpResponseInfo& info) {
  switch (info.end) {
    case HttpEnd::kCancelled:
      return Refused(ListFetchFailure::kCancelled, "the download was cancelled", info.status);
    case HttpEnd::kDeadline:
      return TimedOut(request, info.status);
    case HttpEnd::kByteCap:
      return Refused(ListFetchFailure::kTooLarge,
                     "the list passed " + std::to_string(request.maxBytes) + " bytes", info.status);
    default:
      return std::nullopt;
  }
}

bool IsShort(const HttpResponseInfo& info) {
  return info.contentLength > 0 && info.received < info.contentLength;
}

std::string ShortReason(const HttpResponseInfo& info) {
  return "the answer ended after " + std::to_string(info.received) + " of " +
         std::to_string(info.contentLength) + " bytes";
}

bool StatusAccepted(long status, bool chunkSink) {
  // A chunk sink queues nothing of any other status; FTP has none.
  if (chunkSink) return status == 0 || status == 200 || status == 206;
  return status == 0 || (status >= 200 && status <= 299);
}

// The verdict on a finished request that no limit stopped: an error status, a body short of
// its announced length or any other incomplete answer is no list.
std::optional<ListFetchResult> AnswerRefusal(const HttpResponseInfo& info, bool chunkSink) {
  if (!StatusAccepted(info.status, chunkSink))
    return Refused(ListFetchFailure::kFailed, "HTTP status " + std::to_string(info.status),
                   info.status);
  if (IsShort(info)) return Refused(ListFetchFailure::kIncomplete, ShortReason(info), info.status);
  if (!info.complete)
    return Refused(ListFetchFailure::kFailed, "transfer failed: " + info.error, info.status);
  return std::nullopt;
}

// The share of the announced length that the client's progress callback last showed.
ProgressCallback TrackPercent(int& percent) {
  return [&percent](ProgressPhase phase, int position) {
    if (phase == ProgressPhase::kMove) percent = position;
  };
}

// Once more into memory, with the client's interactive errors on, so that the user interface
// can ask for the credentials and the request is sent again with them. The same limits hold
// (the client retries a short body itself).
ListFetchResult FetchWithCredentials(const ListFetchRequest& request,
                                     const ListRequestLimits& limits) {
  HttpResponseInfo info;
  std::optional<HttpRequestParams> params = limits.Request(HttpBodySink::Memory(), &info);
  if (!params) return TimedOut(request, 0);
  int percent = -1;
  params->progress = TrackPercent(percent);
  params->pump = [&] {
    if (request.progress) request.progress({0, percent});
  };
  HttpClientSettings::SetInteractiveErrors(true);
  std::string text = HttpRequest(*params);
  HttpClientSettings::SetInteractiveErrors(false);
  if (auto refusal = LimitRefusal(request, info)) return *refusal;
  if (auto refusal = AnswerRefusal(info, false)) return *refusal;
  ListFetchResult result;
  result.text = std::move(text);
  result.status = info.status;
  return result;
}

}  // namespace

ListFetchResult FetchListText(const ListFetchRequest& request) {
  const ListRequestLimits limits(request);
  long lastStatus = 0;
  for (int attempt = 1;; ++attempt) {
    ChunkQueue queue;
    HttpResponseInfo info;
    std::optional<HttpRequestParams> params =
        limits.Request(HttpBodySink::Chunks(&queue, kFetchBlockBytes), &info);
    if (!params) return TimedOut(request, lastStatus);
    int percent = -1;
    params->progress = TrackPercent(percent);
    params->pump = [&] {
      if (request.progress) request.progress({static_cast<std::int64_t>(queue.Bytes()), percent});
    };
    HttpRequest(*params);
    lastStatus = info.status;
    if (auto refusal = LimitRefusal(request, info)) return *refusal;
    // A chunk sink queues nothing of a response that needs the user.
    if (info.status == 401 || info.status == 407) return FetchWithCredentials(request, limits);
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
