#pragma once
// The geometry of the video area: where the engine's picture window sits for a zoom and a
// fit-to-width mode (the parts beyond the area are cropped), how wide the channel list panel
// is, and the on-screen font size. Pure functions; thread-safe.

namespace kvelo {

struct LayoutRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const LayoutRect&) const = default;
};

// The picture window for an area of width × height: zoom in percent, fit 0 (none), 1 (11 %
// of the height cut at top and bottom) or 2 (25 %), border the frame width around it.
LayoutRect VideoChildRect(int width, int height, int zoomPercent, int fit, int border);

// Width of the channel list panel: min(scroll-bar width (when shown) + round(scale × 260 /
// 100), round(0.8 × client width)).
int ListPanelWidth(int clientWidth, int scalePercent, int scrollBarWidth);

// Height of the on-screen font: max(round(width × 22 / 720), 10) pixels.
int OsdFontHeight(int areaWidth);

// Where a window moved to `window` ends up: an edge within `distance` pixels of the same edge
// of the work area snaps to it (left before right, top before bottom).
LayoutRect SnapToArea(const LayoutRect& window, const LayoutRect& area, int distance);

// True when an undocked main window at `panel` counts as attached below the video window at
// `video`: its top within `distance` pixels of the video's bottom edge, or its left edge within
// `distance` pixels of the video's left edge while touching its bottom.
bool AttachesBelow(const LayoutRect& panel, const LayoutRect& video, int distance);

}  // namespace kvelo
