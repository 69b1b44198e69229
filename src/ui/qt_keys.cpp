/*
 * Translates Qt key codes and modifier flags into the numbers of the command map. An ordinary key
 * goes through VirtualKeyFromQt, with its modifiers converted separately by ModifiersFromQt, while
 * media and browser keys have their own table in AppCommandFromQt. The functions keep no state,
 * and a key without an entry gives the "no key" value or 0.
 */
#include "ui/qt_keys.h"

#include "platform/keys.h"

namespace kvelo {

int VirtualKeyFromQt(int qtKey, bool keypadKey) {
  // The keypad has to be handled first: its digits and operators share Qt codes with the main keys
  // but have virtual-key numbers of their own.
  if (keypadKey) {
    // Relies on both number ranges being consecutive: keypad 5 gives kVkNumpad0 + 5.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVkNumpad0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
      case Qt::Key_Asterisk:
        return kVkMultiply;
      case Qt::Key_Plus:
        return kVkAdd;
      case Qt::Key_Minus:
        return kVkSubtract;
      // Which of the two the keypad's decimal key sends depends on the keyboard layout, so both
      // count as the same key.
      case Qt::Key_Period:
      case Qt::Key_Comma:
        return kVkDecimal;
      case Qt::Key_Slash:
        return kVkDivide;
      case Qt::Key_Enter:
        return kVkReturn;
      case Qt::Key_Clear:
        return kVkClear;
      default:
        break;  // keypad arrows, Home, … are the plain keys
    }
  }
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVk0 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return kVkA + (qtKey - Qt::Key_A);
  // Same offset scheme as above: F5 lies 4 after F1 and gives kVkF1 + 4.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return kVkF1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace:
      return kVkBack;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; the Shift itself is still seen in the modifier bits.
    case Qt::Key_Backtab:
      return kVkTab;
    case Qt::Key_Clear:
      return kVkClear;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kVkReturn;
    case Qt::Key_Shift:
      return kVkShift;
    case Qt::Key_Control:
      return kVkControl;
    case Qt::Key_Alt:
      return kVkMenu;
    case Qt::Key_Pause:
      return kVkPause;
    case Qt::Key_CapsLock:
      return kVkCapital;
    case Qt::Key_Escape:
      return kVkEscape;
    case Qt::Key_Space:
      return kVkSpace;
    case Qt::Key_PageUp:
      return kVkPrior;
    case Qt::Key_PageDown:
      return kVkNext;
    case Qt::Key_End:
      return kVkEnd;
    case Qt::Key_Home:
      return kVkHome;
    case Qt::Key_Left:
      return kVkLeft;
    case Qt::Key_Up:
      return kVkUp;
    case Qt::Key_Right:
      return kVkRight;
    case Qt::Key_Down:
      return kVkDown;
    case Qt::Key_Print:
      return kVkSnapshot;
    case Qt::Key_Insert:
      return kVkInsert;
    case Qt::Key_Delete:
      return kVkDelete;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
      return kVkLWin;
    case Qt::Key_Super_R:
      return kVkRWin;
    case Qt::Key_Menu:
      return kVkApps;
    case Qt::Key_NumLock:
      return kVkNumLock;
    case Qt::Key_ScrollLock:
      return kVkScroll;
    // The punctuation keys of a US keyboard, shifted or not.
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return kVkOemSemicolon;
    case Qt::Key_Equal:
    // A plus from the keypad has already returned as kVkAdd, so this one is the shifted "=" key.
    case Qt::Key_Plus:
      return kVkOemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return kVkOemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return kVkOemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return kVkOemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return kVkOemSlash;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return kVkOemTilde;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return kVkOemOpenBracket;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return kVkOemBackslash;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return kVkOemCloseBracket;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return kVkOemQuote;
    // Shifted digits of a US keyboard arrive as their symbols.
    case Qt::Key_Exclam:
      // The literal is the character code, 49 for '1', which equals the Windows virtual-key number
      // of that digit key.
      return '1';
    case Qt::Key_At:
      return '2';
    case Qt::Key_NumberSign:
      return '3';
    case Qt::Key_Dollar:
      return '4';
    case Qt::Key_Percent:
      return '5';
    case Qt::Key_AsciiCircum:
      return '6';
    case Qt::Key_Ampersand:
      return '7';
    // Reached for the main keyboard's Shift+8; the keypad asterisk has returned kVkMultiply above.
    case Qt::Key_Asterisk:
      return '8';
    case Qt::Key_ParenLeft:
      return '9';
    case Qt::Key_ParenRight:
      return '0';
    default:
      return kVkNone;
  }
}

// Flags combine by OR, so Shift with Alt gives 4 | 32 = 36. Other flags, such as Meta or the
// keypad flag, are dropped.
int ModifiersFromQt(Qt::KeyboardModifiers modifiers) {
  int bits = kModNone;
  if (modifiers & Qt::ShiftModifier) bits |= kModShift;
  if (modifiers & Qt::ControlModifier) bits |= kModCtrl;
  if (modifiers & Qt::AltModifier) bits |= kModAlt;
  return bits;
}

int AppCommandFromQt(int qtKey) {
  switch (qtKey) {
    // The browser's Back key, a different code from Key_Backspace, which VirtualKeyFromQt handles.
    case Qt::Key_Back:
      return kAppCmdBrowserBack;
    case Qt::Key_VolumeMute:
      return kAppCmdVolumeMute;
    case Qt::Key_VolumeDown:
      return kAppCmdVolumeDown;
    case Qt::Key_VolumeUp:
      return kAppCmdVolumeUp;
    case Qt::Key_MediaNext:
      return kAppCmdNextTrack;
    case Qt::Key_MediaPrevious:
      return kAppCmdPreviousTrack;
    case Qt::Key_MediaStop:
      return kAppCmdStop;
    // Toggle, play and pause are separate Qt keys and keep separate commands, so a play key is not
    // turned into a toggle.
    case Qt::Key_MediaTogglePlayPause:
      return kAppCmdPlayPause;
    case Qt::Key_MediaPlay:
      return kAppCmdPlay;
    case Qt::Key_MediaPause:
      return kAppCmdPause;
    case Qt::Key_MediaRecord:
      return kAppCmdRecord;
    case Qt::Key_AudioForward:
      return kAppCmdFastForward;
    case Qt::Key_AudioRewind:
      return kAppCmdRewind;
    case Qt::Key_ChannelUp:
      return kAppCmdChannelUp;
    case Qt::Key_ChannelDown:
      return kAppCmdChannelDown;
    default:
      return 0;
  }
}

}  // namespace kvelo
