#pragma once
// What the player's main window does with the messages other processes send to its
// endpoint (a second start, "/close", the watchdog, the agent).
//
// The endpoint's workers never wait on the user-interface thread without a time-out: a
// command, a key or a restore request is posted and answered at once; a ping and a close
// request wait at most uiTimeoutMs for the user-interface thread to take them and are
// answered "busy" (IpcReplyStatus::kBusy) when it does not. A busy ping is what the watchdog
// counts as a failed check (the window is hung), while other clients keep being served. A
// close request answered busy is dropped: it will not run later, when the client has already
// been told that the close was not confirmed.
#include <functional>

#include "platform/ipc_endpoint.h"

namespace kvelo {

class UserInterface;

// The main window's actions; each runs on the user-interface thread. Empty ones do nothing.
struct MainWindowActions {
  std::function<void(int command)> menuCommand;
  std::function<void()> close;  // may end the process (the shutdown sequence)
  std::function<void(int key, int modifiers)> keyDown;
  std::function<void(int code)> applicationCommand;
  std::function<void()> restore;
};

// How long a ping or a close request waits for the user-interface thread: below the
// watchdog's ping time-out, so that the watchdog gets an explicit "busy".
inline constexpr int kUiAnswerTimeoutMs = 750;

// Runs work on the user-interface thread (through ui.Post) and waits at most timeoutMs for it
// to start. True when it started in time (the work has started and may still run); false when
// it did not, and then it never runs. Call it from a worker thread, never from the
// user-interface thread itself (it would wait for itself). Thread-safe.
bool RunOnUiThreadWithin(UserInterface& ui, std::function<void()> work, int timeoutMs);

// The handler of the main window's endpoint. Numbers that do not fit a command or key number
// (outside 0 ... INT_MAX) are answered with result 0 and not acted on; message kinds the main
// window does not serve get no answer. ui must outlive the handler. Thread-safe (the
// endpoint's workers call it side by side).
EndpointServer::Handler MainEndpointHandler(UserInterface& ui, MainWindowActions actions,
                                            int uiTimeoutMs = kUiAnswerTimeoutMs);

}  // namespace kvelo
