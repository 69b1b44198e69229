#pragma once
// A user interface that shows nothing: for runs without a display (command-line tools,
// benchmarks). Every method of UserInterface does nothing; message boxes answer their first
// button at once (kOk for kOk / kOkCancel, kYes for kYesNo / kYesNoCancel), as an interface
// without a display must.
//
// Post and PostAndWait run the work at once on the calling thread (an empty function is
// skipped): there is no user-interface thread to hand it to. That is right where the core
// posts small state updates, as it does; a caller that relies on posted work running later,
// or on one thread only, needs a real interface.
//
// Thread-safe: it holds no state. Derive from it to override only what a run shows (the
// console interface of the tool forwards the messages).
#include <functional>
#include <string_view>

#include "app/user_interface.h"

namespace kvelo {

class NullUserInterface : public UserInterface {
 public:
  MessageAnswer ShowMessage(std::string_view, MessageIcon, MessageButtons buttons) override {
    return buttons == MessageButtons::kYesNo || buttons == MessageButtons::kYesNoCancel
               ? MessageAnswer::kYes
               : MessageAnswer::kOk;
  }
  void ShowOsd(int, std::string_view, int) override {}
  void ChannelListChanged(const ChannelList&) override {}
  void ChannelRowsChanged(const ChannelList&, int, int) override {}
  void SetReloadCommandEnabled(bool) override {}
  void SwitchToChannel(int, bool) override {}
  // The playback displays keep UserInterface's own no-op defaults.
  void Post(std::function<void()> work) override {
    if (work) work();
  }
  void PostAndWait(std::function<void()> work) override {
    if (work) work();
  }
};

}  // namespace kvelo
