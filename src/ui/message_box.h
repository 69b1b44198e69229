#pragma once
// The modal message box the core asks for (UserInterface::ShowMessage): the application title
// as caption, the icon and the buttons asked for; the answer is the button pressed.
// User-interface thread only.
#include <string_view>

#include "app/user_interface.h"

class QWidget;

namespace kvelo {

MessageAnswer ShowMessageBox(QWidget* owner, std::string_view text, MessageIcon icon,
                             MessageButtons buttons);

}  // namespace kvelo
