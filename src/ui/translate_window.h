#pragma once
// Applies the translation file to Qt widgets and menus. User-interface thread only.
#include <string>

class QMenu;
class QWidget;

namespace kvelo {

// Translates a control and its menu: a combo box's entries, a tab widget's tab captions, the
// control's own caption and the captions of its direct children (one level). Each non-empty
// item of the menu (and of its submenus) is translated; of a caption with a tab only the part
// before the first tab is translated (the key name after it stays). Either may be null.
// Nothing changes when the file does not exist.
void TranslateWindow(QWidget* control, QMenu* menu, const std::string& file);

}  // namespace kvelo
