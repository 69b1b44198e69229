/*
 * Records calls from the code under test and keeps a model of the menu, selector and list view. A
 * full list change resizes and refills that model, while a row change only rereads entries that
 * already exist. Posted work waits in a queue until the test drains it. One non-recursive mutex
 * guards all state, so the private helpers expect it to be held and work items run with it
 * released.
 */
#include "fake_user_interface.h"

#include <algorithm>
#include <utility>

#include "channels/channel.h"

namespace kvelo::test {

// Takes no lock itself: the callers hold mutex_ already, and locking it a second time on the same
// thread would be undefined.
void FakeUserInterface::Record(std::string call) { calls_.push_back(std::move(call)); }

MessageAnswer FakeUserInterface::ShowMessage(std::string_view text, MessageIcon icon,
                                             MessageButtons buttons) {
  std::lock_guard lock(mutex_);
  Record("ShowMessage " + std::string(text) + " " + std::to_string(static_cast<int>(icon)) + " " +
         std::to_string(static_cast<int>(buttons)));
  messages_.emplace_back(text);
  // The answer is whatever the test set beforehand, so the call returns at once without waiting
  // for anyone.
  return answer_;
}

void FakeUserInterface::ShowOsd(int what, std::string_view text, int timerMode) {
  std::lock_guard lock(mutex_);
  Record("ShowOsd " + std::to_string(what) + " " + std::string(text) + " " +
         std::to_string(timerMode));
  // Other kinds of text appear only in the call log.
  if (what == kOsdMessage) osdMessages_.emplace_back(text);
}

void FakeUserInterface::ReadEntries(const ChannelList& list, int first, int last) {
  favouritesView_ = !list.ShowAll;
  // Clips the range to the list: with HighIndex 4, a request for -1 to 9 reads 0 to 4. Entries are
  // written by index, so the caller must have sized menuCaptions_ and selector_ beyond the last
  // one read.
  for (int i = std::max(first, 0); i <= last && i <= list.HighIndex; ++i) {
    menuCaptions_[static_cast<size_t>(i)] = ChannelMenuCaption(list, i);
    selector_[static_cast<size_t>(i)] = list[i].Name;
  }
}

void FakeUserInterface::ChannelListChanged(const ChannelList& list) {
  std::lock_guard lock(mutex_);
  Record("ChannelListChanged");
  ++rebuildCount_;
  // Treats anything below -1 as an empty list, so high + 1 can't go negative before the casts to
  // size_t.
  const int high = std::max(list.HighIndex, -1);
  // The menu reuses its entries in order: those beyond the list stay, captioned "---".
  const size_t entries = std::max(menuCaptions_.size(), static_cast<size_t>(high + 1));
  // Every caption is reset first and ReadEntries then fills those in the list. After a menu of 5
  // entries, a list with HighIndex 2 gives three captions followed by two "---".
  menuCaptions_.assign(entries, "---");
  menuBreaks_ = ChannelMenuBreaks(high, metrics_);
  // Pads the breaks to at least the number of captions, so entries kept from a longer list have a
  // break value too.
  menuBreaks_.resize(std::max(entries, menuBreaks_.size()), MenuBreak::kNone);
  // Unlike the menu, the selector shrinks with the list and holds exactly high + 1 names.
  selector_.assign(static_cast<size_t>(high + 1), std::string());
  rows_.clear();
  // Rows start at channel 1, so entry 0 is in the menu and selector but has no row: HighIndex 3
  // gives rows 1, 2, 3.
  for (int i = 1; i <= high; ++i) rows_.push_back(i);
  ReadEntries(list, 0, high);
}

void FakeUserInterface::ChannelRowsChanged(const ChannelList& list, int first, int last) {
  std::lock_guard lock(mutex_);
  Record("ChannelRowsChanged " + std::to_string(first) + " " + std::to_string(last));
  ++rebuildCount_;
  // Entries are never added here. Before the first ChannelListChanged the selector is empty, so
  // last becomes -1 and only the view flag is read. The menu is at least as long as the selector,
  // so this bound covers both.
  ReadEntries(list, first, std::min(last, static_cast<int>(selector_.size()) - 1));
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
    // The lock ends with this block, so the work may call back into this object without
    // deadlocking.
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
      // The count includes empty functions, which are taken off the queue but not called.
      if (posted_.empty()) return count;
      // Takes one item per round and runs it after unlocking, so an item can post another. If the
      // first of two items posts a third, this call runs all three and returns 3.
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
  // Takes effect at the next ChannelListChanged; row changes leave the breaks as they are.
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
  // Compares plain text, so "Post" also counts "PostAndWait", "SwitchToChannel 1" also counts
  // channel 12, and an empty prefix counts every call.
  for (const auto& call : calls_)
    if (call.compare(0, prefix.size(), prefix) == 0) ++count;
  return count;
}
void FakeUserInterface::ClearCalls() {
  std::lock_guard lock(mutex_);
  // Queued work, menu commands, the modelled views and the test's settings stay as they are.
  calls_.clear();
  osdMessages_.clear();
  messages_.clear();
  switches_.clear();
  rebuildCount_ = 0;
}

}  // namespace kvelo::test
