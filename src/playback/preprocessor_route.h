#pragma once
// Routing of HLS and RTMP addresses through the program's own stream preprocessor: the
// preprocessor fetches the stream and feeds the engine "tcp://127.0.0.1:" + port.
//
// RouteThroughPreprocessor runs on the play thread; the starter it calls starts the
// preprocessor's own threads. Failures are values: an address that is not routed, or whose
// preprocessor could not start, comes back unchanged.
#include <chrono>
#include <functional>
#include <string>

namespace kvelo {

class TVLCPlugin;

// A started preprocessor: its port (0 when it could not start) and a way to ask it to end
// early (empty when nothing started). The instance ends by itself when its stream ends.
// waitFinished waits (at most the given time) until the instance's threads have ended and
// will call none of its callbacks any more (true), or the time ran out (false); fedNothing
// tells whether it ended without feeding the engine anything (the stream could not be
// fetched; keeping this function keeps the instance's memory, not its threads). Either may
// be empty (a starter that cannot tell); all three are thread-safe and may be called after
// the stream ended.
struct PreprocessorStart {
  int port = 0;
  std::function<void()> stop;
  std::function<bool(std::chrono::milliseconds)> waitFinished;
  std::function<bool()> fedNothing;
};

// Starts a preprocessor for mrl on the first free port from firstPort on; log, when given,
// receives its diagnostic lines on its own threads, hideLog is called when it hands the
// address over for direct playback (the VOD fallback). handOver, when given, receives that
// address (on the preprocessor's thread) instead of the preprocessor playing it on engine.
using PreprocessorStarter = std::function<PreprocessorStart(
    const std::string& mrl, TVLCPlugin* engine, int firstPort,
    std::function<void(const std::string&)> log, std::function<void()> hideLog,
    std::function<void(const std::string&)> handOver)>;

// The real starter: a new StreamPreprocessor per call. Thread-safe.
PreprocessorStart StartStreamPreprocessor(const std::string& mrl, TVLCPlugin* engine, int firstPort,
                                          std::function<void(const std::string&)> log,
                                          std::function<void()> hideLog,
                                          std::function<void(const std::string&)> handOver);

struct RouteContext {
  bool hlsget = true;    // setting "hlsget": qualifying http(s) playlists are routed
  bool showLog = false;  // setting "hlsget-showlog": the log line on the video
  // Shows (non-empty) or hides (empty) the diagnostic line; may be called from any thread.
  std::function<void(const std::string& text)> showLine;
  PreprocessorStarter start;  // empty: StartStreamPreprocessor
  // Receives the address of the VOD fallback on the preprocessor's thread; empty: the
  // preprocessor plays it on the engine itself.
  std::function<void(const std::string& address)> handOver;
};

// True when the address is routed: it qualifies (PreprocessorQualifies) and starts with
// "hls:" as written, or "hlsget" is on. Pure.
bool RoutesThroughPreprocessor(const std::string& mrl, bool hlsget);

// The first port to try: 40000 + round(random x 1000).
int PreprocessorFirstPort();

// The address the engine plays (engine is the one that will play it, for the preprocessor's
// VOD hand-over; may be null): "tcp://127.0.0.1:" + port for a routed address whose
// preprocessor started, mrl unchanged otherwise. When stop is given it receives the started
// preprocessor's stop function (so a superseded start can be ended early); when started is
// given it receives the whole start record (port 0 when nothing started).
std::string RouteThroughPreprocessor(const std::string& mrl, TVLCPlugin* engine,
                                     const RouteContext& context,
                                     std::function<void()>* stop = nullptr,
                                     PreprocessorStart* started = nullptr);

}  // namespace kvelo
