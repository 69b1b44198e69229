#pragma once
// The user interface of a command-line run: message boxes and on-screen messages go to a
// callback; the list view, menus and selector have nothing to show. Posted work runs at once
// on the posting thread (the core only posts small state updates). Thread-safe as far as the
// callback is.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/user_interface.h"

namespace kvelo::tool {

class ConsoleUserInterface final : public UserInterface {
 public:
  explicit ConsoleUserInterface(std::function<void(std::string_view)> onMessage)
      : onMessage_(std::move(onMessage)) {}

  MessageAnswer ShowMessage(std::string_view text, MessageIcon, MessageButtons) override {
    onMessage_(text);
    return MessageAnswer::kOk;
  }
  void ShowOsd(int what, std::string_view text, int) override {
    if (what == kOsdMessage) onMessage_(text);
  }
  void ClearChannelRows() override {}
  void AddChannelRow(int) override {}
  void RebuildChannelRows() override {}
  void SetFavouritesView(bool) override {}
  void ResetChannelMenu() override {}
  void SetChannelMenuEntry(int, std::string_view) override {}
  void SetChannelMenuBreak(int, MenuBreak) override {}
  MenuMetrics ChannelMenuMetrics() override { return {}; }
  void ClearChannelSelector() override {}
  void AddChannelSelectorEntry(std::string_view) override {}
  void SetReloadCommandEnabled(bool) override {}
  void SwitchToChannel(int, bool) override {}
  void Post(std::function<void()> work) override {
    if (work) work();
  }
  void PostAndWait(std::function<void()> work) override {
    if (work) work();
  }

 private:
  std::function<void(std::string_view)> onMessage_;
};

}  // namespace kvelo::tool
