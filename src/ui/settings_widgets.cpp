/*
 * Builds the settings window's small controls on stock Qt widgets, changing how they look, take
 * clicks and report changes. User input arrives through Qt's event handlers or inner signals and
 * leaves as one signal per control. Setters differ in whether they report: the cycling box
 * announces a value set from code, while the inactivity option stays silent.
 */
#include "ui/settings_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/settings_pages.h"

namespace kvelo {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  UpdateLook();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the button outside the label cancels the click.
  if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->pos())) {
    emit clicked(mapToGlobal(QPoint(0, height())));
  }
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::changeEvent(QEvent* event) {
  // Only EnabledChange is handled: UpdateLook sets the palette and font, which send change events
  // of their own, so reacting to those would recurse without end.
  if (event->type() == QEvent::EnabledChange) UpdateLook();
  QLabel::changeEvent(event);
}

void LinkLabel::UpdateLook() {
  // The palette's link colour, underlined; a disabled link looks like disabled text.
  QPalette look = palette();
  look.setColor(QPalette::WindowText,
                isEnabled() ? palette().color(QPalette::Link)
                            : palette().color(QPalette::Disabled, QPalette::WindowText));
  setPalette(look);
  QFont font = this->font();
  font.setUnderline(isEnabled());
  setFont(font);
}

ShiftSpin::ShiftSpin(QWidget* parent) : QSpinBox(parent) {
  setRange(kShiftSpinMinimum, kShiftSpinMaximum);
  // Blocks typing only; the arrows and the wheel still step the value.
  lineEdit()->setReadOnly(true);
  setAlignment(Qt::AlignRight);
  setMinimumWidth(fontMetrics().horizontalAdvance("-100") + 28);
}

CycleCheckBox::CycleCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setTristate(true);
  // Fires for clicks and for setValue alike, but only when the state really changes.
  connect(this, &QCheckBox::stateChanged, this, [this] { emit valueChanged(value()); });
}

int CycleCheckBox::value() const {
  switch (checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

void CycleCheckBox::setValue(int value) {
  // Any value other than 1 or 2 unchecks the box.
  setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Replaces Qt's own order, which visits the partly checked state before the checked one; here 2
// goes to (2 + 1) % 3 = 0.
void CycleCheckBox::nextCheckState() { setValue((value() + 1) % 3); }

CommonCheckBox::CommonCheckBox(QWidget* parent) : QCheckBox(parent) {
  setCursor(Qt::PointingHandCursor);
}

QSize CommonCheckBox::sizeHint() const {
  const int side = fontMetrics().height() + 2;
  return {side, side};
}

void CommonCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor color = isChecked() ? QColor(0, 128, 0) : QColor(192, 192, 192);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath mark;
  mark.moveTo(box.left() + box.width() * 0.12, box.top() + box.height() * 0.55);
  mark.lineTo(box.left() + box.width() * 0.40, box.top() + box.height() * 0.82);
  mark.lineTo(box.left() + box.width() * 0.90, box.top() + box.height() * 0.18);
  painter.setPen(
      QPen(color, std::max(2.0, box.height() / 5.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(mark);
}

// The whole widget takes clicks, since the mark is not drawn where the style would place its
// indicator.
bool CommonCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

RefillingComboBox::RefillingComboBox(QWidget* parent) : QComboBox(parent) {}

void RefillingComboBox::Refill() {
  if (!source_) return;
  const QString chosen = currentText();
  const QStringList entries = source_();
  // Keeps clear() and addItems() from reporting passing selections.
  blockSignals(true);
  clear();
  addItems(entries);
  const int index = findText(chosen);
  setCurrentIndex(index >= 0 ? index : 0);
  blockSignals(false);
  // Reports only a changed text: with "B" chosen and new entries "Auto" and "C", index 0 is
  // activated. A first fill counts too, as the text was empty.
  if (currentText() != chosen) emit activated(currentIndex());
}

void RefillingComboBox::showPopup() {
  Refill();
  QComboBox::showPopup();
}

InactivityEdit::InactivityEdit(const QString& caption, QWidget* parent)
    : QWidget(parent), box_(new QCheckBox(caption, this)), time_(new QTimeEdit(this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(box_);
  row->addWidget(time_);
  time_->setDisplayFormat("HH:mm");
  time_->setEnabled(false);
  connect(box_, &QCheckBox::toggled, this, [this](bool checked) {
    time_->setEnabled(checked);
    emit changed();
  });
  connect(time_, &QTimeEdit::timeChanged, this, [this] { emit changed(); });
}

int InactivityEdit::minutes() const { return time_->time().hour() * 60 + time_->time().minute(); }

void InactivityEdit::setState(bool on, int minutes) {
  const QSignalBlocker boxBlocker(box_);
  const QSignalBlocker timeBlocker(time_);
  box_->setChecked(on);
  // 90 gives 01:30. Outside 0 to 1439 the QTime is invalid and the field keeps its old time.
  time_->setTime(QTime(minutes / 60, minutes % 60));
  // Needed here because the blocked toggled signal cannot enable the field.
  time_->setEnabled(on);
}

SeparatorLine::SeparatorLine(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::HLine);
  setFrameShadow(QFrame::Sunken);
  setFixedHeight(2);
}

}  // namespace kvelo
