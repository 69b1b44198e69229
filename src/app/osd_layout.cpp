#include "app/osd_layout.h"

#include <algorithm>
#include <cmath>

namespace kvelo {
namespace {

// Halves go to the even neighbour, as everywhere in the program.
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }

LayoutRect Rect(int x, int y, int width, int height) {
  return {x, y, std::max(0, width), std::max(0, height)};
}

}  // namespace

int OsdShadowOffset(int boxHeight) { return boxHeight / 1.8 > 25 ? 2 : 1; }

int OsdLogLineHeight(int areaHeight) {
  const int height = Round(0.12 * areaHeight);
  return std::clamp(height - height % kOsdLogLineSpacing, kOsdLogLineSpacing,
                    7 * kOsdLogLineSpacing);
}

int OsdBufferingHeight(int fontHeight) { return std::max(Round(0.7 * fontHeight), 9); }

OsdLayout ComputeOsdLayout(const LayoutRect& area, const OsdTextMetrics& metrics,
                           std::string_view channelLineText, int logoBottom,
                           std::string_view upcomingText) {
  OsdLayout layout;
  layout.fontHeight = OsdFontHeight(area.width);
  const int m = metrics.TextWidth("_");
  layout.margin = m;
  const int right = area.x + area.width;
  const int bottom = area.y + area.height;
  const int boxHeight = Round(1.3 * metrics.TextHeight("|"));
  layout.shadowOffset = OsdShadowOffset(boxHeight);

  layout.box = Rect(area.x + m, bottom - (m + 1) - boxHeight, area.width - 2 * m, boxHeight);
  const LayoutRect& box = layout.box;

  // 1.3 times the width of "x" in the symbol font the icon's glyphs come from, whose glyphs are
  // one em wide; the icon is drawn as a shape in that place.
  const int muteWidth = Round(1.3 * layout.fontHeight);
  layout.mute = Rect(right - m - muteWidth, area.y + m, muteWidth, boxHeight);

  const int lineWidth =
      std::min(metrics.TextWidth(channelLineText), box.width - layout.mute.width - 2);
  layout.channelLine = Rect(box.x, area.y + m, lineWidth, boxHeight);
  layout.clock = Rect(box.x, area.y + m, metrics.TextWidth(" 00:00 "), boxHeight);

  const int upcomingWidth =
      upcomingText.empty() ? 0 : std::min(metrics.TextWidth(upcomingText), box.width);
  layout.upcoming = Rect(box.x + box.width - upcomingWidth, box.y - kOsdUpcomingGap - boxHeight,
                         upcomingWidth, boxHeight);

  layout.recording = Rect(box.x, box.y, Round(0.4 * box.width), boxHeight);
  layout.backgroundMark = Rect(right - m - boxHeight, box.y, boxHeight, boxHeight);

  // The log line takes the last third of the width between the margins, below the top row.
  const int logLeft = box.x + Round(2.0 * box.width / 3.0);
  layout.logLine = Rect(logLeft, layout.channelLine.y + boxHeight + m, box.x + box.width - logLeft,
                        OsdLogLineHeight(area.height));

  const int indicatorHeight = OsdBufferingHeight(layout.fontHeight);
  const int indicatorWidth = 6 * indicatorHeight;
  const int indicatorTop =
      logoBottom >= 0 ? area.y + logoBottom + m : area.y + (area.height - indicatorHeight) / 2;
  layout.buffering = Rect(area.x + (area.width - indicatorWidth) / 2, indicatorTop, indicatorWidth,
                          indicatorHeight);
  return layout;
}

}  // namespace kvelo
