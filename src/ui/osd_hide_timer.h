#pragma once
// The on-screen display's 4-second timer as the controller sees it (OsdTimer), on a QTimer
// whose expiry calls the given action (OsdController::HideOsdOrCommit). User-interface thread
// only.
#include <QTimer>
#include <functional>

#include "app/osd_controller.h"

namespace kvelo {

inline constexpr int kOsdHideMs = 4000;

class OsdHideTimer : public OsdTimer {
 public:
  explicit OsdHideTimer(std::function<void()> onTimeout, int intervalMs = kOsdHideMs);
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool active() const { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace kvelo
