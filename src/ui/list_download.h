#pragma once
// The player's channel-list loads with the text obtained off the user-interface thread. The
// loader's first and last phases (PlaylistLoader::BeginLoad, FinishLoad) run on the
// user-interface thread, which owns the list; the module call and the download
// (ObtainText) run on a worker thread of this object, so that the windows, the endpoints and
// a close request are served while a slow server sends the list. The download's progress
// reaches the user-interface thread as queued calls.
//
// User-interface thread only (the worker thread is private). One load at a time; the worker
// is joined by Stop and by the destructor, and queued calls of a destroyed object are
// dropped by Qt.
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "channels/playlist_loader.h"

class QEventLoop;

namespace kvelo {

class ListDownload : public QObject {
  Q_OBJECT

 public:
  using ProgressHandler = std::function<void(const ListFetchProgress& progress)>;

  // The loader must outlive this object.
  explicit ListDownload(PlaylistLoader& loader, QObject* parent = nullptr);
  ~ListDownload() override;

  // Called on the user-interface thread, at most about ten times a second, while a download
  // runs.
  void SetProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }

  // Starts a load (what LoadPlaylist does, in its phases). done runs on the user-interface
  // thread when the load has finished, at once when the loader refused it or had nothing to
  // wait for. False, and nothing started, while another load runs.
  bool Start(bool refresh, std::function<void()> done);
  // Start, then processes this thread's events until the load has finished (the start-up
  // waits for its list this way, as it waits for the engine).
  void RunAndWait(bool refresh);
  bool Busy() const { return busy_; }
  // Stops a running download and waits for its thread. The load is given up unfinished: the
  // list stays as it was and done is not called (the shutdown uses this).
  void Stop();

 private:
  // Runs the job's remaining phases, starting the worker when its text must be obtained.
  void Continue(std::optional<PlaylistLoadJob> job);
  void TextObtained(std::uint64_t generation);
  void Finished();

  PlaylistLoader& loader_;
  ProgressHandler progress_;
  std::function<void()> done_;
  QEventLoop* waiting_ = nullptr;  // the loop of RunAndWait while it runs
  bool busy_ = false;
  // Each worker run has a number; a queued report of an earlier (stopped) run is ignored.
  std::uint64_t generation_ = 0;
  // Handed to the worker while it runs, and back when it has been joined.
  std::optional<PlaylistLoadJob> job_;
  std::atomic<bool> cancel_{false};
  std::thread worker_;
};

}  // namespace kvelo
