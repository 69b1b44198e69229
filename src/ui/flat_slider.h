#pragma once
// A slider drawn as a flat bar: the background in the widget's colour, a bar from the left
// edge to position / maximum of the inner width in the text colour, and an optional caption
// centred in outlined text. The caption "#" shows a number instead: round(position × 100 /
// maximum) minus the slider's neutral offset (picture sliders). User-interface thread only.
#include <QWidget>

namespace kvelo {

class FlatSlider : public QWidget {
  Q_OBJECT

 public:
  explicit FlatSlider(QWidget* parent = nullptr);

  int maximum() const { return maximum_; }
  void setMaximum(int maximum);
  int position() const { return position_; }
  // Sets the position (clamped to 0 … maximum) without emitting clicked().
  void setPosition(int position);
  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  // Subtracted from the percentage when the caption is "#" (50 for contrast, 0 for hue …).
  void setNeutralOffset(int offset) { neutralOffset_ = offset; }
  // The text shown on the bar (the caption, or the number for "#").
  QString shownText() const;

  // The position a press at x gives: maximum × (x + 1) / (width − 2), clamped.
  int positionForX(int x) const;

 signals:
  // A left press or release moved the slider (position already set).
  void clicked(int position);
  // A middle-button press (picture sliders reset to their neutral value).
  void middleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int maximum_ = 100;
  int position_ = 0;
  int neutralOffset_ = 0;
  QString caption_;
};

}  // namespace kvelo
