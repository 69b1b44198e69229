#pragma once
// The splash window of the start-up: a frameless grey tool window centred on the screen,
// showing "Loading.png" (when one of the Images folders has it, at its size; otherwise
// 200 × 18) with a progress bar of range 0…20 near its bottom. User-interface thread only.
#include <QWidget>

class QProgressBar;

namespace kvelo {

class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  // imageFile may be empty (no image).
  explicit SplashWindow(const QString& imageFile);

  // Sets the progress (0…20), brings the splash to the front and processes pending events.
  void SetProgress(int position);
  // Switches the bar to its busy (marquee) form while the engine loads.
  void SetBusy(bool busy);
  int progress() const;

 private:
  QProgressBar* bar_;
};

}  // namespace kvelo
