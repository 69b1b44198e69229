/*
 * Computes pixel geometry: the picture rectangle for a zoom and fit mode, the list panel's width,
 * edge snapping, the attachment test and the on-screen font height. The functions keep no state,
 * so they can be called in any order.
 */
#include "app/video_layout.h"

#include <algorithm>
#include <cmath>

namespace kvelo {
namespace {

// Halves go to the even neighbour, as everywhere in the program.
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

LayoutRect VideoChildRect(int width, int height, int zoomPercent, int fit, int border) {
  const double k = fit == 1 ? 0.11 : fit == 2 ? 0.25 : 0.0;
  // Fit 2 on a height of 720 gives cut = 180: the picture moves up by 180 and grows by 360, so
  // equal strips fall outside at top and bottom.
  const int cut = Round(k * height);
  LayoutRect rect;
  // Dividing by 200 takes half of the growth, which keeps the picture centred: width 1000 at zoom
  // 10 grows by 100 and starts at -50.
  rect.x = -Round(width * zoomPercent / 200.0) - border;
  rect.y = -Round(height * zoomPercent / 200.0) - border - cut;
  rect.width = width + Round(width * zoomPercent / 100.0) + 2 * border;
  rect.height = height + Round(height * zoomPercent / 100.0) + 2 * border + 2 * cut;
  return rect;
}

int ListPanelWidth(int clientWidth, int scalePercent, int scrollBarWidth) {
  return std::min(scrollBarWidth + Round(scalePercent * 260 / 100.0), Round(0.8 * clientWidth));
}

LayoutRect SnapToArea(const LayoutRect& window, const LayoutRect& area, int distance) {
  LayoutRect snapped = window;
  // The bounds are inclusive: with distance 10, a gap of exactly 10 in either direction still
  // snaps.
  auto near = [distance](int a, int b) { return a - b <= distance && b - a <= distance; };
  if (near(window.x, area.x)) {
    snapped.x = area.x;
  } else if (near(window.x + window.width, area.x + area.width)) {
    snapped.x = area.x + area.width - window.width;
  }
  if (near(window.y, area.y)) {
    snapped.y = area.y;
  } else if (near(window.y + window.height, area.y + area.height)) {
    snapped.y = area.y + area.height - window.height;
  }
  return snapped;
}

bool AttachesBelow(const LayoutRect& panel, const LayoutRect& video, int distance) {
  const int bottom = video.y + video.height;
  const bool belowEdge = panel.y - bottom <= distance && bottom - panel.y <= distance;
  const bool overlaps = panel.x < video.x + video.width && video.x < panel.x + panel.width;
  return belowEdge && overlaps;
}

int OsdFontHeight(int areaWidth) { return std::max(Round(areaWidth * 22 / 720.0), 10); }

}  // namespace kvelo
