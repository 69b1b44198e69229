/*
 * Translates the core's icon and button choices into a QMessageBox, blocks until the user answers,
 * and translates the result back.
 */
#include "ui/message_box.h"

#include <QMessageBox>

#include "app/profile.h"
#include "ui/player_ui_detail.h"

namespace kvelo {
using player_ui_detail::Q;

MessageAnswer ShowMessageBox(QWidget* owner, std::string_view text, MessageIcon icon,
                             MessageButtons buttons) {
  QMessageBox box(owner);
  box.setWindowTitle(Q(AppTitle()));
  box.setText(Q(text));
  switch (icon) {
    case MessageIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    // The box keeps its initial state, which shows no icon.
    case MessageIcon::kNone:
      break;
  }
  switch (buttons) {
    case MessageButtons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageButtons::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // exec() runs its own event loop, so timers and queued signals are still handled while the
  // caller waits; state read before the call may have changed after it.
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return MessageAnswer::kCancel;
    case QMessageBox::Yes:
      return MessageAnswer::kYes;
    case QMessageBox::No:
      return MessageAnswer::kNo;
    // Covers the OK button. Escape in a box with OK alone also ends here, since Qt treats a single
    // button as the escape button.
    default:
      return MessageAnswer::kOk;
  }
}

}  // namespace kvelo
