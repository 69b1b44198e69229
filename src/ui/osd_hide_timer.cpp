/*
 * Sets up a single-shot timer, so one start leads to at most one call.
 */
#include "ui/osd_hide_timer.h"

#include <utility>

namespace kvelo {

OsdHideTimer::OsdHideTimer(std::function<void()> onTimeout, int intervalMs) {
  timer_.setSingleShot(true);
  timer_.setInterval(intervalMs);
  QObject::connect(&timer_, &QTimer::timeout, std::move(onTimeout));
}

}  // namespace kvelo
