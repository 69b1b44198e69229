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
  const int cut = Round(k * height);
  LayoutRect rect;
  rect.x = -Round(width * zoomPercent / 200.0) - border;
  rect.y = -Round(height * zoomPercent / 200.0) - border - cut;
  rect.width = width + Round(width * zoomPercent / 100.0) + 2 * border;
  rect.height = height + Round(height * zoomPercent / 100.0) + 2 * border + 2 * cut;
  return rect;
}

int ListPanelWidth(int clientWidth, int scalePercent, int scrollBarWidth) {
  return std::min(scrollBarWidth + Round(scalePercent * 260 / 100.0), Round(0.8 * clientWidth));
}

int OsdFontHeight(int areaWidth) { return std::max(Round(areaWidth * 22 / 720.0), 10); }

}  // namespace kvelo
