#pragma once
// Key codes and modifier sets of the player's command map. The keyboard handler, the hot-key
// table, the "Keys" settings section and the remote-control page all speak the virtual-key
// numbers below (the numbering the settings files and the remote page were made with), so
// they are fixed here once; the Qt side translates its key events into them (ui/qt_keys.h).
// Everything here is pure and thread-safe.
#include <string>

namespace kvelo {

// Virtual-key numbers.
inline constexpr int kVkNone = 0;
inline constexpr int kVkBack = 8;
inline constexpr int kVkTab = 9;
inline constexpr int kVkClear = 12;
inline constexpr int kVkReturn = 13;
inline constexpr int kVkShift = 16;
inline constexpr int kVkControl = 17;
inline constexpr int kVkMenu = 18;  // Alt
inline constexpr int kVkPause = 19;
inline constexpr int kVkCapital = 20;
inline constexpr int kVkEscape = 27;
inline constexpr int kVkSpace = 32;
inline constexpr int kVkPrior = 33;  // Page Up
inline constexpr int kVkNext = 34;   // Page Down
inline constexpr int kVkEnd = 35;
inline constexpr int kVkHome = 36;
inline constexpr int kVkLeft = 37;
inline constexpr int kVkUp = 38;
inline constexpr int kVkRight = 39;
inline constexpr int kVkDown = 40;
inline constexpr int kVkSnapshot = 44;  // Print Screen
inline constexpr int kVkInsert = 45;
inline constexpr int kVkDelete = 46;
inline constexpr int kVk0 = 48;  // '0'…'9' are 48…57
inline constexpr int kVk9 = 57;
inline constexpr int kVkA = 65;  // 'A'…'Z' are 65…90
inline constexpr int kVkZ = 90;
inline constexpr int kVkLWin = 91;
inline constexpr int kVkRWin = 92;
inline constexpr int kVkApps = 93;
inline constexpr int kVkNumpad0 = 96;  // keypad digits 96…105
inline constexpr int kVkNumpad9 = 105;
inline constexpr int kVkMultiply = 106;
inline constexpr int kVkAdd = 107;
inline constexpr int kVkSeparator = 108;
inline constexpr int kVkSubtract = 109;
inline constexpr int kVkDecimal = 110;
inline constexpr int kVkDivide = 111;
inline constexpr int kVkF1 = 112;  // F1…F24 are 112…135
inline constexpr int kVkF24 = 135;
inline constexpr int kVkNumLock = 144;
inline constexpr int kVkScroll = 145;
inline constexpr int kVkOemSemicolon = 186;  // ";:"
inline constexpr int kVkOemPlus = 187;       // "=+"
inline constexpr int kVkOemComma = 188;      // ",<"
inline constexpr int kVkOemMinus = 189;      // "-_"
inline constexpr int kVkOemPeriod = 190;     // ".>"
inline constexpr int kVkOemSlash = 191;      // "/?"
inline constexpr int kVkOemTilde = 192;      // "`~"
inline constexpr int kVkOemOpenBracket = 219;
inline constexpr int kVkOemBackslash = 220;
inline constexpr int kVkOemCloseBracket = 221;
inline constexpr int kVkOemQuote = 222;

// Modifier bits of a key press.
inline constexpr int kModNone = 0;
inline constexpr int kModShift = 4;
inline constexpr int kModCtrl = 8;
inline constexpr int kModAlt = 32;
// Extra bit some key sources set (extended key); with none, Shift or Ctrl it is ignored.
inline constexpr int kModExtended = 64;

// Application-command numbers of the media keys (and of the remote control's "/send/3/N/").
inline constexpr int kAppCmdBrowserBack = 1;
inline constexpr int kAppCmdVolumeMute = 8;
inline constexpr int kAppCmdVolumeDown = 9;
inline constexpr int kAppCmdVolumeUp = 10;
inline constexpr int kAppCmdNextTrack = 11;
inline constexpr int kAppCmdPreviousTrack = 12;
inline constexpr int kAppCmdStop = 13;
inline constexpr int kAppCmdPlayPause = 14;
inline constexpr int kAppCmdPlay = 46;
inline constexpr int kAppCmdPause = 47;
inline constexpr int kAppCmdRecord = 48;
inline constexpr int kAppCmdFastForward = 49;
inline constexpr int kAppCmdRewind = 50;
inline constexpr int kAppCmdChannelUp = 51;
inline constexpr int kAppCmdChannelDown = 52;

// The modifier set with the extended bit dropped where it only accompanies none, Shift or
// Ctrl (64, 68, 72 count as 0, 4, 8); any other combination is returned unchanged.
int NormalizeModifiers(int modifiers);

// The display name of a key: the fixed names of the hot-key captions ("Page Up", "Home",
// "Num /", "?", "<None>" for 0 …), else the US keyboard's key label ("F", "F2", "Backspace",
// "Space", "Num 5", "="), else "#" and the decimal code.
std::string VirtualKeyName(int key);

// The name of a key with its modifiers, as shown in menu captions: "Ctrl+", "Alt+" and
// "Shift+" in this order in front of the key name ("Ctrl+Alt+Shift+F").
std::string HotKeyName(int key, int modifiers);

}  // namespace kvelo
