/*
 * Draws the on-screen display's labels with QPainter and measures text for their layout. Each
 * label is painted in the same order: its whole rectangle is filled, the content is drawn, and the
 * frame comes last so that content cannot cover the border. Text is drawn twice, first as a shadow
 * in the label colour and then in the text colour. The painter keeps nothing between calls;
 * colours, font and shadow offset are given when it is made.
 */
#include "ui/osd_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/osd_layout.h"
#include "app/osd_records.h"

namespace kvelo {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

int QtOsdTextMetrics::TextWidth(std::string_view text) const {
  // Rounded up: a label made this wide holds the whole text.
  const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return static_cast<int>(std::ceil(metrics_.horizontalAdvance(shown)));
}

int QtOsdTextMetrics::TextHeight(std::string_view) const {
  // One line of any text is as high as the font (ascent plus descent).
  return metrics_.height();
}

// Mixes each channel linearly: share 0 gives a, share 1 gives b. The alpha of both colours is
// ignored and the result is opaque.
QColor OsdBlend(const QColor& a, const QColor& b, double share) {
  auto mix = [share](int x, int y) {
    return static_cast<int>(std::lround(x * (1.0 - share) + y * share));
  };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Works out as 217, 115, 115: red is 255 * 0.4 + 192 * 0.6 = 217.2, green and blue are 192 * 0.6 =
// 115.2.
QColor OsdMuteColor() { return OsdBlend(QColor(255, 0, 0), QColor(192, 192, 192), 0.6); }

OsdPainter::OsdPainter(const OsdColors& colors, const QFont& font, int shadowOffset)
    : colors_(colors), font_(font), shadowOffset_(shadowOffset) {}

// Gives the first x of the part not yet elapsed. For a left edge of 10, a width of 200 and 250
// thousandths it is 10 + 50 = 60. Values outside 0 to 1000 are clamped, so the result lies between
// the left edge and one past the right edge.
int OsdPainter::SplitX(const QRect& rect, int thousandths) {
  const int clamped = std::clamp(thousandths, 0, 1000);
  return rect.left() + static_cast<int>(std::nearbyint(rect.width() * clamped / 1000.0));
}

void OsdPainter::PaintBackground(QPainter& painter, const QRect& rect, int splitX) const {
  const QRect elapsed(rect.left(), rect.top(), splitX - rect.left(), rect.height());
  // QRect::right() is the last pixel inside, so the + 1 makes both parts add up to the full width.
  // A split at either end leaves one part empty, and it is skipped.
  const QRect rest(splitX, rect.top(), rect.right() + 1 - splitX, rect.height());
  if (!elapsed.isEmpty()) painter.fillRect(elapsed, colors_.label);
  if (!rest.isEmpty()) painter.fillRect(rest, OsdBlend(colors_.label, colors_.text, kOsdRestShare));
}

void OsdPainter::PaintFrame(QPainter& painter, const QRect& rect) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(OsdBlend(colors_.label, colors_.text, kOsdFrameShare), 1));
  painter.setBrush(Qt::NoBrush);
  // With a 1-pixel pen drawRect covers one pixel more than the rectangle's width and height.
  // Reduced by one, the frame of a 100-pixel label lies on pixels 0 to 99, inside the label.
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

void OsdPainter::PaintText(QPainter& painter, const QRect& rect, int flags,
                           const QString& text) const {
  if (rect.width() <= 0 || text.isEmpty()) return;
  painter.setFont(font_);
  const QFontMetricsF metrics(font_);
  // The tolerance of just under a pixel keeps fractional widths from causing an ellipsis: a text
  // 50.4 wide is drawn whole in a 50-pixel rectangle, one of 51.2 is shortened.
  const QString shown = metrics.horizontalAdvance(text) <= rect.width() + 0.999
                            ? text
                            : metrics.elidedText(text, Qt::ElideRight, rect.width());
  painter.setPen(colors_.label);
  painter.drawText(rect.translated(0, shadowOffset_), flags, shown);
  painter.setPen(colors_.text);
  painter.drawText(rect, flags, shown);
}

void OsdPainter::PaintBox(QPainter& painter, const QRect& rect, std::string_view record) const {
  const OsdRecord parsed = ParseOsdRecord(record);
  // Without a progress value the split lies past the right edge, so the whole box gets the plain
  // label colour.
  const int split = parsed.progress ? SplitX(rect, *parsed.progress) : rect.right() + 1;
  PaintBackground(painter, rect, split);
  const QRect inner = rect.adjusted(1, 1, -1, -1);
  switch (parsed.kind) {
    case OsdRecordKind::kMessage:
    case OsdRecordKind::kAdjustment:
      PaintText(painter, inner, Qt::AlignCenter, Q(parsed.text));
      break;
    case OsdRecordKind::kChannel: {
      const QFontMetrics metrics(font_);
      const QString right = Q(parsed.right);
      // The lower line is indented on both sides by the width of the right-hand text, and by at
      // least the width of a time, so its start does not shift left when that text is short or
      // empty.
      const int indent = std::max(metrics.horizontalAdvance(" " + right + " "),
                                  metrics.horizontalAdvance(" 00:00 "));
      PaintText(painter, inner, Qt::AlignLeft | Qt::AlignTop, " " + Q(parsed.left));
      PaintText(painter, inner, Qt::AlignRight | Qt::AlignTop, right + " ");
      PaintText(painter, inner.adjusted(indent, 0, -indent, 0), Qt::AlignLeft | Qt::AlignBottom,
                Q(OsdChannelLowerLine(parsed)));
      break;
    }
    case OsdRecordKind::kEmpty:
      break;
  }
  PaintFrame(painter, rect);
}

void OsdPainter::PaintTextLabel(QPainter& painter, const QRect& rect, const QString& text) const {
  painter.fillRect(rect, colors_.label);
  // The text's own blanks keep it off the frame; the label is as wide as the text.
  PaintText(painter, rect.adjusted(0, 1, 0, -1), Qt::AlignLeft | Qt::AlignVCenter, text);
  PaintFrame(painter, rect);
}

void OsdPainter::PaintMuteIcon(QPainter& painter, const QRect& rect) const {
  painter.fillRect(rect, colors_.label);
  painter.save();
  // Smooths the slanted edges; the save and restore around it keep the setting, pen and brush from
  // reaching later labels.
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A square drawing area centred in the label, as wide as the label allows.
  const double side = std::min(rect.width(), rect.height()) - 4.0;
  const QPointF centre = QRectF(rect).center();
  const QRectF area(centre.x() - side / 2, centre.y() - side / 2, side, side);
  // The outline starts at the upper left of the speaker's body, runs out to the cone, which spans
  // 5 to 95 percent of the height, and returns along the bottom. All points are shares of side, so
  // the icon scales with the label.
  QPainterPath speaker;
  speaker.moveTo(area.left(), area.top() + side * 0.35);
  speaker.lineTo(area.left() + side * 0.3, area.top() + side * 0.35);
  speaker.lineTo(area.left() + side * 0.75, area.top() + side * 0.05);
  speaker.lineTo(area.left() + side * 0.75, area.top() + side * 0.95);
  speaker.lineTo(area.left() + side * 0.3, area.top() + side * 0.65);
  speaker.lineTo(area.left(), area.top() + side * 0.65);
  speaker.closeSubpath();
  const QColor colour = OsdMuteColor();
  painter.fillPath(speaker, colour);
  // The stroke through it says "no sound".
  painter.setPen(QPen(QColor(255, 40, 40), std::max(1.5, side / 8), Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.top()));
  painter.restore();
  PaintFrame(painter, rect);
}

void OsdPainter::PaintBackgroundMark(QPainter& painter, const QRect& rect) const {
  painter.fillRect(rect, colors_.label);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QPointF centre = QRectF(rect).center();
  // For a 25-pixel label the radius is 8: the ring's line is 2 wide and the dot's radius 4.8,
  // which leaves a gap between them.
  const double radius = std::min(rect.width(), rect.height()) * 0.32;
  painter.setPen(QPen(colors_.text, std::max(1.0, radius / 4)));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, radius, radius);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(230, 30, 30));
  painter.drawEllipse(centre, radius * 0.6, radius * 0.6);
  painter.restore();
  PaintFrame(painter, rect);
}

void OsdPainter::PaintBuffering(QPainter& painter, const QRect& rect, int step) const {
  painter.fillRect(rect, colors_.label);
  // In an 80 by 20 label each cell is 20 wide and each square 11, so the squares start 4, 24, 44
  // and 64 pixels from the left edge. Pixels left over by the division stay at the right.
  const int cell = rect.width() / 4;
  const int side = std::max(3, static_cast<int>(rect.height() * 0.55));
  painter.save();
  for (int i = 0; i < 4; ++i) {
    const QRect square(rect.left() + i * cell + (cell - side) / 2,
                       rect.top() + (rect.height() - side) / 2, side, side);
    painter.setPen(QPen(colors_.text, 1));
    // Only the current step's square is filled; the remainder lets step grow past 3.
    painter.setBrush(i == (step % 4) ? QBrush(colors_.text) : QBrush(Qt::NoBrush));
    painter.drawRect(square.adjusted(0, 0, -1, -1));
  }
  painter.restore();
  PaintFrame(painter, rect);
}

void OsdPainter::PaintLogLine(QPainter& painter, const QRect& rect, const QString& text) const {
  painter.fillRect(rect, colors_.label);
  QFont small = font_;
  small.setPixelSize(kOsdLogLineSpacing - 2);
  // The lines fill the label's whole height (it is a multiple of the spacing); the 9-pixel
  // font leaves room for the frame.
  const QRect inner = rect.adjusted(3, 0, -3, 0);
  // Break the text into lines of the label's width and keep the last ones that fit.
  QString lineText = text;
  lineText.replace(QLatin1Char('\n'), QChar::LineSeparator);  // breaks the log asks for
  // QTextLayout does not break at a plain newline, hence the separators put in above. One replaces
  // one character, so the line positions it reports fit lineText.
  QTextLayout layout(lineText, small);
  layout.beginLayout();
  std::vector<QString> lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(inner.width());
    // Trimming also removes the separator or blank at which the line was broken.
    lines.push_back(lineText.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  const int fit = std::max(1, inner.height() / kOsdLogLineSpacing);
  // Skips the oldest lines: with room for 3 and 5 lines in the text, first is 2 and the last three
  // are drawn from the top. The size is compared before subtracting, because the unsigned
  // difference would wrap round for a short text.
  const size_t first = lines.size() > static_cast<size_t>(fit) ? lines.size() - fit : 0;
  painter.setFont(small);
  for (size_t i = first; i < lines.size(); ++i) {
    const QRect lineRect(inner.left(),
                         inner.top() + static_cast<int>(i - first) * kOsdLogLineSpacing,
                         inner.width(), kOsdLogLineSpacing);
    painter.setPen(colors_.label);
    painter.drawText(lineRect.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    painter.setPen(colors_.text);
    painter.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
  }
  PaintFrame(painter, rect);
}

}  // namespace kvelo
