#include "fake_user_interface.h"

#include <utility>

namespace kvelo::test {

void FakeUserInterface::Record(std::string call) { calls_.push_back(std::move(call)); }

MessageAnswer FakeUserInterface::ShowMessage(std::string_view text, MessageIcon icon,
                                             MessageButtons buttons) {
  std::lock_guard lock(mutex_);
  Record("ShowMessage " + std::string(text) + " " + std::to_string(static_cast<int>(icon)) + " " +
         std::to_string(static_cast<int>(buttons)));
  messages_.emplace_back(text);
  return answer_;
}

void FakeUserInterface::ShowOsd(int what, std::string_view text, int timerMode) {
  std::lock_guard lock(mutex_);
  Record("ShowOsd " + std::to_string(what) + " " + std::string(text) + " " +
         std::to_string(timerMode));
  if (what == kOsdMessage) osdMessages_.emplace_back(text);
}

void FakeUserInterface::ClearChannelRows() {
  std::lock_guard lock(mutex_);
  Record("ClearChannelRows");
  rows_.clear();
}

void FakeUserInterface::AddChannelRow(int index) {
  std::lock_guard lock(mutex_);
  Record("AddChannelRow " + std::to_string(index));
  rows_.push_back(index);
}

void FakeUserInterface::RebuildChannelRows() {
  std::lock_guard lock(mutex_);
  Record("RebuildChannelRows");
  ++rebuildCount_;
}

void FakeUserInterface::SetFavouritesView(bool favouritesOnly) {
  std::lock_guard lock(mutex_);
  Record(std::string("SetFavouritesView ") + (favouritesOnly ? "1" : "0"));
  favouritesView_ = favouritesOnly;
}

void FakeUserInterface::ResetChannelMenu() {
  std::lock_guard lock(mutex_);
  Record("ResetChannelMenu");
  for (auto& caption : menuCaptions_) caption = "---";
  for (auto& menuBreak : menuBreaks_) menuBreak = MenuBreak::kNone;
}

void FakeUserInterface::SetChannelMenuEntry(int index, std::string_view caption) {
  std::lock_guard lock(mutex_);
  Record("SetChannelMenuEntry " + std::to_string(index) + " " + std::string(caption));
  if (index < 0) return;
  if (menuCaptions_.size() <= static_cast<size_t>(index)) {
    menuCaptions_.resize(index + 1, "---");
    menuBreaks_.resize(index + 1, MenuBreak::kNone);
  }
  menuCaptions_[index] = std::string(caption);
}

void FakeUserInterface::SetChannelMenuBreak(int index, MenuBreak menuBreak) {
  std::lock_guard lock(mutex_);
  Record("SetChannelMenuBreak " + std::to_string(index) + " " +
         std::to_string(static_cast<int>(menuBreak)));
  if (index < 0) return;
  if (menuBreaks_.size() <= static_cast<size_t>(index)) {
    menuCaptions_.resize(index + 1, "---");
    menuBreaks_.resize(index + 1, MenuBreak::kNone);
  }
  menuBreaks_[index] = menuBreak;
}

MenuMetrics FakeUserInterface::ChannelMenuMetrics() {
  std::lock_guard lock(mutex_);
  return metrics_;
}

void FakeUserInterface::ClearChannelSelector() {
  std::lock_guard lock(mutex_);
  Record("ClearChannelSelector");
  selector_.clear();
}

void FakeUserInterface::AddChannelSelectorEntry(std::string_view name) {
  std::lock_guard lock(mutex_);
  Record("AddChannelSelectorEntry " + std::string(name));
  selector_.emplace_back(name);
}

void FakeUserInterface::SetReloadCommandEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  Record(std::string("SetReloadCommandEnabled ") + (enabled ? "1" : "0"));
  reloadEnabled_ = enabled;
}

void FakeUserInterface::SwitchToChannel(int index, bool playOnSwitch) {
  std::lock_guard lock(mutex_);
  Record("SwitchToChannel " + std::to_string(index) + " " + (playOnSwitch ? "1" : "0"));
  switches_.emplace_back(index, playOnSwitch);
}

void FakeUserInterface::RunMenuCommand(int command) {
  std::lock_guard lock(mutex_);
  Record("RunMenuCommand " + std::to_string(command));
  menuCommands_.push_back(command);
}

void FakeUserInterface::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  Record("Post");
  posted_.push_back(std::move(work));
}

void FakeUserInterface::PostAndWait(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    Record("PostAndWait");
  }
  if (work) work();
}

int FakeUserInterface::RunPosted() {
  int count = 0;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return count;
      work = std::move(posted_.front());
      posted_.pop_front();
    }
    if (work) work();
    ++count;
  }
}

void FakeUserInterface::SetMessageAnswer(MessageAnswer answer) {
  std::lock_guard lock(mutex_);
  answer_ = answer;
}

void FakeUserInterface::SetMenuMetrics(MenuMetrics metrics) {
  std::lock_guard lock(mutex_);
  metrics_ = metrics;
}

std::vector<std::string> FakeUserInterface::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::vector<std::string> FakeUserInterface::OsdMessages() const {
  std::lock_guard lock(mutex_);
  return osdMessages_;
}
std::vector<std::string> FakeUserInterface::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}
std::vector<std::string> FakeUserInterface::MenuCaptions() const {
  std::lock_guard lock(mutex_);
  return menuCaptions_;
}
std::vector<MenuBreak> FakeUserInterface::MenuBreaks() const {
  std::lock_guard lock(mutex_);
  return menuBreaks_;
}
std::vector<std::string> FakeUserInterface::SelectorEntries() const {
  std::lock_guard lock(mutex_);
  return selector_;
}
std::vector<int> FakeUserInterface::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}
int FakeUserInterface::RebuildCount() const {
  std::lock_guard lock(mutex_);
  return rebuildCount_;
}
bool FakeUserInterface::FavouritesView() const {
  std::lock_guard lock(mutex_);
  return favouritesView_;
}
bool FakeUserInterface::ReloadEnabled() const {
  std::lock_guard lock(mutex_);
  return reloadEnabled_;
}
std::vector<std::pair<int, bool>> FakeUserInterface::Switches() const {
  std::lock_guard lock(mutex_);
  return switches_;
}
std::vector<int> FakeUserInterface::MenuCommands() const {
  std::lock_guard lock(mutex_);
  return menuCommands_;
}
int FakeUserInterface::CountCalls(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& call : calls_)
    if (call.compare(0, prefix.size(), prefix) == 0) ++count;
  return count;
}
void FakeUserInterface::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  osdMessages_.clear();
  messages_.clear();
  switches_.clear();
  rebuildCount_ = 0;
}

}  // namespace kvelo::test
