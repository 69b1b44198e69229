#pragma once
// The logo loader: one worker thread that fetches the logo pictures named by picture
// addresses (the channels' tvg-logo / logo fields, ChannelLogoAddresses), decodes them with
// the bounds of logo_picture.h, keeps the raw bytes in the profile's bounded disk cache and
// the decoded square images in memory, where the list painter finds them.
//
// Ownership and threads: the owner (the composition root) creates the loader on the
// user-interface thread, calls Start after every channel-list load, and destroys it at
// shutdown; the destructor stops and joins the worker. Start, Stop, SetLimits and the
// destructor are for the user-interface thread; Find and Busy are thread-safe. The worker
// touches only the disk cache, the failure list and (under lock_) the image map, and reports
// through the signals, which it emits on its own thread: connected to an object of the
// user-interface thread they arrive queued (Qt's automatic connection), never as a direct
// call into a window.
//
// Failures are values: an address that cannot be fetched, is not a picture or exceeds a
// limit simply has no image (the row falls back to the name look-up), and is not fetched
// again for kRetryAfter.
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ui/logo_disk_cache.h"

namespace kvelo {

class LogoLoader : public QObject {
  Q_OBJECT

 public:
  struct Limits {
    std::size_t maxDownloadBytes = 2 * 1024 * 1024;  // a larger body is abandoned
    int inactivitySeconds = 10;                      // no byte for this long ends a fetch
    std::chrono::seconds fetchDeadline{30};          // a trickling server is cut off here
    std::chrono::minutes retryAfter{30};             // a failed address waits this long
  };

  // cacheFolder: the disk cache folder ("<profile>/Logos cache"); empty keeps the pictures in
  // memory only.
  explicit LogoLoader(std::string cacheFolder, QObject* parent = nullptr);
  ~LogoLoader() override;
  LogoLoader(const LogoLoader&) = delete;
  LogoLoader& operator=(const LogoLoader&) = delete;

  // Only while no worker runs (before the first Start, or after Stop).
  void SetLimits(Limits limits) { limits_ = limits; }

  // Stops a worker that still runs (and waits for it), then starts one that goes through
  // the addresses in order and makes each picture side x side pixels (s(24) of the list).
  void Start(std::vector<std::string> addresses, int side);
  // Asks the worker to stop (a fetch in progress is abandoned) and waits for it.
  void Stop();
  // True from Start until the worker has gone through its addresses or stopped.
  // Thread-safe.
  bool Busy() const { return busy_.load(); }

  // The picture of an address; null while there is none (not fetched yet, or failed).
  // Thread-safe; cheap (the image is shared, not copied).
  QImage Find(const QString& address) const;

 signals:
  // New pictures are in (emitted at most every few hundred milliseconds while the worker
  // runs, and once more at its end): the views repaint.
  void picturesArrived();
  // The worker has gone through its addresses or stopped.
  void finished();

 private:
  void Run(std::vector<std::string> addresses, int side);
  // One address: memory, then a fresh disk entry, then the network, then a stale entry.
  // True when a new picture was stored.
  bool LoadOne(const std::string& address, int side);
  void Store(const std::string& address, QImage image);
  // The body of a picture address, or empty when the fetch failed, was stopped or exceeded
  // the limits.
  std::string Fetch(const std::string& address);

  LogoDiskCache disk_;  // worker only (workers never overlap)
  Limits limits_;
  std::thread worker_;  // joined by Stop
  std::atomic<bool> stop_{false};
  // The cancel flag of the fetch in progress: set by Stop and by the byte and time limits.
  std::atomic<bool> fetchCancel_{false};
  std::atomic<bool> busy_{false};
  // Addresses that failed and when; worker only.
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> failed_;

  mutable std::mutex lock_;
  // guarded by lock_
  QHash<QString, QImage> pictures_;
};

}  // namespace kvelo
