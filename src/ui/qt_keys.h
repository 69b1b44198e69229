#pragma once
// Qt key events in the numbers of the command map (platform/keys.h): virtual-key codes,
// modifier bits and the application-command numbers of the media keys. Pure functions,
// callable from any thread.
#include <Qt>

namespace kvelo {

// The virtual-key number of a Qt key; keypadKey tells a key of the numeric keypad (Qt sets
// Qt::KeypadModifier on those). 0 for keys without a number.
int VirtualKeyFromQt(int qtKey, bool keypadKey);

// The modifier bits (Shift 4, Ctrl 8, Alt 32) of Qt's modifier set.
int ModifiersFromQt(Qt::KeyboardModifiers modifiers);

// The application-command number of a media or browser key, 0 for other keys.
int AppCommandFromQt(int qtKey);

}  // namespace kvelo
