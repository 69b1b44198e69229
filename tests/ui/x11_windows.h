#pragma once
// What the X server of the test display holds, seen from outside the program: the windows the
// engine made for itself (a video window of its own instead of the one it was given); the
// pointer moved and clicked as a user's mouse does it; window states, and the windows on the
// screen (those of a player process included). Uses its own X connection to $DISPLAY.
// Not thread-safe; call from the test thread.
#include <optional>
#include <string>
#include <vector>

namespace kvelo::test {

// One line per window anywhere in the tree whose title or class names the engine ("VLC media
// player", "VLC (XVideo output)", class "vlc"): "0x<id> \"<title>\" <class>". Empty when there
// is none or the display cannot be opened (the caller's own checks notice the latter).
std::vector<std::string> EngineOwnWindows();

// Whether the X window exists.
bool WindowExists(unsigned long id);

// The atom names of the window's _NET_WM_STATE property ("_NET_WM_STATE_ABOVE", …).
std::vector<std::string> WindowStates(unsigned long id);

// Moves the pointer to the screen position and, with click, presses and releases the left
// button there, through the X server's test extension: the event goes to whatever window the
// server finds at that place (input shapes honoured), as a real click would.
void PointerTo(int x, int y, bool click);

// A top-level window as the X server has it (no window manager runs on the test display, so
// this is the client area).
struct X11Window {
  unsigned long id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  long pid = 0;  // _NET_WM_PID; 0 when not set
};

// The first viewable window below the root whose title is `title` and whose _NET_WM_PID is pid
// (any process when pid is 0); nullopt when there is none.
std::optional<X11Window> FindViewableWindow(const std::string& title, long pid = 0);

// A window the root holds, as a user sees it: the top-level windows of every program on the
// display and their popups (menus, drop-down lists), which bypass the window manager.
struct TopLevelWindow {
  unsigned long id = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;  // on the screen
  bool popup = false;                       // override-redirect (menus, drop-down lists)
};
// The child of the root window that holds the keyboard focus (the focus window or its
// top-level ancestor); 0 when the focus is on no window, or on the root itself (the
// "pointer root" mode, where keys go to the window under the pointer).
unsigned long FocusedTopLevel();

// The viewable children of the root window, bottom to top. Empty when the display cannot be
// opened.
std::vector<TopLevelWindow> ViewableTopLevels();

}  // namespace kvelo::test
