/*
 * Replaces a window's X11 input shape with a region converted to device pixels. Every precondition
 * (a window, the xcb platform, a display connection, the Shape extension) is checked before the
 * first change, so a false result leaves the window as it was.
 */
#include "ui/osd_input_shape.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <vector>

// Xlib last: its macros (None, Bool, ...) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace kvelo {

bool SetInputRegion(QWidget* window, const QRegion& region) {
  if (!window || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  int eventBase = 0, errorBase = 0;
  if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return false;
  // The shape is in device pixels.
  const double ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
  std::vector<XRectangle> rects;
  for (const QRect& rect : region) {
    rects.push_back({static_cast<short>(std::lround(rect.x() * ratio)),
                     static_cast<short>(std::lround(rect.y() * ratio)),
                     static_cast<unsigned short>(std::lround(rect.width() * ratio)),
                     static_cast<unsigned short>(std::lround(rect.height() * ratio))});
  }
  // ShapeSet replaces the former input shape instead of adding to it; with no rectangles the
  // window takes no pointer input at all.
  XShapeCombineRectangles(display, static_cast<::Window>(window->winId()), ShapeInput, 0, 0,
                          rects.data(), static_cast<int>(rects.size()), ShapeSet, Unsorted);
  // Xlib buffers requests; without the flush the new shape could wait for later traffic.
  XFlush(display);
  return true;
}

}  // namespace kvelo
