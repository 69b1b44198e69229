#include "app/main_endpoint.h"

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/user_interface.h"

namespace kvelo {
namespace {

// A number of the message that names a command, key or code: 0 ... INT_MAX, or no value.
std::optional<int> SmallNumber(std::int64_t value) {
  if (value < 0 || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

IpcReply Answer(std::int64_t result) {
  IpcReply reply;
  reply.result = result;
  return reply;
}

IpcReply Busy() {
  IpcReply reply;
  reply.status = IpcReplyStatus::kBusy;
  return reply;
}

}  // namespace

bool RunOnUiThreadWithin(UserInterface& ui, std::function<void()> work, int timeoutMs) {
  // Shared with the posted work, which may run long after this call gave up.
  struct Turn {
    std::mutex lock;
    std::condition_variable wake;
    bool started = false;    // guarded by lock
    bool abandoned = false;  // guarded by lock
  };
  auto turn = std::make_shared<Turn>();
  ui.Post([turn, work = std::move(work)] {
    {
      std::lock_guard lock(turn->lock);
      if (turn->abandoned) return;
      turn->started = true;
    }
    turn->wake.notify_all();
    if (work) work();
  });
  std::unique_lock lock(turn->lock);
  if (turn->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return turn->started; }))
    return true;
  // Decided under the lock: the work either started before this point or never will.
  turn->abandoned = true;
  return false;
}

EndpointServer::Handler MainEndpointHandler(UserInterface& ui, MainWindowActions actions,
                                            int uiTimeoutMs) {
  auto shared = std::make_shared<const MainWindowActions>(std::move(actions));
  return [&ui, shared, uiTimeoutMs](const IpcMessage& message) -> std::optional<IpcReply> {
    const MainWindowActions& act = *shared;
    auto post = [&ui](std::function<void()> work) {
      if (work) ui.Post(std::move(work));
    };
    switch (message.kind) {
      case IpcMessageKind::kPing:
        // Answered by the user-interface thread, so that a hung window answers "busy".
        return RunOnUiThreadWithin(ui, nullptr, uiTimeoutMs) ? Answer(1) : Busy();
      case IpcMessageKind::kClose: {
        if (!act.close) return Answer(1);
        return RunOnUiThreadWithin(ui, act.close, uiTimeoutMs) ? Answer(1) : Busy();
      }
      case IpcMessageKind::kCommand: {
        std::optional<int> command = SmallNumber(message.param);
        if (!command) return Answer(0);
        if (act.menuCommand) post([shared, c = *command] { shared->menuCommand(c); });
        return Answer(1);
      }
      case IpcMessageKind::kKeyDown: {
        std::optional<int> key = SmallNumber(message.param);
        std::optional<int> modifiers = SmallNumber(message.param2);
        if (!key || !modifiers) return Answer(0);
        if (act.keyDown) post([shared, k = *key, m = *modifiers] { shared->keyDown(k, m); });
        return Answer(1);
      }
      case IpcMessageKind::kAppCommand: {
        std::optional<int> code = SmallNumber(message.param);
        if (!code) return Answer(0);
        if (act.applicationCommand) post([shared, c = *code] { shared->applicationCommand(c); });
        return Answer(1);
      }
      case IpcMessageKind::kRestore:
        if (act.restore) post([shared] { shared->restore(); });
        return Answer(1);
      case IpcMessageKind::kKeyUp:
      case IpcMessageKind::kReadStatus:
        return Answer(1);
      case IpcMessageKind::kRecordingJob:
      case IpcMessageKind::kStatusText:
        break;
    }
    return std::nullopt;
  };
}

}  // namespace kvelo
