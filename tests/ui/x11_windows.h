#pragma once
// What the X server of the test display holds, seen from outside the program: the windows the
// engine made for itself (a video window of its own instead of the one it was given). Uses its
// own X connection to $DISPLAY. Not thread-safe; call from the test thread.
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

}  // namespace kvelo::test
