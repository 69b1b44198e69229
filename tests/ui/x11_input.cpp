/*
 * Turns test actions into XTEST requests, over a connection opened and closed again for each
 * click, move or key. OpenWithTest yields a display only if the extension is there, and its caller
 * must close it. TypeText maps characters to keysym names and sends them one by one through
 * PressKey.
 */
#include "x11_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace kvelo::test {
namespace {

// The display with XTEST, or null.
Display* OpenWithTest() {
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  if (!display) return nullptr;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return display;
}

}  // namespace

bool ClickAt(int x, int y, int button) {
  Display* display = OpenWithTest();
  if (!display) return false;
  // The last argument is a delay in milliseconds; CurrentTime is zero, so the event is sent at
  // once.
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, static_cast<unsigned>(button), True, CurrentTime);
  // The release follows the press after 30 ms.
  XTestFakeButtonEvent(display, static_cast<unsigned>(button), False, 30);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool MovePointer(int x, int y) {
  Display* display = OpenWithTest();
  if (!display) return false;
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool PressKey(const std::string& keysymName) {
  const KeySym keysym = XStringToKeysym(keysymName.c_str());
  if (keysym == NoSymbol) return false;
  Display* display = OpenWithTest();
  if (!display) return false;
  // The keycode names a key without its shift level, and no modifier is sent: on a usual keyboard
  // "A" would type "a".
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code != 0) {
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, 20);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return code != 0;
}

bool TypeText(const std::string& text) {
  for (char c : text) {
    std::string name;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name = std::string(1, c);
    } else if (c == '/') {
      name = "slash";
    } else if (c == '.') {
      name = "period";
    } else if (c == '-') {
      name = "minus";
    } else if (c == ' ') {
      name = "space";
    } else {
      // Characters before the refused one stay typed: "ab?" sends a and b, then returns false.
      return false;
    }
    if (!PressKey(name)) return false;
  }
  return true;
}

}  // namespace kvelo::test
