/*
 * Drives a load as a chain of jobs between two threads. Continue finishes jobs that need no text
 * on the spot and gives any other to a worker, whose last queued call leads to TextObtained; that
 * joins the worker, finishes the job and calls Continue again until the loader returns no further
 * job.
 */
#include "ui/list_download.h"

#include <QEventLoop>
#include <QMetaObject>
#include <chrono>

namespace kvelo {
namespace {

// Progress reports are handed over at most this often (and whenever the percentage moves).
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

}  // namespace

ListDownload::ListDownload(PlaylistLoader& loader, QObject* parent)
    : QObject(parent), loader_(loader) {}

ListDownload::~ListDownload() { Stop(); }

bool ListDownload::Start(bool refresh, std::function<void()> done) {
  if (busy_) return false;
  busy_ = true;
  done_ = std::move(done);
  Continue(loader_.BeginLoad(refresh));
  return true;
}

void ListDownload::RunAndWait(bool refresh) {
  QEventLoop loop;
  bool finished = false;
  if (!Start(refresh, [&finished] { finished = true; })) return;
  // A load that ended inside Start has already passed its chance to quit the loop, so exec would
  // not return.
  if (finished) return;
  waiting_ = &loop;
  loop.exec();
  waiting_ = nullptr;
}

void ListDownload::Continue(std::optional<PlaylistLoadJob> job) {
  // A job without text to obtain (a cached list at start-up) finishes right here.
  while (job && !job->needsText()) job = loader_.FinishLoad(std::move(*job));
  if (!job) {
    Finished();
    return;
  }
  job_ = std::move(job);
  cancel_.store(false);
  const std::uint64_t generation = ++generation_;
  worker_ = std::thread([this, generation] {
    // One interval in the past, so the first report is not held back.
    auto lastReport = std::chrono::steady_clock::now() - kProgressInterval;
    int lastPercent = -1;
    auto progress = [&](const ListFetchProgress& report) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastReport < kProgressInterval && report.percent == lastPercent) return;
      lastReport = now;
      lastPercent = report.percent;
      QMetaObject::invokeMethod(
          this,
          [this, report] {
            if (busy_ && progress_) progress_(report);
          },
          Qt::QueuedConnection);
    };
    loader_.ObtainText(*job_, &cancel_, progress);
    QMetaObject::invokeMethod(
        this, [this, generation] { TextObtained(generation); }, Qt::QueuedConnection);
  });
}

void ListDownload::TextObtained(std::uint64_t generation) {
  if (generation != generation_ || !job_) return;
  if (worker_.joinable()) worker_.join();  // it has posted its last call: the join is short
  PlaylistLoadJob job = std::move(*job_);
  job_.reset();
  Continue(loader_.FinishLoad(std::move(job)));
}

void ListDownload::Finished() {
  busy_ = false;
  // done_ is emptied and busy_ cleared before the call, so done may start another load.
  std::function<void()> done = std::move(done_);
  done_ = nullptr;
  if (done) done();
  if (waiting_) waiting_->quit();
}

void ListDownload::Stop() {
  cancel_.store(true);
  if (worker_.joinable()) worker_.join();
  // After the join, a TextObtained call may still be queued; the new number makes it return early.
  // job_ is reset only after the join because the worker reads it.
  ++generation_;
  job_.reset();
  done_ = nullptr;
  busy_ = false;
  if (waiting_) waiting_->quit();
}

}  // namespace kvelo
