/*
 * Replaces the texts of a control, its direct children and a menu with what TranslateText returns
 * for them. Texts are read from the widgets and written back in place, so a second call starts
 * from the already translated text. Empty texts are left alone throughout.
 */
#include "ui/translate_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>

#include "app/translation.h"

namespace kvelo {
namespace {

QString Tr(const QString& text, const std::string& file) {
  if (text.isEmpty()) return text;
  return QString::fromStdString(TranslateText(text.toStdString(), file));
}

// The caption of a control (button, label, group box; a window's title).
void TranslateCaption(QWidget* widget, const std::string& file) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (!button->text().isEmpty()) button->setText(Tr(button->text(), file));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (!label->text().isEmpty()) label->setText(Tr(label->text(), file));
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    if (!group->title().isEmpty()) group->setTitle(Tr(group->title(), file));
  }
  // This is separate from the chain above because a label or group box can itself be a top-level
  // window and then has both texts.
  if (widget->isWindow() && !widget->windowTitle().isEmpty()) {
    widget->setWindowTitle(Tr(widget->windowTitle(), file));
  }
}

void TranslateMenu(QMenu* menu, const std::string& file) {
  for (QAction* action : menu->actions()) {
    if (action->menu()) {
      // The recursion ends by setting the submenu's title, which is also this action's text;
      // translating the action here too would do it twice.
      TranslateMenu(action->menu(), file);  // its title is the action's text
      continue;
    }
    if (action->isSeparator()) continue;
    QString text = action->text();
    if (text.isEmpty()) continue;
    int tab = text.indexOf('\t');
    if (tab >= 0) {
      // The tail keeps its tab: "Open\tCtrl+O" has the tab at 4, so "Open" is translated and
      // "\tCtrl+O" is put back unchanged.
      action->setText(Tr(text.left(tab), file) + text.mid(tab));
    } else {
      action->setText(Tr(text, file));
    }
  }
  if (!menu->title().isEmpty()) menu->setTitle(Tr(menu->title(), file));
}

}  // namespace

void TranslateWindow(QWidget* control, QMenu* menu, const std::string& file) {
  if (control) {
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
      for (int i = 0; i < combo->count(); ++i) combo->setItemText(i, Tr(combo->itemText(i), file));
    } else if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
      for (int i = 0; i < tabs->count(); ++i) tabs->setTabText(i, Tr(tabs->tabText(i), file));
    }
    TranslateCaption(control, file);
    for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      TranslateCaption(child, file);
    }
  }
  if (menu) TranslateMenu(menu, file);
}

}  // namespace kvelo
