/*
 * Turns the system tray icon's activations into the class's own signals; without a tray at
 * construction, no icon is made and SetShown does nothing.
 */
#include "ui/tray_icon.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace kvelo {

TrayIcon::TrayIcon(const QIcon& icon, const QString& toolTip, QObject* parent) : QObject(parent) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  icon_ = new QSystemTrayIcon(icon, this);
  icon_->setToolTip(toolTip);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) emit clicked();
    // The activation carries no position, so the cursor's place stands in for it.
    if (why == QSystemTrayIcon::Context) emit menuRequested(QCursor::pos());
    if (why == QSystemTrayIcon::MiddleClick) emit middleClicked();
  });
}

void TrayIcon::SetShown(bool shown) {
  if (icon_) icon_->setVisible(shown);
}

}  // namespace kvelo
