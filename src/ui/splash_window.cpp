/*
 * Shows a borderless start-up window above the others, with a picture if one loads and a progress
 * bar; both setters process events, so the bar is repainted while the caller is still busy.
 */
#include "ui/splash_window.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

namespace kvelo {

SplashWindow::SplashWindow(const QString& imageFile)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("splash");
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  setPalette(grey);
  setAutoFillBackground(true);
  QPixmap image;
  if (!imageFile.isEmpty()) image.load(imageFile);
  if (!image.isNull()) {
    auto* picture = new QLabel(this);
    picture->setPixmap(image);
    picture->setGeometry(0, 0, image.width(), image.height());
    setFixedSize(image.size());
  } else {
    setFixedSize(200, 18);
  }
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 20);
  bar_->setTextVisible(false);
  // For a picture 300 high this gives 270 − 16 = 254; a very low picture would give a negative
  // top, hence the 0.
  const int barTop = std::max(0, height() * 9 / 10 - 16);
  bar_->setGeometry(width() / 10, image.isNull() ? 1 : barTop, width() * 8 / 10,
                    image.isNull() ? 16 : 16);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->geometry().center() - rect().center());
  }
}

void SplashWindow::SetProgress(int position) {
  // Restoring the range also ends the busy form, since SetBusy(true) leaves it at 0 to 0, which Qt
  // draws as a marquee.
  bar_->setRange(0, 20);
  bar_->setValue(std::clamp(position, 0, 20));
  if (isVisible()) raise();
  QApplication::processEvents();
}

void SplashWindow::SetBusy(bool busy) {
  bar_->setRange(0, busy ? 0 : 20);
  QApplication::processEvents();
}

int SplashWindow::progress() const { return bar_->value(); }

}  // namespace kvelo
