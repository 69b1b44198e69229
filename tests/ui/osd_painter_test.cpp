// The on-screen display's painter on an image: the split background at the progress, the
// shadowed text, the frame, the drawn icons; and the layout with real font metrics.
#include "ui/osd_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <map>

#include "app/osd_records.h"
#include "ui_app.h"

namespace kvelo {
namespace {

bool Near(QRgb pixel, const QColor& colour, int tolerance = 12) {
  return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
         std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
         std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The colour most pixels of column x (between the frame rows) have.
QRgb ColumnColour(const QImage& image, int x, const QRect& box) {
  std::map<QRgb, int> counts;
  for (int y = box.top() + 1; y < box.bottom(); ++y) ++counts[image.pixel(x, y)];
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

// Lowest row in the rectangle that has a pixel near the colour; -1 when none.
int LowestRow(const QImage& image, const QRect& area, const QColor& colour) {
  for (int y = area.bottom(); y >= area.top(); --y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Near(image.pixel(x, y), colour, 30)) return y;
  return -1;
}

int CountNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 30) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      count += Near(image.pixel(x, y), colour, tolerance);
  return count;
}

QFont DisplayFont(int pixels) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  return font;
}

class OsdPainterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(test::UiApp(), nullptr); }

  // Paints with the painter into a fresh image, filled with a colour no label uses.
  QImage Paint(QSize size, int shadow, const std::function<void(QPainter&, OsdPainter&)>& draw) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0, 200, 0));
    QPainter painter(&image);
    OsdPainter osd(colors, DisplayFont(22), shadow);
    draw(painter, osd);
    painter.end();
    return image;
  }

  OsdColors colors;
  QColor rest = OsdBlend(colors.label, colors.text, kOsdRestShare);
  QColor frame = OsdBlend(colors.label, colors.text, kOsdFrameShare);
};

// The box's background is split at the progress: label colour left of it, the blend right of
// it, for channel records (thousandths) and adjustments (percent); messages have no split, and
// a record with another tag is an empty framed box.
TEST_F(OsdPainterTest, BackgroundSplitsAtTheProgress) {
  const QRect box(10, 5, 600, 34);
  struct Case {
    std::string record;
    int splitX;  // -1: no split, the whole box in the label colour
    bool text;
  };
  for (const Case& c : {Case{"$ch|12|400|21:00|21:30|Новости|", 10 + 240, true},
                        Case{OsdAdjustmentRecord(0, "Громкость", 37, "37%"), 10 + 222, true},
                        Case{"$ch|1|1000|10:00|11:00|Конец|", 10 + 600, true},
                        Case{OsdMessageRecord("Телепрограмма успешно обновлена"), -1, true},
                        Case{"$weird|1|", -1, false}, Case{"$ch|12||21:00|21:30|x|", -1, false}}) {
    SCOPED_TRACE(c.record);
    const QImage image = Paint(
        QSize(620, 44), 1, [&](QPainter& p, OsdPainter& osd) { osd.PaintBox(p, box, c.record); });
    EXPECT_TRUE(Near(image.pixel(box.left(), box.top()), frame, 2));
    EXPECT_TRUE(Near(image.pixel(box.right(), box.bottom()), frame, 2));
    EXPECT_TRUE(Near(image.pixel(box.right() + 2, box.top()), QColor(0, 200, 0), 0));
    if (c.splitX < 0) {
      EXPECT_TRUE(Near(ColumnColour(image, box.left() + 3, box), colors.label, 2));
      EXPECT_TRUE(Near(ColumnColour(image, box.right() - 3, box), colors.label, 2));
    } else {
      EXPECT_EQ(OsdPainter::SplitX(box, ParseOsdRecord(c.record).progress.value_or(0)), c.splitX);
      EXPECT_TRUE(Near(ColumnColour(image, c.splitX - 2, box), colors.label, 2));
      if (c.splitX < box.right() - 2) {
        EXPECT_TRUE(Near(ColumnColour(image, c.splitX + 2, box), rest, 2));
      }
    }
    EXPECT_EQ(CountNear(image, box, colors.text, 20) > 20, c.text);
  }
}

// Text is drawn over a shadow in the label colour, 1 pixel lower, or 2 in a tall box.
TEST_F(OsdPainterTest, TextShadowOffset) {
  for (int shadow : {1, 2}) {
    const QRect box(0, 0, 400, 40);
    // Progress 0: the whole background is the lighter blend, where the shadow shows.
    const QImage image = Paint(QSize(400, 40), shadow, [&](QPainter& p, OsdPainter& osd) {
      osd.PaintBox(p, box, OsdAdjustmentRecord(0, "Громкость", 0, "0%"));
    });
    const QRect inner = box.adjusted(2, 2, -2, -2);
    const int textBottom = LowestRow(image, inner, colors.text);
    const int shadowBottom = LowestRow(image, inner, colors.label);
    ASSERT_GT(textBottom, 0);
    EXPECT_EQ(shadowBottom - textBottom, shadow);
  }
}

// The channel record puts the times at the two ends of the top line and the lower line
// between them, starting after the indent.
TEST_F(OsdPainterTest, ChannelRecordTimesAtTheEnds) {
  const QRect box(0, 0, 700, 34);
  const QImage image = Paint(QSize(700, 34), 1, [&](QPainter& p, OsdPainter& osd) {
    osd.PaintBox(p, box, "$ch|5|500|06:00|07:00|" + std::string(80, 'W') + "|");
  });
  const QFontMetrics metrics(DisplayFont(22));
  const int indent = metrics.horizontalAdvance(" 07:00 ");
  const int timeWidth = metrics.horizontalAdvance("07:00");
  // Text in the left and right time slots and in the middle.
  EXPECT_GT(CountNear(image, QRect(1, 1, indent - 2, 20), colors.text), 10);
  EXPECT_GT(CountNear(image, QRect(699 - indent + 2, 1, indent - 3, 20), colors.text), 10);
  EXPECT_GT(CountNear(image, QRect(indent, 1, 300, 32), colors.text), 50);
  // The long title is cut before the right time's slot: nothing of it in the bottom rows
  // between the slot and the right time's first glyph.
  const int titleEnd = 700 - indent;
  const int rightTimeLeft = 699 - 1 - metrics.horizontalAdvance(" ") - timeWidth;
  EXPECT_EQ(CountNear(image, QRect(titleEnd + 1, 26, std::max(1, rightTimeLeft - titleEnd), 6),
                      colors.text),
            0);
}

// The icons are shapes: the mute icon in the red-silver blend, the background mark with a red
// disc, the buffering squares with the filled one at the step.
TEST_F(OsdPainterTest, IconsAreDrawnShapes) {
  const QImage mute = Paint(QSize(20, 34), 1, [](QPainter& p, OsdPainter& osd) {
    osd.PaintMuteIcon(p, QRect(0, 0, 20, 34));
  });
  EXPECT_GT(CountNear(mute, QRect(1, 1, 18, 32), OsdMuteColor(), 20), 15);
  const QImage mark = Paint(QSize(34, 34), 1, [](QPainter& p, OsdPainter& osd) {
    osd.PaintBackgroundMark(p, QRect(0, 0, 34, 34));
  });
  EXPECT_TRUE(Near(mark.pixel(17, 17), QColor(230, 30, 30), 10));
  EXPECT_TRUE(Near(mark.pixel(3, 3), OsdColors().label, 2));

  for (int step = 0; step < 4; ++step) {
    const QImage bar = Paint(QSize(90, 15), 1, [step](QPainter& p, OsdPainter& osd) {
      osd.PaintBuffering(p, QRect(0, 0, 90, 15), step);
    });
    for (int cell = 0; cell < 4; ++cell) {
      const QRgb centre = bar.pixel(cell * 22 + 11, 7);
      EXPECT_TRUE(Near(centre, cell == step ? colors.text : colors.label, 2))
          << "step " << step << " cell " << cell;
    }
  }
}

// The log line shows the last wrapped lines that fit, 11 pixels apart: here the long first
// line's wrapped end and the short last line, not the first line's start.
TEST_F(OsdPainterTest, LogLineKeepsTheLastLines) {
  const QString text =
      "first words go here and more words follow to fill a few lines of "
      "the narrow label until the line ends\nend";
  const QImage image = Paint(QSize(120, 22), 1, [&](QPainter& p, OsdPainter& osd) {
    osd.PaintLogLine(p, QRect(0, 0, 120, 22), text);
  });
  EXPECT_GT(CountNear(image, QRect(2, 1, 116, 10), colors.text, 60), 5);
  EXPECT_GT(CountNear(image, QRect(2, 12, 40, 9), colors.text, 60), 5);  // "end"
  EXPECT_EQ(CountNear(image, QRect(60, 12, 58, 9), colors.text, 60), 0);
}

// With the real font metrics the layout keeps its rules: the box m + 1 above the bottom, the
// mute icon 1.3 em wide at the top right, the box 1.3 line heights high.
TEST_F(OsdPainterTest, LayoutWithRealFontMetrics) {
  for (int width : {320, 720, 1280}) {
    const int height = width * 9 / 16;
    const QFont font = DisplayFont(OsdFontHeight(width));
    const QtOsdTextMetrics metrics(font);
    const QFontMetrics qt(font);
    const OsdLayout l = ComputeOsdLayout({0, 0, width, height}, metrics, " 1. Канал  ", -1);
    EXPECT_EQ(l.margin, qt.horizontalAdvance("_"));
    EXPECT_GT(l.margin, 0);
    EXPECT_EQ(l.box.y + l.box.height, height - l.margin - 1);
    EXPECT_EQ(l.box.height, static_cast<int>(std::nearbyint(1.3 * qt.height())));
    EXPECT_GE(l.box.height, OsdFontHeight(width));
    EXPECT_EQ(l.mute.width, static_cast<int>(std::nearbyint(1.3 * OsdFontHeight(width))));
    EXPECT_EQ(l.mute.x + l.mute.width, width - l.margin);
    EXPECT_EQ(l.channelLine.width,
              static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(" 1. Канал  "))));
  }
}

}  // namespace
}  // namespace kvelo
