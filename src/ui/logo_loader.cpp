#include "ui/logo_loader.h"

#include "ui/logo_picture.h"
#include "util/chunk_queue.h"
#include "util/http_client.h"

namespace kvelo {
namespace {

using Clock = std::chrono::steady_clock;

// Body blocks of a logo fetch; the byte limit is checked after each one.
constexpr std::size_t kFetchBlockBytes = 64 * 1024;
// The views are told about new pictures at most this often while the worker runs.
constexpr auto kArrivalInterval = std::chrono::milliseconds(250);

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

LogoLoader::LogoLoader(std::string cacheFolder, QObject* parent)
    : QObject(parent), disk_(std::move(cacheFolder)) {}

LogoLoader::~LogoLoader() { Stop(); }

void LogoLoader::Start(std::vector<std::string> addresses, int side) {
  Stop();
  {
    // Pictures of addresses the new list no longer names are dropped, so the map never
    // holds more than one list's logos.
    QHash<QString, QImage> kept;
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::string& address : addresses) {
      const QString key = QString::fromStdString(address);
      if (auto found = pictures_.constFind(key); found != pictures_.constEnd())
        kept.insert(key, *found);
    }
    pictures_.swap(kept);
  }
  stop_ = false;
  busy_ = true;
  worker_ = std::thread([this, addresses = std::move(addresses), side]() mutable {
    Run(std::move(addresses), side);
  });
}

void LogoLoader::Stop() {
  stop_ = true;
  fetchCancel_ = true;
  if (worker_.joinable()) worker_.join();
  busy_ = false;
}

QImage LogoLoader::Find(const QString& address) const {
  std::lock_guard<std::mutex> guard(lock_);
  return pictures_.value(address);
}

void LogoLoader::Run(std::vector<std::string> addresses, int side) {
  Clock::time_point lastArrival = Clock::now();
  bool pending = false;
  for (const std::string& address : addresses) {
    if (stop_) break;
    pending = LoadOne(address, side) || pending;
    if (pending && Clock::now() - lastArrival >= kArrivalInterval) {
      emit picturesArrived();
      lastArrival = Clock::now();
      pending = false;
    }
  }
  busy_ = false;
  if (pending) emit picturesArrived();
  emit finished();
}

bool LogoLoader::LoadOne(const std::string& address, int side) {
  const QString key = QString::fromStdString(address);
  if (QImage known = Find(key); !known.isNull() && known.width() == side) return false;
  std::optional<LogoDiskCache::Entry> stored = disk_.Read(address);
  if (stored && stored->fresh) {
    if (QImage image = DecodeLogo(Bytes(stored->bytes), side); !image.isNull()) {
      Store(address, std::move(image));
      return true;
    }
    disk_.Remove(address);  // not a picture (any more): fetch it again
    stored.reset();
  }
  auto failed = failed_.find(address);
  const bool waiting =
      failed != failed_.end() && Clock::now() - failed->second < limits_.retryAfter;
  if (!waiting) {
    const std::string bytes = Fetch(address);
    if (QImage image = DecodeLogo(Bytes(bytes), side); !image.isNull()) {
      disk_.Write(address, bytes);
      failed_.erase(address);
      Store(address, std::move(image));
      return true;
    }
    if (stop_) return false;
    failed_[address] = Clock::now();
  }
  // A picture fetched some time ago is better than none.
  if (stored) {
    if (QImage image = DecodeLogo(Bytes(stored->bytes), side); !image.isNull()) {
      Store(address, std::move(image));
      return true;
    }
  }
  return false;
}

void LogoLoader::Store(const std::string& address, QImage image) {
  std::lock_guard<std::mutex> guard(lock_);
  pictures_.insert(QString::fromStdString(address), std::move(image));
}

std::string LogoLoader::Fetch(const std::string& address) {
  // Stop sets fetchCancel_ after stop_; clearing it first and then looking at stop_ cannot
  // lose a stop that comes in between.
  fetchCancel_ = false;
  if (stop_) return {};
  // The chunk mode hands the body over block by block, so the byte limit and the deadline
  // are checked while it arrives; it also refuses error pages (any status but 200 and 206).
  ChunkQueue body;
  HttpResponseInfo info;
  const Clock::time_point deadline = Clock::now() + limits_.fetchDeadline;
  bool overLimit = false;
  HttpRequestOptions options;
  options.queue = &body;
  options.cancel = &fetchCancel_;
  options.info = &info;
  options.pump = [&] {
    if (body.Bytes() > limits_.maxDownloadBytes || Clock::now() > deadline) {
      overLimit = true;
      fetchCancel_ = true;
    }
  };
  HttpRequest(address, FifoMethod(kFetchBlockBytes), "", kProcessDefaultProxy,
              kProcessDefaultAccess, limits_.inactivitySeconds, "", options);
  // A body that ended early (the connection broke, a limit or Stop cut it) is no picture.
  if (overLimit || fetchCancel_ || !info.error.empty() || info.status != 200) return {};
  std::string bytes;
  while (std::optional<std::string> block = body.TryPop()) bytes += *block;
  return bytes;
}

}  // namespace kvelo
