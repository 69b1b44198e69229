#pragma once
// Turns the settings panel into engine options: the per-channel options (picture, filters,
// deinterlacing, crop, aspect, audio track, video output, time-shift, hardware decoding), the
// global options (caching, multicast interface, audio language and device, reconnection,
// screensaver, snapshots) and the user's extra engine variables. The functions only compute
// and record; live changes to a running picture are made by the caller.
//
// Pure functions of their arguments; thread-safe.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "playback/playback_panel.h"

namespace kvelo {

// Records one engine option (name, value); an empty value removes it.
using OptionSink = std::function<void(const std::string& name, const std::string& value)>;

// What the options depend on beside the panel.
struct OptionContext {
  int generation = 30;            // engine generation
  std::string currentMrl;         // the address being played
  bool surfingGridShown = false;  // the channel surfing grid is on screen
  std::string gridCellWindow;     // window id of the current channel's grid cell
  // Fit-to-width: the zoom mode is on and the video window is wider than the screen's
  // proportion.
  bool zoomWide = false;
  bool channelListHidden = false;
  int videoWidth = 0, videoHeight = 0;    // the picture (GetVideoSize), 0 when unknown
  int panelWidth = 0, panelHeight = 0;    // the video panel
  int windowWidth = 0, windowHeight = 0;  // the video window
  std::string aspectRecorded;             // the recorded "aspect-ratio" (for the fit-to-width crop)
  std::string tempFolder;                 // the program's temporary folder ("" when missing)
};

// A picture slider position as an engine factor: position x 0.01 with a full stop, at most 15
// significant digits and no trailing zeros (100 gives "1", 50 "0.5", 125 "1.25").
std::string PictureFactor(int position);

// A crop value rounded to a multiple of 4 (7 gives 8, 10 gives 8, 6 gives 8).
int RoundToFour(int value);

// The recorded "crop" geometry for the panel ("X+Y+X+Y", "auto", or the window size in
// fit-to-width mode on engines that crop by size).
std::string CropGeometry(const PlaybackPanel& panel, const OptionContext& context);

// The video output name: "xcb_x11", or "gl" with the OpenGL checkbox; a "vout=" value in the
// extra engine arguments wins as it stands.
std::string VideoOutputName(const PlaybackPanel& panel);

// Records the per-channel options (picture factors, filters, deinterlacing, crop, aspect,
// audio track or language, video output, time-shift, hardware decoding, analogue capture):
// RecordPictureOptions and then RecordFilterAndOutputOptions.
void RecordChannelOptions(const PlaybackPanel& panel, const OptionContext& context,
                          const OptionSink& sink);
// The aspect ratio, the five picture factors, "autocrop" off and, in the surfing grid, the
// cell window. Skipped by the caller while a settings preview of another channel is open.
void RecordPictureOptions(const PlaybackPanel& panel, const OptionContext& context,
                          const OptionSink& sink);
// Filters, deinterlacing, crop, analogue capture, audio track or language, video output,
// time-shift and hardware decoding.
void RecordFilterAndOutputOptions(const PlaybackPanel& panel, const OptionContext& context,
                                  const OptionSink& sink);

// Records the global options (ipv4, multicast interface, caching, audio language and device,
// reconnection, screensaver, snapshot format, folder and preview, time stretch).
// audioDeviceIndex is the index of the chosen device in the device list (0 = Auto).
void RecordGlobalOptions(const PlaybackPanel& panel, const OptionContext& context,
                         const std::string& snapshotFolder, int audioDeviceIndex,
                         const OptionSink& sink);

// The multicast interface options: "miface-addr" set to an interface address and "miface" to
// the name of the interface holding it (the address itself when no interface holds it),
// both removed for "Auto" or a proxy, untouched for an all-digit value.
void RecordMulticastInterface(const std::string& multicastInterface, int generation,
                              const OptionSink& sink);

// The user's engine variables ("setvlcvars"): comma-separated name=value items; the walk
// ends at the first empty item; items without "=" or with an empty value are skipped.
std::vector<std::pair<std::string, std::string>> ParseEngineVariables(const std::string& text);

// A folder for engine options: "/" separators and a trailing "/". The case is kept: file
// names on this system are case-sensitive.
std::string EngineFolderOption(const std::string& folder);

}  // namespace kvelo
