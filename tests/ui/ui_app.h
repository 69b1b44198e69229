#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <string>
// The QApplication of the user-interface tests: one per test process, on a private Xvfb
// display (started on first use and stopped at exit), so that windows are real X windows the
// engine can draw into and screenshots show what a user sees. Also gives the process a private
// runtime folder (the engine insists on a 0700 one). Not thread-safe; call from the test thread.
#include <QImage>
#include <QRect>
#include <filesystem>

class QApplication;

namespace kvelo::test {

// The application; fails the current test (and returns null) when no display could be had.
// The display's screen is 1280x800 unless the first call of the process asks for another
// size; a later call asking for a size the screen does not have fails the test (CTest runs
// every test in a process of its own, so a test that needs a small screen gets one).
QApplication* UiApp();
QApplication* UiApp(int width, int height);

// Runs the event loop for about ms milliseconds.
void PumpEvents(int ms);

// Runs the event loop until the condition holds or timeoutMs passed; returns the condition.
template <typename Condition>
bool PumpUntil(Condition condition, int timeoutMs);

// The screen's content (all windows, the engine's pictures included).
QImage GrabScreen();

// The share (0…1) of pixels in the rectangle that are not near black.
double NonBlackShare(const QImage& image, const QRect& area);

// Grabs the screen until at least `share` of the area is lit or timeoutMs have passed (events
// are processed meanwhile), and returns the last grab: a slow engine (a sanitizer build, a
// loaded machine) may show its first frame some time after it reported it.
QImage GrabScreenWhenLit(const QRect& area, double share, int timeoutMs);

// Folder for screenshots the tests leave behind: <build>/test-artifacts/ui.
std::filesystem::path ArtifactDir();

// Answers the next message box with the button and keeps its text. A message box is modal, so
// the answer comes from a timer that runs in the box's own event loop.
class MessageBoxAnswer {
 public:
  explicit MessageBoxAnswer(QMessageBox::StandardButton button) {
    auto* timer = new QTimer(&owner_);
    QObject::connect(timer, &QTimer::timeout, &owner_, [this, button, timer] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        text_ = box->text().toStdString();
        timer->stop();
        box->button(button)->click();
        return;
      }
    });
    timer->start(30);
  }
  const std::string& text() const { return text_; }

 private:
  QObject owner_;
  std::string text_;
};

}  // namespace kvelo::test

#include "ui_app_inl.h"
