#pragma once
// Constants and helpers shared by the player's window classes (PlayerUi and the pieces it
// wires: the window layout, the menus, the playback controller, the status timer, the input
// router, the on-screen display). Internal to src/ui/; user-interface thread only.
#include <QString>
#include <chrono>
#include <string_view>

namespace kvelo::player_ui_detail {

inline constexpr int kMainTimerMs = 800;
inline constexpr int kHousekeepingMs = 100;
inline constexpr int kVolumeMaximum = 100;  // the volume slider's range
inline constexpr int kZoomMaximum = 200;
inline constexpr int kPictureMaximum = 200;  // the brightness and contrast range
inline constexpr int kMinimumDockedHeight = 240;

inline double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kvelo::player_ui_detail
