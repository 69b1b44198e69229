/*
 * Maps key codes and modifier bits to caption text, and strips a redundant extended bit from
 * modifier sets. HotKeyName builds on VirtualKeyName and puts the modifier names in front of its
 * result; NormalizeModifiers stands apart, and neither naming function calls it. No state is kept
 * between calls, and a code without a name of its own still gets a text, so captions are never
 * empty.
 */
#include "platform/keys.h"

namespace kvelo {

int NormalizeModifiers(int modifiers) {
  // Whole sets are compared, not single bits: 68 becomes 4, but 76 (extended, Shift and Ctrl
  // together) equals none of the three and keeps its 64.
  if (modifiers == kModExtended || modifiers == (kModExtended | kModShift) ||
      modifiers == (kModExtended | kModCtrl)) {
    return modifiers & ~kModExtended;
  }
  return modifiers;
}

std::string VirtualKeyName(int key) {
  // Names that the hot-key captions fix, whatever the keyboard layout says.
  switch (key) {
    case kVkNone:
      return "<None>";
    case kVkPause:
      return "Break";
    case kVkPrior:
      return "Page Up";
    case kVkNext:
      return "Page Down";
    case kVkEnd:
      return "End";
    case kVkHome:
      return "Home";
    case kVkLeft:
      return "Left";
    case kVkUp:
      return "Up";
    case kVkRight:
      return "Right";
    case kVkDown:
      return "Down";
    case kVkInsert:
      return "Insert";
    case kVkDelete:
      return "Delete";
    case kVkLWin:
      return "Win";
    case kVkDecimal:
      return "Num .";
    case kVkDivide:
      return "Num /";
    case kVkNumLock:
      return "Num Lock";
    case kVkOemSlash:
      return "?";
    default:
      break;
  }
  if ((key >= kVk0 && key <= kVk9) || (key >= kVkA && key <= kVkZ)) {
    return std::string(1, static_cast<char>(key));
  }
  // 101 - 96 = 5 gives "Num 5", which kVkClear also gets below, so a name cannot be turned back
  // into one certain code.
  if (key >= kVkNumpad0 && key <= kVkNumpad9) {
    return "Num " + std::to_string(key - kVkNumpad0);
  }
  if (key >= kVkF1 && key <= kVkF24) return "F" + std::to_string(key - kVkF1 + 1);
  // The labels of the remaining keys of a US keyboard.
  switch (key) {
    case kVkBack:
      return "Backspace";
    case kVkTab:
      return "Tab";
    case kVkClear:
      return "Num 5";
    case kVkReturn:
      return "Enter";
    case kVkShift:
      return "Shift";
    case kVkControl:
      return "Ctrl";
    case kVkMenu:
      return "Alt";
    case kVkCapital:
      return "Caps Lock";
    case kVkEscape:
      return "Esc";
    case kVkSpace:
      return "Space";
    case kVkSnapshot:
      return "Prnt Scrn";
    case kVkRWin:
      return "Right Win";
    case kVkApps:
      return "Application";
    case kVkMultiply:
      return "Num *";
    case kVkAdd:
      return "Num +";
    case kVkSubtract:
      return "Num -";
    case kVkScroll:
      return "Scroll Lock";
    case kVkOemSemicolon:
      return ";";
    case kVkOemPlus:
      return "=";
    case kVkOemComma:
      return ",";
    case kVkOemMinus:
      return "-";
    case kVkOemPeriod:
      return ".";
    case kVkOemTilde:
      return "`";
    case kVkOemOpenBracket:
      return "[";
    case kVkOemBackslash:
      return "\\";
    case kVkOemCloseBracket:
      return "]";
    case kVkOemQuote:
      return "'";
    default:
      // kVkSeparator, for one, has no case above and comes out as "#108".
      return "#" + std::to_string(key);
  }
}

std::string HotKeyName(int key, int modifiers) {
  std::string name = VirtualKeyName(key);
  // Each prefix lands in front of the earlier ones, so the tests run in reverse of the displayed
  // order. The extended bit adds no text.
  if (modifiers & kModShift) name = "Shift+" + name;
  if (modifiers & kModAlt) name = "Alt+" + name;
  if (modifiers & kModCtrl) name = "Ctrl+" + name;
  return name;
}

}  // namespace kvelo
