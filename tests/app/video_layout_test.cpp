#include "app/video_layout.h"

#include <gtest/gtest.h>

namespace kvelo {
namespace {

// Zoom and fit-to-width place the picture window so that the parts beyond the area are cut.
TEST(VideoLayout, ZoomAndFitPlaceThePictureWindow) {
  struct Case {
    int width, height, zoom, fit, border;
    LayoutRect expected;
  } cases[] = {
      {720, 576, 0, 0, 0, {0, 0, 720, 576}},
      {720, 576, 0, 0, 2, {-2, -2, 724, 580}},
      {720, 576, 20, 2, 0, {-72, -202, 864, 979}},
      {720, 576, 20, 2, 3, {-75, -205, 870, 985}},
      {720, 576, 0, 1, 0, {0, -63, 720, 702}},  // 0.11 × 576 = 63.36
      {640, 360, 10, 0, 0, {-32, -18, 704, 396}},
      {5, 5, 10, 0, 0, {0, 0, 5, 5}},  // 0.25 and 0.5 round to even
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VideoChildRect(c.width, c.height, c.zoom, c.fit, c.border), c.expected)
        << c.width << "x" << c.height << " zoom " << c.zoom << " fit " << c.fit;
  }
}

// The list panel is scale × 260 wide, at most 80 % of the window.
TEST(VideoLayout, ListPanelAndFont) {
  EXPECT_EQ(ListPanelWidth(1280, 100, 0), 260);
  EXPECT_EQ(ListPanelWidth(1280, 120, 17), 329);
  EXPECT_EQ(ListPanelWidth(300, 100, 0), 240);
  EXPECT_EQ(OsdFontHeight(720), 22);
  EXPECT_EQ(OsdFontHeight(1440), 44);
  EXPECT_EQ(OsdFontHeight(200), 10);
}

// Edges within 5 pixels of the work area's edges snap to them; others stay.
TEST(VideoLayout, SnapToWorkArea) {
  const LayoutRect area{0, 0, 1280, 800};
  EXPECT_EQ(SnapToArea({4, 300, 400, 300}, area, 5), (LayoutRect{0, 300, 400, 300}));
  EXPECT_EQ(SnapToArea({6, 300, 400, 300}, area, 5), (LayoutRect{6, 300, 400, 300}));
  EXPECT_EQ(SnapToArea({877, -3, 400, 300}, area, 5), (LayoutRect{880, 0, 400, 300}));
  EXPECT_EQ(SnapToArea({500, 503, 400, 300}, area, 5), (LayoutRect{500, 500, 400, 300}));
}

// The panel attaches when its top meets the video's bottom and the two overlap sideways.
TEST(VideoLayout, PanelAttachesBelowVideo) {
  const LayoutRect video{100, 100, 640, 360};
  EXPECT_TRUE(AttachesBelow({100, 460, 384, 67}, video, 5));
  EXPECT_TRUE(AttachesBelow({300, 464, 384, 67}, video, 5));
  EXPECT_FALSE(AttachesBelow({100, 470, 384, 67}, video, 5));
  EXPECT_FALSE(AttachesBelow({800, 460, 384, 67}, video, 5));
}

}  // namespace
}  // namespace kvelo
