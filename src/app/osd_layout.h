#pragma once
// Where the labels of the on-screen display sit over a video area: the information box at the
// bottom, the channel line and the clock at the top left, the mute icon at the top right, the
// recording label and the background-recording mark at the box's place, the preprocessor's
// log line and the buffering indicator. Everything follows from the area's size and the
// metrics of the display font (whose pixel height is OsdFontHeight of the area's width), so
// the video layout recomputes it whenever the area changes. Pure functions; thread-safe.
#include <string_view>

#include "app/video_layout.h"

namespace kvelo {

// The text measurements the layout needs, of the display font at OsdFontHeight(area width).
// The Qt side answers with QFontMetrics; tests give fixed numbers.
class OsdTextMetrics {
 public:
  virtual ~OsdTextMetrics() = default;
  // Advance width in pixels of a UTF-8 text.
  virtual int TextWidth(std::string_view text) const = 0;
  // Height in pixels of a UTF-8 text on one line (the font's line height for ordinary text).
  virtual int TextHeight(std::string_view text) const = 0;
};

struct OsdLayout {
  int fontHeight = 0;    // pixel height of the display font
  int margin = 0;        // the width of "_"
  int shadowOffset = 1;  // how far the text shadow lies below the text
  LayoutRect box;
  LayoutRect channelLine;  // sized to its text, at most box width − mute width − 2
  LayoutRect clock;
  LayoutRect recording;
  LayoutRect backgroundMark;
  LayoutRect mute;  // 1.3 em wide: 1.3 × "x" of a symbol font, whose glyphs are one em wide
  LayoutRect logLine;
  LayoutRect buffering;
  // The programme after the running one: right above the box, flush with its right end (where
  // the running programme's end time stands), sized to its text, at most the box's width.
  LayoutRect upcoming;
};

// The layout over `area` (coordinates of the surface the labels are placed on). The channel
// line is as wide as channelLineText, the upcoming-programme label as upcomingText. logoBottom
// is the bottom edge of the background logo relative to the area's top (the buffering
// indicator sits below it); a negative value centres the indicator in the area. Tiny areas
// give empty (zero-width) rectangles, never negative ones.
OsdLayout ComputeOsdLayout(const LayoutRect& area, const OsdTextMetrics& metrics,
                           std::string_view channelLineText, int logoBottom,
                           std::string_view upcomingText = {});

// The gap in pixels between the box and the upcoming-programme label above it.
inline constexpr int kOsdUpcomingGap = 2;

// Shadow offset of text in a box of this height: 2 pixels when height / 1.8 exceeds 25, else 1.
int OsdShadowOffset(int boxHeight);

// Height of the log line over an area of this height: round(0.12 × height) less its remainder
// modulo 11 (whole 11-pixel lines), clamped to 11 … 77.
int OsdLogLineHeight(int areaHeight);

// The log line's text lines are this many pixels apart.
inline constexpr int kOsdLogLineSpacing = 11;

// Height of the buffering indicator for a font height: 0.7 of it, at least 9 pixels (its width
// is six times its height).
int OsdBufferingHeight(int fontHeight);

}  // namespace kvelo
