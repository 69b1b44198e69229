/*
 * Holds off the session's screen saver over D-Bus during playback, with the cookie as the state:
 * zero means no inhibition is held.
 */
#include "ui/screen_saver_inhibitor.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "app/profile.h"
#include "ui/player_ui_detail.h"

namespace kvelo {

void ScreenSaverInhibitor::SetPlaying(bool playing) {
  if (playing == (cookie_ != 0)) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver", bus);
  if (!saver.isValid()) return;
  if (playing) {
    QDBusReply<unsigned> cookie =
        saver.call("Inhibit", player_ui_detail::Q(AppTitle()), "Playing video");
    // An invalid reply leaves the cookie at 0, so the next call during playback asks again.
    if (cookie.isValid()) cookie_ = cookie.value();
  } else {
    saver.call("UnInhibit", cookie_);
    cookie_ = 0;
  }
}

}  // namespace kvelo
