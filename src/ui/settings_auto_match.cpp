// The settings window's automatic guide matching (main-menu command 53): the worker thread
// runs RunAutoMatchGuides (guide/guide_name_match.h), whose steps come here one by one as
// queued calls on the user-interface thread.
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <mutex>

#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/profile.h"
#include "channels/channel.h"
#include "guide/guide_name_match.h"
#include "ui/settings_binder.h"
#include "ui/settings_channel_page.h"
#include "ui/settings_general_page.h"
#include "ui/settings_window.h"
#include "util/date_time.h"

namespace kvelo {

// The window's side of the matching; every member runs on the user-interface thread.
class SettingsAutoMatch : public AutoMatchSteps {
 public:
  explicit SettingsAutoMatch(SettingsWindow& window) : window_(window) {}

  bool GuideNamesEmpty() override { return window_.channel_->guideList()->count() == 0; }

  void StartSuggestedGuideUpdate() override {
    window_.binder().Change("url-tvg", std::string(kGuideAddressSuggestions[0]));
    window_.general_->StartGuideUpdate();
  }

  bool AskMatchLogos() override {
    // The question belongs to the main window's command: its caption is the program's title.
    return window_.Ask(MessageBoxText(22), MessageIcon::kQuestion, MessageButtons::kYesNo,
                       QString::fromStdString(AppTitle())) == MessageAnswer::kYes;
  }

  bool GuideAddressIsFirstSuggestion() override {
    return window_.binder().Value("url-tvg") == kGuideAddressSuggestions[0];
  }

  void SetCommonGuideShift(int hours) override {
    window_.binder().Change("cmn-tvgshift", std::to_string(hours));
    emit window_.commonGuideShiftChanged(hours);
    emit window_.applySettings(Sender::kGuideShift);
  }

  void BeginMatching() override { emit window_.autoMatchBegins(); }

  int CurrentIndex() override {
    return window_.inputs().channels ? window_.inputs().channels->CurrentIndex : 0;
  }

  int HighIndex() override {
    return window_.inputs().channels ? window_.inputs().channels->HighIndex : 0;
  }

  void MatchChannel(int index, bool matchLogos) override {
    // The switch fills the settings panel (it does not play while matching).
    emit window_.autoMatchChannel(index);
    window_.channel_->Refresh();
    window_.matchingLogos_ = matchLogos;
    window_.ProposeGuideName();
  }

  void EndMatching(int index) override {
    window_.matchingLogos_ = false;
    emit window_.autoMatchEnds(index);
  }

  void ShowOutcome(bool ok) override {
    emit window_.osdMessageRequested(MenuCaption(kCmdAutoMatchGuides) +
                                     (ok ? " : OK" : " : Error!"));
  }

 private:
  SettingsWindow& window_;
};

bool SettingsWindow::AutoMatchGuides() {
  if (matcherRunning_.exchange(true)) return false;
  if (matcher_.joinable()) matcher_.join();
  matcher_ = std::thread([this] {
    SettingsAutoMatch steps(*this);
    RunAutoMatchGuides(
        steps, [this](const std::function<void()>& step) { return RunOnUiThread(step); },
        [](std::string_view zone) { return ZoneOffsetHours(zone); });
    matcherRunning_ = false;
  });
  return true;
}

bool SettingsWindow::WaitForAutoMatch(int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (matcherRunning_) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

bool SettingsWindow::RunOnUiThread(const std::function<void()>& step) {
  // What the worker and the posted call share; the call may outlive the worker's wait.
  struct HandOver {
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;  // guarded by lock
  };
  auto handOver = std::make_shared<HandOver>();
  if (stopMatcher_) return false;
  QMetaObject::invokeMethod(
      this,
      [alive = alive_, handOver, step] {
        // The destructor clears alive before it waits for the worker: no step runs after.
        if (!*alive) return;
        step();
        std::lock_guard lock(handOver->lock);
        handOver->ran = true;
        handOver->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(handOver->lock);
  while (!handOver->ran) {
    if (stopMatcher_) return false;
    handOver->done.wait_for(lock, std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace kvelo
