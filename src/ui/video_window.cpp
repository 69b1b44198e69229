/*
 * Builds the black video window and places its two overlapping children, the native video area and
 * the idle view. Resizes, new logos and outside layout calls all go through applyLayout, which
 * remembers its arguments so that the window can repeat the layout by itself. It reports the
 * display area only when that area or the logo's bottom edge has changed.
 */
#include "ui/video_window.h"

#include <QCloseEvent>
#include <QPalette>

#include "app/video_layout.h"

namespace kvelo {
namespace {

void MakeBlack(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::white);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

VideoWindow::VideoWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("frmVideo");
  setMinimumSize(40, 30);
  resize(360, 288);
  MakeBlack(this);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);

  videoArea_ = new QWidget(this);
  videoArea_->setObjectName("videoArea");
  // The engine needs a window of its own to draw into.
  videoArea_->setAttribute(Qt::WA_NativeWindow);
  // Without this, making the video area native would make its parent widgets native as well.
  videoArea_->setAttribute(Qt::WA_DontCreateNativeAncestors);
  MakeBlack(videoArea_);
  videoArea_->setMouseTracking(true);

  idleView_ = new QWidget(this);
  idleView_->setObjectName("idleView");
  // The idle view lies over the video area, so mouse events have to pass through it to what is
  // below.
  idleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette idle = idleView_->palette();
  idle.setColor(QPalette::Window, QColor(0x10, 0x10, 0x18));
  idleView_->setPalette(idle);
  idleView_->setAutoFillBackground(true);
  logo_ = new QLabel(idleView_);
  logo_->setAlignment(Qt::AlignCenter);
}

void VideoWindow::setIdleVisible(bool visible) {
  // isVisibleTo gives the view's own state even while the whole window is hidden, where isVisible
  // would be false.
  if (idleView_->isVisibleTo(this) == visible) return;
  idleView_->setVisible(visible);
  if (visible) idleView_->raise();
}

bool VideoWindow::idleVisible() const { return idleView_->isVisibleTo(this); }

void VideoWindow::setLogo(const QPixmap& logo) {
  logo_->setPixmap(logo);
  applyLayout(zoom_, fit_, listWidth_, listOnLeft_);
}

void VideoWindow::applyLayout(int zoomPercent, int fit, int listWidth, bool listOnLeft) {
  zoom_ = zoomPercent;
  fit_ = fit;
  listWidth_ = listWidth;
  listOnLeft_ = listOnLeft;
  const int areaLeft = listOnLeft ? listWidth : 0;
  // At least one pixel is kept when the list takes the full width. With a width of 360 and a list
  // of 100 on the left, the area starts at 100 and is 260 wide.
  const int e = std::max(1, width() - listWidth);
  const int h = std::max(1, height());
  LayoutRect child = VideoChildRect(e, h, zoomPercent, fit, 0);
  videoArea_->setGeometry(areaLeft + child.x, child.y, child.width, child.height);
  idleView_->setGeometry(areaLeft, 0, e, h);
  logo_->setGeometry(0, 0, e, h);
  // The logo is centred in the idle view; the buffering indicator goes below it.
  const QPixmap logo = logo_->pixmap();
  // A centred logo of height 100 in a height of 288 ends at (288 + 100) / 2 = 194; -1 stands for
  // no logo.
  const int logoBottom = logo.isNull() ? -1 : (h + logo.height()) / 2;
  const QRect area(areaLeft, 0, e, h);
  if (area != displayArea_ || logoBottom != logoBottom_) {
    displayArea_ = area;
    logoBottom_ = logoBottom;
    emit displayAreaChanged(displayArea_, logoBottom_);
  }
}

void VideoWindow::resizeEvent(QResizeEvent*) { applyLayout(zoom_, fit_, listWidth_, listOnLeft_); }

void VideoWindow::closeEvent(QCloseEvent* event) {
  // Closing is the shutdown's business: ask for it and keep the window.
  event->ignore();
  emit closeRequested();
}

}  // namespace kvelo
