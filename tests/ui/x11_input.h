#pragma once
// A user's input on the test display, sent through the X server's XTEST extension: the
// pointer moves and clicks, keys are pressed and released, exactly as from the devices, so
// any program on the display (a player process too) receives them as a user's. Uses its own
// X connection to $DISPLAY. Not thread-safe; call from the test thread.
#include <string>

namespace kvelo::test {

// Moves the pointer to the screen position and clicks the button (1 left, 3 right). False
// when the display or its XTEST extension is missing.
bool ClickAt(int x, int y, int button = 1);

// Moves the pointer to the screen position. False as above.
bool MovePointer(int x, int y);

// Presses and releases the key of the keysym name ("Down", "Up", "Right", "Return", "y").
// False when the name is unknown or the display or its XTEST extension is missing.
bool PressKey(const std::string& keysymName);

// Types the text key by key. Only characters typed without a modifier on the display's
// keyboard are supported (lower-case letters, digits, "/", ".", "-", blank); false for any
// other character, or as above.
bool TypeText(const std::string& text);

}  // namespace kvelo::test
