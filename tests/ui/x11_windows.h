#pragma once
// What the X server of the test display holds, seen from outside the program: the windows the
// engine made for itself (a video window of its own instead of the one it was given); and the
// pointer moved and clicked as a user's mouse does it. Uses its own X connection to $DISPLAY.
// Not thread-safe; call from the test thread.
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

}  // namespace kvelo::test
