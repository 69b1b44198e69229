#pragma once
// The HLS/RTMP stream preprocessor: fetches an HLS playlist and its segments (or relays an
// RTMP stream) itself and feeds the engine a plain byte stream over a TCP connection on
// 127.0.0.1; the engine plays "tcp://127.0.0.1:" + port.
//
// Threads: an HLS instance runs a playlist fetcher, a sender and a cleaner; an RTMP instance
// one relay. The cleaner (RTMP: the relay) owns the other threads, joins them and drops the
// last reference to the instance, so an instance lives until its stream ends even when the
// caller keeps no handle. The caller may keep the shared pointer to watch or stop it.
// Every public function is thread-safe.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "util/chunk_queue.h"

namespace kvelo {

class TVLCPlugin;

// True for addresses the preprocessor can take: "hls:" + anything, "rtmp*:*", and http(s)
// addresses that contain ".m3u8" or "=m3u8" (case-insensitive). Pure.
bool PreprocessorQualifies(std::string_view address);

// The playlist address embedded in a web page (JSON escapes "\/", "&amp;" and "\u0026"
// undone; "//host" gets "http:"), or empty. extension is ".m3u8" for playlists. Pure.
std::string FindPlaylistUrlInPage(std::string_view page, std::string_view extension);

// Receives each diagnostic line ("#" + tag + ": " + message + " " + pending MiB + "m " + sent
// MiB + "m"). Called on the instance's threads: it must be thread-safe and return quickly.
using PreprocessorLog = std::function<void(const std::string& line)>;
// Called once when the VOD fallback hands the address to the engine (the log display is then
// hidden). Same thread rules as PreprocessorLog.
using PreprocessorLogHide = std::function<void()>;
// Receives the address of a VOD playlist that the engine should play directly (the VOD
// fallback) in place of the instance calling the engine's Play itself, so that the owner
// decides whether the address still may play (a newer channel switch may have begun). Called
// at most once, on the fetcher thread, once the engine has connected; the instance ends
// after it returns.
using PreprocessorHandOver = std::function<void(const std::string& address)>;

// The text of a log display after a new line: line + CR + the previous text, cut to 1022
// characters (the newest line on top). Pure.
std::string PrependLogLine(std::string_view previous, std::string_view line);

// Time limits of an instance; the defaults are the program's.
struct PreprocessorLimits {
  // How long the sender waits for the engine's connection before the instance ends.
  std::chrono::milliseconds connectTimeout{25000};
  // Idle steps of 50 ms before the first data (500: 25 s) and once data has flowed (1000).
  int idleStepsBeforeData = 500;
  int idleStepsAfterData = 1000;
  // Pause between quiet-cycle checks and between throttle checks.
  std::chrono::milliseconds quietStep{800};
  std::chrono::milliseconds throttleStep{700};
};

class StreamPreprocessor : public std::enable_shared_from_this<StreamPreprocessor> {
 public:
  static constexpr std::size_t kChunkSize = 65536;
  static constexpr std::size_t kMaxPending = 1024;  // chunks (64 MiB) before the fetcher waits
  static constexpr int kPortCandidates = 101;
  // Hops (redirects, variant and page links) followed in a row before a media playlist.
  static constexpr int kRedirectLimit = 10;

  // Makes an idle instance; StartPreprocessor starts it.
  static std::shared_ptr<StreamPreprocessor> Create(PreprocessorLimits limits = {});
  ~StreamPreprocessor();
  StreamPreprocessor(const StreamPreprocessor&) = delete;
  StreamPreprocessor& operator=(const StreamPreprocessor&) = delete;

  // Asks every thread of the instance to end soon (a running segment download is cancelled).
  void RequestStop();
  // Waits until every thread of the instance has ended; false on time-out.
  bool WaitFinished(std::chrono::milliseconds timeout);
  bool Finished() const;

  std::uint64_t TotalSent() const { return totalSent_; }
  // True once the instance has ended without feeding the engine a byte and without handing
  // its address over for direct playback: the stream could not be fetched.
  bool FedNothing() const { return Finished() && started() && totalSent_ == 0 && !handedOver_; }
  std::size_t Pending() const { return queue_.Size(); }
  bool EngineConnected() const { return engineConnected_; }
  int Port() const { return port_; }
  const std::string& Tag() const { return tag_; }
  const std::string& Address() const { return address_; }

  // Writes one diagnostic line through the log callback (nothing without one).
  void Log(std::string_view message);
  // Forgets the count of chunks the sender took since the last purge, logging
  // "STOR purge (n)". (The queue holds only chunks not yet sent: nothing else to free.)
  void PurgeSentChunks();

  // Number of instances alive in the process (the shutdown waits for 0).
  static int LiveCount();

 private:
  friend int StartPreprocessor(const std::shared_ptr<StreamPreprocessor>&, const std::string&, int,
                               TVLCPlugin*, PreprocessorLog, PreprocessorLogHide,
                               PreprocessorHandOver);
  explicit StreamPreprocessor(PreprocessorLimits limits);

  bool BindListener(int firstPort);
  bool AcceptEngine();
  bool SendAll(const char* data, std::size_t size);
  void CloseSockets();
  void FetcherThread();
  void SenderThread();
  void CleanerThread(std::shared_ptr<StreamPreprocessor> self);
  void RtmpThread(std::shared_ptr<StreamPreprocessor> self);
  // Sleeps for time or until a stop; false when stopped.
  bool SleepUnlessStopped(std::chrono::milliseconds time);
  void SetStopped();
  void MarkFinished();

  const PreprocessorLimits limits_;
  // Set by StartPreprocessor before any thread starts; read-only afterwards.
  std::string address_;
  std::string tag_;
  TVLCPlugin* engine_ = nullptr;  // must outlive the instance (the player's engine does)
  PreprocessorLog log_;
  PreprocessorLogHide hideLog_;
  PreprocessorHandOver handOver_;
  int port_ = 0;
  void* rtmpLibrary_ = nullptr;

  ChunkQueue queue_;  // thread-safe by itself
  std::atomic<int> sentCount_{0};
  std::atomic<bool> fetcherDone_{false};
  std::atomic<bool> stopped_{false};  // the sender (or relay) ended, or a stop was requested
  std::atomic<bool> engineConnected_{false};
  std::atomic<bool> handedOver_{false};  // the VOD fallback gave the address to the engine
  std::atomic<std::uint64_t> totalSent_{0};
  std::mutex stopMutex_;  // pairs with stopWake_ for the stop flag
  std::condition_variable stopWake_;
  std::atomic<int> listenFd_{-1};
  std::atomic<int> engineFd_{-1};

  // Joined by the cleaner thread (HLS) or unused (RTMP).
  std::thread fetcher_;
  std::thread sender_;

  mutable std::mutex finishMutex_;
  std::condition_variable finishWake_;
  bool finished_ = false;  // guarded by finishMutex_
  bool started_ = false;   // guarded by finishMutex_

  bool started() const {
    std::lock_guard lock(finishMutex_);
    return started_;
  }
};

// Starts the instance for address (a leading "hls:" is removed): binds the first free port of
// firstPort … firstPort + 100 on 127.0.0.1 and starts the threads. engine, when given, is used
// for the VOD fallback (engine generation 12 or later plays a VOD playlist directly): the
// address goes to handOver when one is given, else straight to the engine's Play. Returns
// the bound port, or 0 when nothing could be started (no free port, socket failure, RTMP
// without the RTMP library); the caller then plays the address unchanged. An instance can be
// started once. log, hideLog, handOver and engine are used by the instance's threads until it
// has finished (WaitFinished): they must stay valid that long.
int StartPreprocessor(const std::shared_ptr<StreamPreprocessor>& instance,
                      const std::string& address, int firstPort, TVLCPlugin* engine = nullptr,
                      PreprocessorLog log = nullptr, PreprocessorLogHide hideLog = nullptr,
                      PreprocessorHandOver handOver = nullptr);

}  // namespace kvelo
