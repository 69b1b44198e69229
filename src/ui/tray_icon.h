#pragma once
// The player's tray icon: a small adaptor over QSystemTrayIcon. Which clicks mean what is
// wired by PlayerUi (a click restores the windows, the context click opens the main menu, the
// middle click mutes); whether it shows is decided by the main timer (in the tray, or while
// "intaskbar" is off). Without a system tray there is no icon and available() is false.
// User-interface thread only.
#include <QObject>
#include <QPoint>

class QIcon;
class QSystemTrayIcon;

namespace kvelo {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  TrayIcon(const QIcon& icon, const QString& toolTip, QObject* parent = nullptr);

  bool available() const { return icon_ != nullptr; }
  void SetShown(bool shown);

 signals:
  void clicked();
  void menuRequested(QPoint globalPos);
  void middleClicked();

 private:
  QSystemTrayIcon* icon_ = nullptr;  // child of this; null without a system tray
};

}  // namespace kvelo
