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

const char* const kBufferingTexts[] = {"g c c c", "c g c c", "c c g c", "c c c g"};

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
  videoArea_->setAttribute(Qt::WA_DontCreateNativeAncestors);
  MakeBlack(videoArea_);
  videoArea_->setMouseTracking(true);

  idleView_ = new QWidget(this);
  idleView_->setObjectName("idleView");
  idleView_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette idle = idleView_->palette();
  idle.setColor(QPalette::Window, QColor(0x10, 0x10, 0x18));
  idleView_->setPalette(idle);
  idleView_->setAutoFillBackground(true);
  logo_ = new QLabel(idleView_);
  logo_->setAlignment(Qt::AlignCenter);
  buffering_ = new QLabel(kBufferingTexts[0], idleView_);
  buffering_->setStyleSheet("color: white;");
  buffering_->setFixedSize(48, 24);
  buffering_->hide();

  numberLabel_ = new QLabel(this);
  numberLabel_->setObjectName("numberLabel");
  numberLabel_->setStyleSheet("color: white; background: rgba(0,0,0,160); font-weight: bold;");
  numberLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  numberLabel_->hide();

  status_ = new QLabel(this);
  status_->setObjectName("statusLine");
  status_->setStyleSheet("color: white; background: rgba(0,0,0,160); padding: 2px 6px;");
  status_->setAttribute(Qt::WA_TransparentForMouseEvents);
  status_->hide();
}

void VideoWindow::setIdleVisible(bool visible) {
  if (idleView_->isVisibleTo(this) == visible) return;
  idleView_->setVisible(visible);
  if (visible) idleView_->raise();
  numberLabel_->raise();
  status_->raise();
}

bool VideoWindow::idleVisible() const { return idleView_->isVisibleTo(this); }

void VideoWindow::setLogo(const QPixmap& logo) {
  logo_->setPixmap(logo);
  applyLayout(zoom_, fit_, listWidth_, listOnLeft_);
}

void VideoWindow::setBufferingVisible(bool visible) { buffering_->setVisible(visible); }
bool VideoWindow::bufferingVisible() const { return buffering_->isVisibleTo(idleView_); }

void VideoWindow::advanceBuffering() {
  bufferingStep_ = (bufferingStep_ + 1) % 16;  // the "g" moves every fourth tick
  buffering_->setText(kBufferingTexts[bufferingStep_ / 4]);
}

void VideoWindow::showStatus(const QString& text) {
  status_->setText(text);
  status_->adjustSize();
  status_->move(8, 8);
  status_->show();
  status_->raise();
}

QString VideoWindow::statusText() const { return status_->text(); }
void VideoWindow::hideStatus() { status_->hide(); }
bool VideoWindow::statusVisible() const { return status_->isVisibleTo(this); }

void VideoWindow::applyLayout(int zoomPercent, int fit, int listWidth, bool listOnLeft) {
  zoom_ = zoomPercent;
  fit_ = fit;
  listWidth_ = listWidth;
  listOnLeft_ = listOnLeft;
  const int areaLeft = listOnLeft ? listWidth : 0;
  const int e = std::max(1, width() - listWidth);
  const int h = std::max(1, height());
  LayoutRect child = VideoChildRect(e, h, zoomPercent, fit, 0);
  videoArea_->setGeometry(areaLeft + child.x, child.y, child.width, child.height);
  idleView_->setGeometry(areaLeft, 0, e, h);
  logo_->setGeometry(0, 0, e, h);
  buffering_->move((e - buffering_->width()) / 2, h / 2 + 90);
  QFont font = numberLabel_->font();
  font.setPixelSize(OsdFontHeight(e) * 2);
  numberLabel_->setFont(font);
  numberLabel_->adjustSize();
  numberLabel_->move(areaLeft + e - numberLabel_->width() - 16, 16);
  QFont statusFont = status_->font();
  statusFont.setPixelSize(OsdFontHeight(e));
  status_->setFont(statusFont);
  status_->adjustSize();
}

void VideoWindow::resizeEvent(QResizeEvent*) { applyLayout(zoom_, fit_, listWidth_, listOnLeft_); }

void VideoWindow::closeEvent(QCloseEvent* event) {
  // Closing is the shutdown's business: ask for it and keep the window.
  event->ignore();
  emit closeRequested();
}

}  // namespace kvelo
