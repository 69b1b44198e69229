/*
 * Turns key presses, wheel notches, media-key codes and remote requests into calls on
 * CommandMapTarget. VideoKeyDown is the centre: it tests a key against the visible panels, then
 * hands plain digits to NumberEntry and other keys to OtherKey, which runs the hot keys and zoom.
 * The wheel and remote requests feed synthetic key presses into the same path. The adjustment
 * mode, the last key with its time, and the two release flags carry over between calls, while a
 * partly typed channel number lives only in the target's label.
 */
#include "app/command_map.h"

#include <chrono>
#include <utility>

#include "app/app_log.h"
#include "platform/keys.h"
#include "util/text.h"

namespace kvelo {
namespace {

// Two presses of one key less than this apart are a double press (4 millionths of a day).
constexpr double kDoublePressSeconds = 0.3456;

double SteadySeconds() {
  using namespace std::chrono;
  // A steady clock keeps changes of the system time from faking or hiding a double press.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Decimal value of a digit string, saturating instead of overflowing.
long long DigitValue(const std::string& digits) {
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Stopping just above a thousand million leaves ample room for NumberEntry to multiply the
    // result by ten.
    if (value > 1'000'000'000LL) return value;
  }
  return value;
}

}  // namespace

int WheelLogCode(int delta, int flags) {
  // Unsigned arithmetic wraps for negative deltas: with flags 0, delta 120 gives 7864320 and code
  // 20, while -120 gives 4287102976 and code 76.
  uint32_t code = static_cast<uint32_t>(delta) * 65536u + static_cast<uint32_t>(flags);
  return static_cast<int>(code % 100u);
}

// The target and the hot-key table are held by reference, so both must outlive this object. An
// empty clock selects the steady clock.
CommandMap::CommandMap(CommandMapTarget& target, const HotKeyTable& hotKeys, Clock clock)
    : target_(target), hotKeys_(hotKeys), clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {}

bool CommandMap::IsDoublePress(int key) const {
  // VideoKeyDown stores the last key only at its end, so during handling this still compares with
  // the previous press. The initial key -1 and far-past time keep the first press from counting as
  // double.
  return key == lastKey_ && clock_() - lastKeyTime_ < kDoublePressSeconds;
}

void CommandMap::VideoKeyDown(int key, int modifiers) {
  target_.RecordActivity();
  modifiers = NormalizeModifiers(modifiers);
  const bool plain = modifiers == kModNone;

  // Shift+Insert pastes like Ctrl+V.
  if (key == kVkInsert && modifiers == kModShift) {
    // Rewriting the key here lets the hot-key lookup in OtherKey, the log and the double-press
    // memory all see Ctrl+V.
    key = 'V';
    modifiers = kModCtrl;
  }

  // There is no return here, so a hot key bound to Home or End still runs in OtherKey.
  if ((key == kVkHome || key == kVkEnd) && plain) {
    const bool last = key == kVkEnd;
    if (target_.GuideVisible()) {
      target_.GuideSelectEdge(last);
    } else if (target_.ListVisible()) {
      target_.ListSelectEdge(last);
    }
  }

  if ((key == kVkUp || key == kVkDown) && plain) {
    const int step = key == kVkUp ? -1 : 1;
    if (target_.GuideVisible()) {
      target_.GuideMoveSelection(step);
      return;  // nothing else runs for the guide's selection
    }
    if (target_.ListVisible()) {
      target_.ListMoveSelection(step);
    } else if (adjustMode_ == AdjustMode::kVolume) {
      target_.ExecuteMenuCommand(key == kVkUp ? kCmdVolumeUp : kCmdVolumeDown);
    } else {
      // Up is -1 for list rows but +1 for an adjustment, so the sign is chosen again here.
      target_.AdjustStep(adjustMode_, key == kVkUp ? 1 : -1);
    }
  }

  // With the list docked on the left, Left and Right exchange their meaning.
  if (plain && (key == kVkLeft || key == kVkRight) && target_.ListVisible() &&
      target_.ListAtLeftEdge()) {
    // The swap must come before the Left and Right blocks; the exchanged key is also what the hot
    // keys, the log and the double-press check see.
    key = key == kVkLeft ? kVkRight : kVkLeft;
  }

  if (key == kVkLeft && plain) {
    if (target_.ListVisible()) {
      target_.ExecuteMenuCommand(kCmdGuidePanel);
      // The guide command runs on both presses of a pair; the second press additionally toggles
      // the group.
      if (IsDoublePress(key)) target_.ListToggleGroupOfSelection();
    } else if (target_.ChannelCurrent() && !target_.ArchivePlaying()) {
      // A live channel steps to its neighbour, an archive programme or other playing media seeks,
      // and with nothing playing the key falls back to changing the channel.
      target_.ExecuteMenuCommand(kCmdChannelBack);
    } else if (target_.Playing()) {
      target_.SeekBack();
    } else {
      target_.ExecuteMenuCommand(kCmdChannelBack);
    }
  }

  if (key == kVkRight && plain) {
    if (target_.ListVisible()) {
      // The guide goes first, so hiding the list takes another press once the guide is closed.
      if (target_.GuideVisible()) {
        target_.ExecuteMenuCommand(kCmdGuidePanel);
      } else {
        target_.ShowList(false);
      }
    } else if (target_.ChannelCurrent() && !target_.ArchivePlaying()) {
      target_.ExecuteMenuCommand(kCmdChannelForward);
    } else if (target_.Playing()) {
      target_.SeekForward();
    } else {
      target_.ExecuteMenuCommand(kCmdChannelForward);
    }
  }

  if (modifiers == kModCtrl && key == kVkLeft) target_.ChangeRate(-0.25);
  if (modifiers == kModCtrl && key == kVkRight) target_.ChangeRate(0.25);
  if (modifiers == kModShift && key == kVkLeft) target_.SeekBack();
  if (modifiers == kModShift && key == kVkRight) target_.SeekForward();

  if (key == kVkReturn && modifiers == kModAlt) target_.ExecuteMenuCommand(kCmdFullScreen);

  if ((key == kVkReturn && (plain || modifiers == kModShift)) || (key == kVkClear && plain)) {
    if (target_.SurfingVisible()) {
      target_.ExecuteMenuCommand(kCmdSurfing);
      // The returns in this block skip the hot keys, the log and the double-press memory, so an
      // Enter used by a panel cannot become the first half of a double press.
      return;
    }
    if (target_.GuideVisible()) {
      target_.GuideActivateSelection();
      return;
    }
    if (target_.ListVisible()) {
      target_.ListActivateSelection();
      return;
    }
    if (target_.OsdVisible() && target_.OsdShowsAdjustment()) {
      // Adding 3 modulo 4 steps backwards without going negative: Shift+Enter takes volume (0) to
      // zoom (3), and Enter takes zoom back to volume, 4 % 4 = 0.
      int mode = static_cast<int>(adjustMode_) + (modifiers == kModShift ? 3 : 1);
      adjustMode_ = static_cast<AdjustMode>(mode % 4);
    }
    if (!IsDoublePress(key)) {
      if (target_.OsdVisible() && target_.OsdShowsAdjustment()) {
        target_.ShowAdjustment(adjustMode_);
      } else {
        target_.ShowChannelInfo();
      }
    } else {
      target_.ShowList(true);
      // A double press discards the mode step made just above and returns Up and Down to volume.
      adjustMode_ = AdjustMode::kVolume;
      target_.ShowChannelInfo();
    }
  }

  if (key == kVkEscape && plain) {
    // Whatever else Escape closes, the on-screen display goes first (leaving full screen
    // shows the channel information again afterwards).
    target_.HideOsd();
    // The else-if chain closes one layer per press, from the surfing grid down to the control
    // panel.
    if (target_.SurfingVisible()) {
      target_.ExecuteMenuCommand(kCmdSurfing);
    } else if (target_.GuideVisible()) {
      target_.ExecuteMenuCommand(kCmdGuidePanel);
    } else if (target_.FullScreen()) {
      target_.ExecuteMenuCommand(kCmdFullScreen);
    } else if (target_.ListVisible()) {
      target_.ShowList(false);
    } else if (!target_.Docked() && target_.MainWindowVisible()) {
      target_.ExecuteMenuCommand(kCmdControlPanel);
    }
  }

  // Mapping the numeric pad to the digit row makes both count as the same key for number entry and
  // double presses. With modifiers held, the pad keys keep their own codes.
  if (key >= kVkNumpad0 && key <= kVkNumpad9 && plain) key = key - kVkNumpad0 + kVk0;

  if (key >= kVk0 && key <= kVk9 && plain) {
    NumberEntry(key - kVk0);
  } else {
    OtherKey(key, modifiers);
  }

  lastKey_ = key;
  // The time is taken after the actions, so a slow command does not use up the double-press
  // interval.
  lastKeyTime_ = clock_();
  AppLog::Write("videokeydown " + std::to_string(key) + " " + std::to_string(modifiers));
}

void CommandMap::NumberEntry(int digit) {
  std::string number;
  if (target_.NumberLabelVisible()) {
    // The label is the only store of the digits typed so far; trimming removes the padding added
    // below, and any other text starts a new number.
    std::string shown = TrimChars(target_.NumberLabelText(), " \t");
    if (IsDigits(shown)) number = shown;
  }
  number.push_back(static_cast<char>('0' + digit));
  adjustMode_ = AdjustMode::kVolume;
  target_.ShowNumberLabel(" " + number + " ");
  const int last = target_.LastChannelNumber();
  const std::string lastText = std::to_string(last);
  // Commits at once when another digit would exceed the last channel or the number is already as
  // long. With last 150, "2" waits, "25" commits since 250 > 150, and "15" waits because 150 is
  // still possible.
  if (DigitValue(number) * 10 > last || number.size() >= lastText.size()) {
    target_.CommitNumber(static_cast<int>(DigitValue(number)));
  }
}

void CommandMap::CommitPendingNumber() {
  if (!target_.NumberLabelVisible()) return;
  std::string shown = TrimChars(target_.NumberLabelText(), " \t");
  // Nine digits at most keep the value below DigitValue's cap and within int.
  if (IsDigits(shown) && shown.size() <= 9)
    target_.CommitNumber(static_cast<int>(DigitValue(shown)));
}

void CommandMap::OtherKey(int key, int modifiers) {
  // One key may be bound to several commands; all run, and the fixed keys below act in addition to
  // them.
  for (int command : hotKeys_.CommandsFor(key, modifiers)) target_.ExecuteMenuCommand(command);
  if (key == kVkF1 + 3 && modifiers == kModAlt) target_.ExecuteMenuCommand(kCmdExit);
  if (key == kVkF1 + 5 && modifiers == kModNone) target_.CycleAspectRatio();
  if (key == kVkF1 + 6 && modifiers == kModNone) target_.CycleFitToWidth();

  const bool plainOrShift = modifiers == kModNone || modifiers == kModShift;
  int zoomDelta = 0;
  bool zoomReset = false;
  if ((key == kVkAdd || key == kVkOemPlus) && plainOrShift) {
    zoomDelta = modifiers == kModShift ? 10 : 1;
  } else if ((key == kVkSubtract || key == kVkOemMinus) && plainOrShift) {
    zoomDelta = modifiers == kModShift ? -10 : -1;
  } else if ((key == kVkMultiply && modifiers == kModNone) ||
             (key == '8' && modifiers == kModShift)) {
    zoomReset = true;
  }
  if (zoomDelta != 0 || zoomReset) {
    target_.ChangeZoom(zoomDelta, zoomReset);
    // Switching the mode lets following Up and Down presses continue with the zoom while no guide
    // or list is shown.
    adjustMode_ = AdjustMode::kZoom;
    target_.ShowAdjustment(adjustMode_);
  }
}

int CommandMap::VideoWheel(int delta, int flags) {
  const int code = WheelLogCode(delta, flags);
  AppLog::Write("videomousewheel " + std::to_string(code));
  // The log line is already written, but other deltas do not count as user activity.
  if (delta != 120 && delta != -120) return code;  // only single notches act
  target_.RecordActivity();
  const bool up = delta > 0;
  if (flags == 0) {
    target_.ExecuteMenuCommand(up ? kCmdVolumeUp : kCmdVolumeDown);
  } else if (flags == kWheelShift) {
    if (!target_.FullScreen()) target_.ResizeVideoWindow(up ? 10 : -10);
  } else if (flags == kWheelCtrl || flags == kWheelRightButton) {
    if ((!target_.ChannelCurrent() || target_.ArchivePlaying()) && target_.Playing()) {
      if (up) {
        target_.SeekForward();
      } else {
        target_.SeekBack();
      }
    } else {
      // The list must be shown first, otherwise the synthetic Up or Down would change the volume
      // or picture instead.
      if (!target_.ListVisible()) target_.ShowList(true);
      VideoKeyDown(up ? kVkUp : kVkDown, kModNone);
      // Setting both flags arms only the button or key held for this turn and disarms the other.
      rightReleaseAsEnter_ = flags == kWheelRightButton;
      ctrlReleaseAsEnter_ = flags == kWheelCtrl;
    }
  }
  return code;
}

bool CommandMap::TakeRightReleaseAsEnter() {
  bool value = rightReleaseAsEnter_;
  rightReleaseAsEnter_ = false;
  return value;
}

bool CommandMap::WheelHoldReleased(int flag) {
  bool armed = false;
  if (flag == kWheelRightButton) armed = std::exchange(rightReleaseAsEnter_, false);
  if (flag == kWheelCtrl) armed = std::exchange(ctrlReleaseAsEnter_, false);
  if (!armed) return false;
  // If the list was hidden meanwhile, no Enter is sent, yet the release still counts as taken.
  if (target_.ListVisible()) VideoKeyDown(kVkReturn, kModNone);
  return true;
}

bool CommandMap::ApplicationCommand(int code) {
  switch (code) {
    case kAppCmdBrowserBack:
      target_.ExecuteMenuCommand(kCmdPreviousChannel);
      break;
    case kAppCmdVolumeMute:
      target_.ToggleMute();
      break;
    case kAppCmdVolumeDown:
      target_.ExecuteMenuCommand(kCmdVolumeDown);
      break;
    case kAppCmdVolumeUp:
      target_.ExecuteMenuCommand(kCmdVolumeUp);
      break;
    case kAppCmdNextTrack:
      target_.SeekForward();
      break;
    case kAppCmdPreviousTrack:
      target_.SeekBack();
      break;
    case kAppCmdStop:
      target_.StopOrStopRecording();
      break;
    case kAppCmdPlayPause:
      target_.ExecuteMenuCommand(kCmdPlayPause);
      break;
    case kAppCmdPlay:
      target_.PlayLastAgain();
      break;
    case kAppCmdPause:
      target_.Pause();
      break;
    case kAppCmdRecord:
      target_.ExecuteMenuCommand(kCmdRecord);
      break;
    case kAppCmdFastForward:
      target_.ChangeRate(0.25);
      break;
    case kAppCmdRewind:
      target_.ChangeRate(-0.25);
      break;
    case kAppCmdChannelUp:
      target_.ExecuteMenuCommand(kCmdChannelForward);
      break;
    case kAppCmdChannelDown:
      target_.ExecuteMenuCommand(kCmdChannelBack);
      break;
    default:
      // Returning here keeps unhandled codes from being recorded as user activity.
      return false;
  }
  target_.RecordActivity();
  return true;
}

void CommandMap::RemoteAction(int kind, int value) {
  switch (kind) {
    case 0:
      target_.SelectChannelFromSelector(value);
      break;
    case 1:
      // Goes through the full key path, so remote presses also run hot keys and can form double
      // presses.
      VideoKeyDown(value, target_.CurrentModifiers());
      break;
    case 2:
      target_.StartAgentAndClose();
      break;
    case 3:
      ApplicationCommand(value);
      break;
    default:
      break;
  }
}

}  // namespace kvelo
