#pragma once
// The network-interface monitor ("iffmon" = 1): a thread that waits 2 seconds and then checks
// whether the interface with the given address is up, every 8 seconds while it is up and
// every 500 ms while it is down, and reports each change. What a change does (stop playback,
// restart the channel) is the owner's: the report runs on the monitor thread, so the owner
// hands it to the user-interface thread.
//
// Start and Stop are called on the owner's thread. Stop (also the destructor) asks the thread
// to end and joins it; it sleeps in 50 ms steps, so that takes at most about 50 ms.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace kvelo {

class InterfaceMonitor {
 public:
  using Report = std::function<void(bool up)>;

  InterfaceMonitor() = default;
  ~InterfaceMonitor() { Stop(); }
  InterfaceMonitor(const InterfaceMonitor&) = delete;
  InterfaceMonitor& operator=(const InterfaceMonitor&) = delete;

  // Starts watching the interface of the address; does nothing while a monitor runs.
  void Start(const std::string& interfaceAddress, Report report);
  void Stop();

 private:
  std::thread thread_;  // owned; joined by Stop
  std::atomic<bool> stop_{false};
};

}  // namespace kvelo
