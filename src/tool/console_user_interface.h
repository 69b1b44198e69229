#pragma once
// The user interface of a command-line run: message boxes and on-screen messages go to a
// callback; everything else shows nothing and posted work runs at once on the posting thread,
// as NullUserInterface does (the core only posts small state updates). Thread-safe as far as
// the callback is.
#include <functional>
#include <string_view>
#include <utility>

#include "app/null_user_interface.h"

namespace kvelo::tool {

class ConsoleUserInterface final : public NullUserInterface {
 public:
  explicit ConsoleUserInterface(std::function<void(std::string_view)> onMessage)
      : onMessage_(std::move(onMessage)) {}

  MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override {
    onMessage_(text);
    return NullUserInterface::ShowMessage(text, icon, buttons);
  }
  void ShowOsd(int what, std::string_view text, int) override {
    if (what == kOsdMessage) onMessage_(text);
  }

 private:
  std::function<void(std::string_view)> onMessage_;
};

}  // namespace kvelo::tool
