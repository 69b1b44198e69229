#include "app/osd_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kvelo {
namespace {

// Fixed metrics that scale with the font like a real one: every character is 0.5 of the font
// height wide, "_" 0.45 and "x" 0.55; a line is 1.2 font heights high.
class FixedMetrics : public OsdTextMetrics {
 public:
  explicit FixedMetrics(int fontHeight) : font_(fontHeight) {}
  int TextWidth(std::string_view text) const override {
    double width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if ((c & 0xC0) == 0x80) continue;  // continuation bytes of UTF-8
      width += c == '_' ? 0.45 : c == 'x' ? 0.55 : 0.5;
    }
    return static_cast<int>(width * font_ + 0.5);
  }
  int TextHeight(std::string_view) const override { return static_cast<int>(1.2 * font_ + 0.5); }

 private:
  int font_;
};

OsdLayout LayoutFor(int width, int height, std::string_view line = " 12. Первый канал  ",
                    int logoBottom = -1) {
  FixedMetrics metrics(OsdFontHeight(width));
  return ComputeOsdLayout({0, 0, width, height}, metrics, line, logoBottom);
}

// The proportions of every label for several area sizes: font, margin, box at the bottom, the
// top row, the indicators at the box's place and the corner labels.
TEST(OsdLayoutTest, LabelsFollowTheAreaAndFont) {
  struct Case {
    int width, height;
    int font, margin, boxHeight, shadow;
  };
  for (const Case& c : {Case{720, 576, 22, 10, 34, 1}, Case{1280, 720, 39, 18, 61, 2},
                        Case{1920, 1080, 59, 27, 92, 2}, Case{320, 240, 10, 5, 16, 1},
                        Case{100, 80, 10, 5, 16, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const OsdLayout l = LayoutFor(c.width, c.height);
    EXPECT_EQ(l.fontHeight, c.font);
    EXPECT_EQ(l.margin, c.margin);
    EXPECT_EQ(l.shadowOffset, c.shadow);
    const FixedMetrics metrics(c.font);

    // The box: margin from the left, width less both margins, m + 1 above the bottom.
    EXPECT_EQ(l.box, (LayoutRect{c.margin, c.height - c.margin - 1 - c.boxHeight,
                                 c.width - 2 * c.margin, c.boxHeight}));
    // The mute icon at the top right, 1.3 × "x" of the symbol font (one em) wide.
    const int muteWidth = static_cast<int>(std::nearbyint(1.3 * c.font));
    EXPECT_EQ(l.mute,
              (LayoutRect{c.width - c.margin - muteWidth, c.margin, muteWidth, c.boxHeight}));
    // The channel line and the clock at the top left, as high as the box.
    EXPECT_EQ(l.channelLine.x, l.box.x);
    EXPECT_EQ(l.channelLine.y, c.margin);
    EXPECT_EQ(l.channelLine.height, c.boxHeight);
    EXPECT_EQ(l.clock, (LayoutRect{l.box.x, c.margin, metrics.TextWidth(" 00:00 "), c.boxHeight}));
    // Recording label at the box's place, 40 % of its width; the background mark a square of
    // the box height at the bottom right.
    EXPECT_EQ(l.recording,
              (LayoutRect{l.box.x, l.box.y, static_cast<int>(std::nearbyint(0.4 * l.box.width)),
                          c.boxHeight}));
    EXPECT_EQ(l.backgroundMark,
              (LayoutRect{c.width - c.margin - c.boxHeight, l.box.y, c.boxHeight, c.boxHeight}));
    EXPECT_EQ(l.backgroundMark.x + l.backgroundMark.width, l.box.x + l.box.width);
    // The log line starts at two thirds of the free width and ends at the right margin.
    EXPECT_NEAR(l.logLine.x - l.box.x, 2.0 * l.box.width / 3.0, 0.5);
    EXPECT_EQ(l.logLine.x + l.logLine.width, l.box.x + l.box.width);
    EXPECT_GE(l.logLine.y, l.mute.y + l.mute.height);
  }
}

// The channel line is as wide as its text but never reaches the mute icon.
TEST(OsdLayoutTest, ChannelLineWidthIsCapped) {
  const FixedMetrics metrics(22);
  EXPECT_EQ(LayoutFor(720, 576, " 7 ").channelLine.width, metrics.TextWidth(" 7 "));
  const std::string longLine = " 1. " + std::string(200, 'W') + "  ";
  const OsdLayout l = LayoutFor(720, 576, longLine);
  EXPECT_EQ(l.channelLine.width, l.box.width - l.mute.width - 2);
  EXPECT_LT(l.channelLine.x + l.channelLine.width, l.mute.x);
}

// The label of the programme that follows stands right above the box, flush with its right
// end, as wide as its text but never wider than the box; without a text it is empty.
TEST(OsdLayoutTest, UpcomingLabelAboveTheBoxAtItsRightEnd) {
  const FixedMetrics metrics(22);
  const std::string text = " → 21:30 Погода ";
  const OsdLayout l = ComputeOsdLayout({0, 0, 720, 576}, metrics, " 1 ", -1, text);
  EXPECT_EQ(l.upcoming, (LayoutRect{l.box.x + l.box.width - metrics.TextWidth(text),
                                    l.box.y - kOsdUpcomingGap - l.box.height,
                                    metrics.TextWidth(text), l.box.height}));
  const OsdLayout wide =
      ComputeOsdLayout({0, 0, 720, 576}, metrics, " 1 ", -1, std::string(300, 'W'));
  EXPECT_EQ(wide.upcoming.x, wide.box.x);
  EXPECT_EQ(wide.upcoming.width, wide.box.width);
  EXPECT_EQ(LayoutFor(720, 576).upcoming.width, 0);
}

// Log line height: round(0.12 × h) less its remainder modulo 11, within 11 … 77.
TEST(OsdLayoutTest, LogLineHeightInWholeLines) {
  struct Case {
    int areaHeight, expected;
  };
  for (const Case& c :
       {Case{30, 11}, Case{100, 11}, Case{183, 22}, Case{200, 22}, Case{275, 33}, Case{576, 66},
        Case{641, 77}, Case{720, 77}, Case{1080, 77}, Case{5000, 77}}) {
    EXPECT_EQ(OsdLogLineHeight(c.areaHeight), c.expected) << c.areaHeight;
    EXPECT_EQ(OsdLogLineHeight(c.areaHeight) % kOsdLogLineSpacing, 0);
  }
  EXPECT_EQ(LayoutFor(720, 576).logLine.height, 66);
}

// The buffering indicator: 0.7 of the font height (at least 9), six times as wide, centred,
// below the logo when its bottom is known.
TEST(OsdLayoutTest, BufferingIndicatorBelowTheLogo) {
  EXPECT_EQ(OsdBufferingHeight(22), 15);
  EXPECT_EQ(OsdBufferingHeight(10), 9);
  EXPECT_EQ(OsdBufferingHeight(12), 9);
  EXPECT_EQ(OsdBufferingHeight(59), 41);
  const OsdLayout below = LayoutFor(720, 576, " 1 ", 368);
  EXPECT_EQ(below.buffering, (LayoutRect{(720 - 90) / 2, 368 + 10, 90, 15}));
  const OsdLayout centred = LayoutFor(720, 576, " 1 ", -1);
  EXPECT_EQ(centred.buffering.y, (576 - 15) / 2);
  EXPECT_EQ(centred.buffering.x * 2 + centred.buffering.width, 720);
}

// Shadows: 1 pixel, 2 when the box height divided by 1.8 exceeds 25; a tiny area gives no
// negative sizes and an offset area moves every label with it.
TEST(OsdLayoutTest, ShadowTinyAreaAndOffset) {
  EXPECT_EQ(OsdShadowOffset(45), 1);
  EXPECT_EQ(OsdShadowOffset(46), 2);
  const OsdLayout tiny = LayoutFor(40, 30);
  for (const LayoutRect& r : {tiny.box, tiny.channelLine, tiny.clock, tiny.recording, tiny.mute,
                              tiny.logLine, tiny.buffering, tiny.backgroundMark, tiny.upcoming}) {
    EXPECT_GE(r.width, 0);
    EXPECT_GE(r.height, 0);
  }
  FixedMetrics metrics(22);
  const OsdLayout base = ComputeOsdLayout({0, 0, 720, 576}, metrics, " 1 ", -1);
  const OsdLayout moved = ComputeOsdLayout({300, 40, 720, 576}, metrics, " 1 ", -1);
  EXPECT_EQ(moved.box.x - base.box.x, 300);
  EXPECT_EQ(moved.box.y - base.box.y, 40);
  EXPECT_EQ(moved.mute.x - base.mute.x, 300);
  EXPECT_EQ(moved.buffering.y - base.buffering.y, 40);
}

}  // namespace
}  // namespace kvelo
