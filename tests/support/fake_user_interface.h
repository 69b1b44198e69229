#pragma once
// A recording UserInterface for tests: every call is appended to a log of short texts
// ("ShowOsd -3 Список каналов не изменился 1"), and what the views would show is kept for
// direct checks: on every change notification it reads the list as the channel menu (captions
// and, for the metrics set, column breaks), the selector (names) and the list view (rows,
// filter) read it. Posted work is queued and
// run by RunPosted(); PostAndWait runs the work at once on the calling thread.
// Thread-safe: every method takes the object's lock (posted work runs without it).
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/user_interface.h"
#include "channels/channel_menu.h"

namespace kvelo::test {

class FakeUserInterface final : public UserInterface {
 public:
  MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  void ShowOsd(int what, std::string_view text, int timerMode) override;
  void ChannelListChanged(const ChannelList& list) override;
  void ChannelRowsChanged(const ChannelList& list, int first, int last) override;
  void SetReloadCommandEnabled(bool enabled) override;
  void SwitchToChannel(int index, bool playOnSwitch) override;
  void RunMenuCommand(int command) override;
  void Post(std::function<void()> work) override;
  void PostAndWait(std::function<void()> work) override;

  // Runs the queued work in posting order (also work posted while it runs); returns how
  // many items ran.
  int RunPosted();

  // What the tests set up.
  void SetMessageAnswer(MessageAnswer answer);
  void SetMenuMetrics(MenuMetrics metrics);

  // What the calls left behind (copies, taken under the lock).
  std::vector<std::string> Calls() const;         // every call, in order
  std::vector<std::string> OsdMessages() const;   // texts of ShowOsd(kOsdMessage, ...)
  std::vector<std::string> Messages() const;      // texts of ShowMessage
  std::vector<std::string> MenuCaptions() const;  // index = channel; "---" for reset entries
  std::vector<MenuBreak> MenuBreaks() const;      // parallel to MenuCaptions
  std::vector<std::string> SelectorEntries() const;
  std::vector<int> Rows() const;  // channel index per list row
  int RebuildCount() const;       // change notifications so far
  bool FavouritesView() const;
  bool ReloadEnabled() const;
  // Switch requests as (index, playOnSwitch).
  std::vector<std::pair<int, bool>> Switches() const;
  // Numbers of the menu commands run, in order.
  std::vector<int> MenuCommands() const;
  // Number of calls whose log text starts with the prefix.
  int CountCalls(const std::string& prefix) const;
  void ClearCalls();

 private:
  void Record(std::string call);  // needs mutex_ held
  // Reads entries first...last (and the view) as the views do; needs mutex_ held.
  void ReadEntries(const ChannelList& list, int first, int last);

  mutable std::mutex mutex_;
  // guarded by mutex_
  std::vector<std::string> calls_;
  std::vector<std::string> osdMessages_;
  std::vector<std::string> messages_;
  std::vector<std::string> menuCaptions_;
  std::vector<MenuBreak> menuBreaks_;
  std::vector<std::string> selector_;
  std::vector<int> rows_;
  std::vector<std::pair<int, bool>> switches_;
  std::vector<int> menuCommands_;
  std::deque<std::function<void()>> posted_;
  int rebuildCount_ = 0;
  bool favouritesView_ = false;
  bool reloadEnabled_ = true;
  MessageAnswer answer_ = MessageAnswer::kOk;
  MenuMetrics metrics_;
};

}  // namespace kvelo::test
