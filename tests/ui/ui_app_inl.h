/*
 * Polls a condition between 20 ms slices of the event loop, with one last check after the timeout.
 */
#pragma once
#include <QElapsedTimer>

namespace kvelo::test {

template <typename Condition>
bool PumpUntil(Condition condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return condition();
    PumpEvents(20);
  }
  return true;
}

}  // namespace kvelo::test
