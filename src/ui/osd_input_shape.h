#pragma once
// Narrows where a top-level window takes mouse input, independently of where it is drawn: on
// X11 the window's input shape (Shape extension) becomes the region, so presses elsewhere go
// to the windows below. Other platforms keep their default (input where the window is drawn).
// User-interface thread only.
class QRegion;
class QWidget;

namespace kvelo {

// region is in the window's logical coordinates; an empty region lets every press through.
// Returns false when the platform has no input shapes (nothing was changed).
bool SetInputRegion(QWidget* window, const QRegion& region);

}  // namespace kvelo
