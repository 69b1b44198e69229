#include "playback/preprocessor_route.h"

#include <memory>
#include <mutex>
#include <random>

#include "net/stream_preprocessor.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

PreprocessorStart StartStreamPreprocessor(const std::string& mrl, TVLCPlugin* engine, int firstPort,
                                          std::function<void(const std::string&)> log,
                                          std::function<void()> hideLog,
                                          std::function<void(const std::string&)> handOver) {
  std::shared_ptr<StreamPreprocessor> instance = StreamPreprocessor::Create();
  PreprocessorStart started;
  started.port = StartPreprocessor(instance, mrl, firstPort, engine, std::move(log),
                                   std::move(hideLog), std::move(handOver));
  if (started.port > 0) {
    // A weak reference: the instance frees itself when its threads end.
    std::weak_ptr<StreamPreprocessor> weak = instance;
    started.stop = [weak] {
      if (auto alive = weak.lock()) alive->RequestStop();
    };
    // An instance that is gone has finished (its threads held it until they ended).
    started.waitFinished = [weak](std::chrono::milliseconds timeout) {
      auto alive = weak.lock();
      return !alive || alive->WaitFinished(timeout);
    };
    // Holds the instance (not its threads, which end by themselves) for as long as the
    // caller keeps this function, so that the answer outlives the stream.
    started.fedNothing = [instance] { return instance->FedNothing(); };
  }
  return started;
}

bool RoutesThroughPreprocessor(const std::string& mrl, bool hlsget) {
  return PreprocessorQualifies(mrl) && (StartsWith(mrl, "hls:") || hlsget);
}

int PreprocessorFirstPort() {
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  return 40000 + static_cast<int>(RoundHalfEven(unit(random) * 1000));
}

std::string RouteThroughPreprocessor(const std::string& mrl, TVLCPlugin* engine,
                                     const RouteContext& context, std::function<void()>* stop,
                                     PreprocessorStart* startedOut) {
  if (!RoutesThroughPreprocessor(mrl, context.hlsget)) return mrl;
  std::function<void(const std::string&)> log;
  std::function<void()> hideLog;
  if (context.showLog && context.showLine) {
    context.showLine(" ... ");
    // The display shows the newest line on top of the previous ones.
    struct Shown {
      std::mutex lock;
      std::string text;  // guarded by lock
    };
    auto shown = std::make_shared<Shown>();
    auto showLine = context.showLine;
    log = [shown, showLine](const std::string& line) {
      std::string text;
      {
        std::lock_guard guard(shown->lock);
        shown->text = PrependLogLine(shown->text, line);
        text = shown->text;
      }
      showLine(text);
    };
    hideLog = [showLine] { showLine(""); };
  }
  const PreprocessorStarter& start =
      context.start ? context.start : PreprocessorStarter(&StartStreamPreprocessor);
  PreprocessorStart started =
      start(mrl, engine, PreprocessorFirstPort(), log, hideLog, context.handOver);
  if (startedOut) *startedOut = started;
  if (started.port > 0) {
    if (stop) *stop = started.stop;
    return "tcp://127.0.0.1:" + std::to_string(started.port);
  }
  if (context.showLine) context.showLine("");
  return mrl;
}

}  // namespace kvelo
