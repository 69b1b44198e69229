#pragma once
// How the labels of the on-screen display look. Every label has a background in the label
// colour and a one-pixel frame in a blend of the label and the text colour, and every text is
// drawn twice: first shifted down by the shadow offset in the label colour, then in place in
// the text colour, so it stays legible over any picture. The information box also splits its
// background at the progress position: the elapsed part (left) in the label colour, the rest
// in a lighter blend. The mute icon, the background-recording mark and the buffering indicator
// are drawn with QPainter shapes (no symbol fonts on this platform).
//
// Stateless apart from the colours and the font; user-interface thread only (QPainter).
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QRect>
#include <QString>
#include <string_view>

#include "app/osd_layout.h"

class QPainter;

namespace kvelo {

// The layout's text measurements from a Qt font: advance widths, and the line height as the
// height of a one-line text.
class QtOsdTextMetrics : public OsdTextMetrics {
 public:
  explicit QtOsdTextMetrics(const QFont& font) : metrics_(font) {}
  // Advance widths are rounded up.
  int TextWidth(std::string_view text) const override;
  int TextHeight(std::string_view text) const override;

 private:
  QFontMetricsF metrics_;
};

struct OsdColors {
  QColor label{20, 28, 52};
  QColor text{238, 238, 238};
};

// a × (1 − share) + b × share, per channel.
QColor OsdBlend(const QColor& a, const QColor& b, double share);

// The blend shares of the box's remaining part and of the frames.
inline constexpr double kOsdRestShare = 0.3;
inline constexpr double kOsdFrameShare = 0.55;
// The mute icon's colour: red and silver blended.
QColor OsdMuteColor();

class OsdPainter {
 public:
  // font is the display font (pixel size OsdFontHeight of the area's width); shadowOffset the
  // layout's (1 or 2 pixels).
  OsdPainter(const OsdColors& colors, const QFont& font, int shadowOffset);

  // The information box for a record of app/osd_records.h:
  //   message      the text centred, no progress;
  //   adjustment   "name: value" centred, progress at the percentage;
  //   channel      progress at the thousandths, the left and right times at the ends of the
  //                top line, the lower line (" 40% Title") below them, indented by the width
  //                of " " + right + " " (at least " 00:00 ") on both sides;
  //   anything else an empty box (background and frame only).
  void PaintBox(QPainter& painter, const QRect& rect, std::string_view record) const;

  // A text label (channel line, clock, recording label): plain background, the text left
  // aligned and vertically centred, elided when it does not fit.
  void PaintTextLabel(QPainter& painter, const QRect& rect, const QString& text) const;
  // A loudspeaker struck through, in the mute colour.
  void PaintMuteIcon(QPainter& painter, const QRect& rect) const;
  // A red disc in a ring: a channel of the list is being recorded in the background.
  void PaintBackgroundMark(QPainter& painter, const QRect& rect) const;
  // Four squares, the one at step (0 … 3) filled.
  void PaintBuffering(QPainter& painter, const QRect& rect, int step) const;
  // The preprocessor's log: word-wrapped lines kOsdLogLineSpacing pixels apart, the last
  // ones that fit.
  void PaintLogLine(QPainter& painter, const QRect& rect, const QString& text) const;

  // The x where the box's elapsed part ends for a progress in thousandths (0 … 1000).
  static int SplitX(const QRect& rect, int thousandths);

  const OsdColors& colors() const { return colors_; }

 private:
  void PaintBackground(QPainter& painter, const QRect& rect, int splitX) const;
  void PaintFrame(QPainter& painter, const QRect& rect) const;
  // The text with its shadow, elided to the rectangle's width.
  void PaintText(QPainter& painter, const QRect& rect, int flags, const QString& text) const;

  OsdColors colors_;
  QFont font_;
  int shadowOffset_;
};

}  // namespace kvelo
