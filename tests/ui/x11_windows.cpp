/*
 * Asks the X server about the windows of any program on the test display. The queries share one
 * pattern: open a connection, swap in IgnoreErrors, read the tree or a property, put the previous
 * handler back and close. The handler is process-wide and Xlib's default one ends the process, so
 * it has to be swapped before the first request and restored on the way out. Title, ClassOf and
 * WindowPid turn missing properties into empty text or 0 rather than failures. PointerTo sends
 * input instead and leaves the handler alone.
 */
#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "x11_input.h"

namespace kvelo::test {
namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so the bytes above 127 of a UTF-8
  // title must arrive as unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
std::string Title(Display* display, Window window) {
  std::string title;
  const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so up to 4096 bytes are read and a longer title is cut. A
  // property of another type gives no items, and the WM_NAME fallback applies.
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

std::string ClassOf(Display* display, Window window) {
  XClassHint hint = {};
  if (!XGetClassHint(display, window, &hint)) return {};
  // Gives "name/class"; a missing half stays empty but the slash remains.
  std::string text = std::string(hint.res_name ? hint.res_name : "") + "/" +
                     (hint.res_class ? hint.res_class : "");
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return text;
}

// Adds a matching window before its descendants and goes on into them either way, so nested
// matches are listed too.
void Walk(Display* display, Window window, std::vector<std::string>& found) {
  const std::string title = Title(display, window);
  const std::string klass = ClassOf(display, window);
  if (Lower(title).find("vlc") != std::string::npos ||
      Lower(klass).find("vlc") != std::string::npos) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(window));
    found.push_back(std::string(id) + " \"" + title + "\" " + klass);
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // Fails when the window is already gone; its branch is then skipped and the siblings are still
  // walked.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) Walk(display, children[i], found);
  if (children) XFree(children);
}

long WindowPid(Display* display, Window window) {
  long pid = 0;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data) {
    // Xlib delivers items of format 32 as longs, even where a long has 64 bits, so the value is
    // read as unsigned long.
    if (count == 1) pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

// Windows may vanish while the tree is walked; such errors are expected and ignored.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

std::vector<std::string> EngineOwnWindows() {
  std::vector<std::string> found;
  const char* name = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(name);
  if (!display) return found;
  auto* previous = XSetErrorHandler(&IgnoreErrors);
  // Other clients' requests wait until the ungrab, so the tree holds still during the walk.
  XGrabServer(display);
  Walk(display, DefaultRootWindow(display), found);
  XUngrabServer(display);
  // Flushes the ungrab and brings in outstanding errors while IgnoreErrors is still in place.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

bool WindowExists(unsigned long id) {
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  if (!display) return false;
  auto* previous = XSetErrorHandler(&IgnoreErrors);
  XWindowAttributes attributes;
  // The call waits for the server's reply, so the error for an unknown id is dealt with before the
  // handler goes back.
  const bool exists = XGetWindowAttributes(display, static_cast<Window>(id), &attributes) != 0;
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return exists;
}

std::vector<std::string> WindowStates(unsigned long id) {
  std::vector<std::string> states;
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  if (!display) return states;
  auto* previous = XSetErrorHandler(&IgnoreErrors);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, static_cast<Window>(id),
                         XInternAtom(display, "_NET_WM_STATE", False), 0, 1024, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      if (char* name = XGetAtomName(display, atoms[i])) {
        states.emplace_back(name);
        XFree(name);
      }
    }
    XFree(data);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return states;
}

std::optional<X11Window> FindViewableWindow(const std::string& title, long pid) {
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  if (!display) return std::nullopt;
  auto* previous = XSetErrorHandler(&IgnoreErrors);
  std::optional<X11Window> found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    // Children come bottom to top, so of several matches the lowest in the stack wins.
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
      if (attributes.map_state != IsViewable || Title(display, children[i]) != title) continue;
      const long owner = WindowPid(display, children[i]);
      // A window without _NET_WM_PID has owner 0 and is passed over whenever a pid is asked for.
      if (pid != 0 && owner != pid) continue;
      // Positions are relative to the parent, which is the root here, so x and y are screen
      // positions.
      found = X11Window{children[i],      attributes.x,      attributes.y,
                        attributes.width, attributes.height, owner};
    }
    if (children) XFree(children);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

void PointerTo(int x, int y, bool click) {
  if (click) {
    ClickAt(x, y);
    return;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
}

unsigned long FocusedTopLevel() {
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  if (!display) return 0;
  auto* previous = XSetErrorHandler(&IgnoreErrors);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const Window rootWindow = DefaultRootWindow(display);
  // Stays 0 too when a window on the way up has vanished and XQueryTree fails.
  Window result = 0;
  // Up the tree to the child of the root.
  for (Window window = focus; window != None && window != PointerRoot && window != rootWindow;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == rootWindow) {
      result = window;
      break;
    }
    // With the focus on B inside A inside the root, the first round climbs to A; the second finds
    // the root as A's parent and yields A.
    window = parent;
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return result;
}

std::vector<TopLevelWindow> ViewableTopLevels() {
  std::vector<TopLevelWindow> found;
  Display* display = XOpenDisplay(std::getenv("DISPLAY"));
  if (!display) return found;
  auto* previous = XSetErrorHandler(&IgnoreErrors);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      // A window may vanish between the tree query and this one; it is skipped like an unmapped
      // one.
      if (!XGetWindowAttributes(display, children[i], &attributes) ||
          attributes.map_state != IsViewable) {
        continue;
      }
      TopLevelWindow window;
      window.id = children[i];
      window.title = Title(display, children[i]);
      window.x = attributes.x;
      window.y = attributes.y;
      window.width = attributes.width;
      window.height = attributes.height;
      window.popup = attributes.override_redirect != 0;
      found.push_back(std::move(window));
    }
    if (children) XFree(children);
  }
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  return found;
}

}  // namespace kvelo::test
