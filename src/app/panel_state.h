#pragma once
// The values the player's windows keep in their controls while it runs: the layout of the
// control panel and the video window, the on-top and full-screen flags, the volume, zoom and
// fit-to-width, the clock and inactivity options and the interface colours. The window layer
// shows and changes them; the settings key table binds each key to its field, so that the
// start-up restores them and the shutdown writes them back.
//
// Plain data, owned by the window layer; user-interface thread only.
#include <string>

namespace kvelo {

struct PanelState {
  int panelLeft = 15, panelTop = 15, panelHeight = 382;
  bool panelOnTop = false, panelBorder = true, panelMaximized = false, panelVisible = true;
  bool panelMini = true;
  int videoLeft = 5, videoTop = 5, videoWidth = 360, videoHeight = 288;
  bool videoOnTop = false, videoFsOnTop = true, videoFs = false, docked = true;
  int volume = 10;
  bool muted = false;
  int zoom = 0;
  int fitToWidth = 0;  // "video-height-overflow"
  bool intaskbar = true;
  int osdTime = 0;
  std::string inactiveHours = "0";  // "inactivetime": hours without activity, "0" = off
  std::string colors;               // "colors": seven decimal 0x00BBGGRR values, each + ";"
  bool userColors = true;           // "usercolors"
  // The channel list panel beside the video and the channel menu.
  bool listShown = true;           // "playlist"
  bool listOnLeft = false;         // "playlist-side"
  bool listPlainRows = false;      // "playlist-style": 1 = rows without the running programme
  bool menuPlainCaptions = false;  // "menu-style": 1 = channel menu without it
  bool listScrollBar = false;      // "playlist-scroll"
  int listScale = 100;             // "playlist-scale", percent
};

}  // namespace kvelo
