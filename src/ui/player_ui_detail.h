#pragma once
// Helpers shared by the files of PlayerUi (player_ui.cpp, player_ui_input.cpp). Internal to
// src/ui/; user-interface thread only.
#include <QString>
#include <chrono>
#include <string_view>

namespace kvelo::player_ui_detail {

inline constexpr int kMainTimerMs = 800;
inline constexpr int kHousekeepingMs = 100;
inline constexpr int kOsdMs = 4000;
inline constexpr int kVolumeMaximum = 100;  // the volume slider's range
inline constexpr int kZoomMaximum = 200;
inline constexpr int kMinimumDockedHeight = 240;

inline double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace kvelo::player_ui_detail
