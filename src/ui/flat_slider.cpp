/*
 * Paints a value as a filled bar and turns mouse positions back into values. The mouse handlers
 * store the new position and request a repaint before emitting clicked, so a receiver already
 * reads the new value. The setters keep position_ within 0 and maximum_, which the painting relies
 * on.
 */
#include "ui/flat_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kvelo {

FlatSlider::FlatSlider(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(8);
  setCursor(Qt::PointingHandCursor);
}

void FlatSlider::setMaximum(int maximum) {
  // At least 1, because shownText and paintEvent divide by it.
  maximum_ = std::max(1, maximum);
  position_ = std::clamp(position_, 0, maximum_);
  update();
}

void FlatSlider::setPosition(int position) {
  position = std::clamp(position, 0, maximum_);
  if (position == position_) return;
  position_ = position;
  update();
}

void FlatSlider::setCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

QString FlatSlider::shownText() const {
  if (caption_ == "#") {
    // Halves round to the even number by default: 1 of 200 is 0.5 and shows 0, 3 of 200 is 1.5 and
    // shows 2.
    const double percent = static_cast<double>(position_) * 100.0 / maximum_;
    return QString::number(static_cast<int>(std::nearbyint(percent)) - neutralOffset_);
  }
  return caption_;
}

int FlatSlider::positionForX(int x) const {
  const int inner = std::max(1, width() - 2);
  // With width 102 and maximum 100, x = 0 gives 1 and x = 99 gives 100. A release left of the
  // widget has a negative x and reaches 0.
  const long long position = static_cast<long long>(maximum_) * (x + 1) / inner;
  return static_cast<int>(std::clamp<long long>(position, 0, maximum_));
}

void FlatSlider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor background = palette().color(QPalette::Window);
  const QColor bar = palette().color(QPalette::WindowText);
  painter.fillRect(rect(), background);
  const int filled = static_cast<int>(static_cast<long long>(width()) * position_ / maximum_);
  painter.fillRect(QRect(0, 0, filled, height()), bar);
  const QString text = shownText();
  if (text.isEmpty()) return;
  // Outlined text: four one-pixel offsets in the background colour, then the text itself.
  painter.setPen(background);
  for (QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)}) {
    painter.drawText(rect().translated(offset), Qt::AlignCenter, text);
  }
  painter.setPen(bar);
  painter.drawText(rect(), Qt::AlignCenter, text);
}

void FlatSlider::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    emit middleClicked();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  position_ = positionForX(static_cast<int>(event->position().x()));
  update();
  emit clicked(position_);
}

void FlatSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Movement in between is not followed, so a drag lands here, and a plain click emits clicked
  // twice.
  position_ = positionForX(static_cast<int>(event->position().x()));
  update();
  emit clicked(position_);
}

}  // namespace kvelo
