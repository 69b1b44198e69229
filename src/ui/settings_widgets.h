#pragma once
// Small controls of the settings window: a link (a label that acts on a click), the shift spin
// (−100 … 99 with up/down arrows, read-only text), the three-state box that cycles 0, 1, 2,
// the owner-drawn common-settings box of the channel page, a drop-down that refills itself
// each time it opens, and the thin separator line. User-interface thread only.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <functional>

namespace kvelo {

// A label drawn in the link colour with a hand cursor; a left click emits clicked with the
// point below the label's lower left corner (where a menu drops down).
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void clicked(QPoint below);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void UpdateLook();
};

// The guide-shift spin: shows a number −100 … 99 that only the arrows (and the wheel) change.
class ShiftSpin : public QSpinBox {
  Q_OBJECT

 public:
  explicit ShiftSpin(QWidget* parent = nullptr);
};

// A three-state box whose clicks cycle 0 (off), 1 (on), 2 (the third state shown as partly
// checked), as the settings store them.
class CycleCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit CycleCheckBox(const QString& text, QWidget* parent = nullptr);
  int value() const;
  void setValue(int value);

 signals:
  void valueChanged(int value);

 protected:
  void nextCheckState() override;
};

// The small common-settings box of the channel page: no frame, a check mark drawn green
// (0, 128, 0) when on and silver (192, 192, 192) when off.
class CommonCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit CommonCheckBox(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

// A drop-down that asks for its entries every time it opens (the audio devices); the text
// chosen before stays chosen when it is still there, else the first entry.
class RefillingComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit RefillingComboBox(QWidget* parent = nullptr);
  void setSource(std::function<QStringList()> source) { source_ = std::move(source); }
  // Fills the list from the source now.
  void Refill();
  void showPopup() override;

 private:
  std::function<QStringList()> source_;
};

// The inactivity option: a check box and an "HH:mm" time field that is enabled only while
// the box is on; changed() follows either.
class InactivityEdit : public QWidget {
  Q_OBJECT

 public:
  explicit InactivityEdit(const QString& caption, QWidget* parent = nullptr);
  QCheckBox* box() const { return box_; }
  QTimeEdit* time() const { return time_; }
  bool on() const { return box_->isChecked(); }
  int minutes() const;
  // Shows the state without emitting changed().
  void setState(bool on, int minutes);

 signals:
  void changed();

 private:
  QCheckBox* box_;
  QTimeEdit* time_;
};

// The 2-pixel separator line between groups of controls.
class SeparatorLine : public QFrame {
  Q_OBJECT

 public:
  explicit SeparatorLine(QWidget* parent = nullptr);
};

}  // namespace kvelo
