/*
 * Polls the interface's state on its own thread and reports only when a reading differs from the
 * one before.
 */
#include "ui/interface_monitor.h"

#include <chrono>

#include "app/app_log.h"
#include "platform/interface_state.h"

namespace kvelo {

void InterfaceMonitor::Start(const std::string& interfaceAddress, Report report) {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this, interfaceAddress, report = std::move(report)] {
    // Sleeps in short steps so that a stop request ends the thread at once.
    auto sleep = [this](int ms) {
      for (int slept = 0; slept < ms && !stop_; slept += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return !stop_;
    };
    if (!sleep(2000)) return;
    // This reading is the baseline and is not reported: an interface that is down here is first
    // reported when it comes up.
    bool up = NetworkInterfaceUp(interfaceAddress);
    while (sleep(up ? 8000 : 500)) {
      const bool now = NetworkInterfaceUp(interfaceAddress);
      if (now == up) continue;
      up = now;
      AppLog::Write(up ? "network interface up" : "network interface down");
      report(up);
    }
  });
}

void InterfaceMonitor::Stop() {
  stop_ = true;
  // Stop before any Start finds nothing to join.
  if (thread_.joinable()) thread_.join();
}

}  // namespace kvelo
