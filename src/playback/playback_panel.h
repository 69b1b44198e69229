#pragma once
// The settings panel's state as plain data: the current channel's picture, crop, guide, audio
// and logo values, the common settings for all channels, and the global playback settings.
// The Qt settings panel shows and edits it; channel switching fills it from a channel's
// settings text; option building turns it into engine options. It is read at start-up and
// written at shutdown by the start-up and shutdown sequences.
//
// Owned by the user-interface thread; not thread-safe.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// Entries of the panel's lists, in list order.
inline constexpr std::array<std::string_view, 9> kDeinterlaceModes = {
    "None", "Blend", "Mean", "Bob", "Linear", "X", "Discard", "Yadif", "Yadif2x"};
inline constexpr std::array<std::string_view, 8> kAspectRatios = {
    "None", "1:1", "4:3", "16:9", "16:10", "14:9", "221:100", "5:4"};
inline constexpr std::array<std::string_view, 9> kCacheChoices = {
    "Auto", "200", "300", "500", "1000", "2000", "3000", "4000", "5000"};
inline constexpr std::array<std::string_view, 5> kAudioLanguages = {"Auto", "ru", "en", "ru,en",
                                                                    "ru,en,auto"};
inline constexpr std::array<std::string_view, 3> kContainers = {"PS", "DUMP", "TS"};
inline constexpr std::string_view kAuto = "Auto";
// The audio-track list starts as "None", " 1" ... " 9".
inline constexpr int kInitialAudioTrackEntries = 10;

struct PlaybackPanel {
  // --- The channel shown in the panel -------------------------------------------------
  std::string channelName;  // the panel's channel name field (the channel's Title)
  std::string address;      // the panel's address field ("-" for "?")
  int contrast = 100;       // 0...200
  int brightness = 100;     // 0...200
  int hue = 0;              // 0...360
  int saturation = 100;     // 0...300
  int gamma = 100;          // 0...1000
  int deinterlace = 1;      // index into kDeinterlaceModes
  std::string aspect = "None";
  bool crop = false;
  std::string cropX;
  std::string cropY;
  std::string guideId;
  int guideShift = 0;       // hours (the shift control shows the negated value)
  int audioTrackIndex = 1;  // index into the audio-track list (0 "None", 1 the first track)
  int audioTrackEntries = kInitialAudioTrackEntries;
  bool mono = false;
  std::string logo;

  // --- Common settings for all channels ("cmn-…" keys) -------------------------------
  bool commonDeinterlaceOn = false;
  int commonDeinterlace = 1;
  bool commonRatioOn = false;
  std::string commonRatio = "None";
  bool commonCroppingOn = false;
  bool commonCropping = false;
  std::string commonCroppingX;
  std::string commonCroppingY;

  // --- Global playback settings -------------------------------------------------------
  std::string cache = "Auto";               // "cache": milliseconds or "Auto"
  std::string multicastInterface = "Auto";  // "miff"
  std::string audioLanguage = "Auto";       // "aulang"
  std::string audioDevice;                  // "audio-card": a device name, empty = Auto
  bool audioDeviceListEnabled = true;
  bool openGl = false;               // "no-dx": the OpenGL output
  bool hwDecoding = false;           // "useffmpeghw"
  bool hwDecodingEnabled = true;     // the checkbox is offered (engine generation above 10)
  std::string recordingFolder;       // "rec-dir"
  std::string snapshotFolder;        // "snapshot-dir"; empty: the recording folder
  int zoomMode = 0;                  // "video-height-overflow" 0...2
  int container = 2;                 // "mux": index into kContainers
  int volume = 10;                   // volume slider 0...100
  bool muted = false;                // "volume-mute"
  std::string engineArguments;       // "setvlcargv"
  bool preprocessor = true;          // "hlsget"
  bool preprocessorShowLog = false;  // "hlsget-showlog"
  bool rewindMode = false;           // "rec-delay"

  // The deinterlace mode's name, or empty for "None".
  std::string DeinterlaceName() const;
  // The container name lower-cased ("ps", "dump", "ts") and its file extension.
  std::string ContainerName() const;
  std::string RecordingExtension() const;
  // The recording folder with a trailing separator ("./" when empty).
  std::string RecordingFolderWithSeparator() const;
  // The snapshot folder with a trailing separator (the recording folder's when empty).
  std::string SnapshotFolderWithSeparator() const;
  // True when all five picture values are neutral.
  bool PictureNeutral() const;
};

// Fills the panel's channel values from a channel settings text (empty values keep the
// defaults). Common values replace the own ones when their checkbox is on and index > 0.
void LoadChannelSettingsIntoPanel(PlaybackPanel& panel, const std::string& settings, int index);

// The channel settings text for the panel's values. own is the channel's stored text (or
// entry 0's when it has none); under a common setting the own field is kept. title is the
// channel's Title (a logo equal to it is not stored).
std::string BuildChannelSettingsText(const PlaybackPanel& panel, const std::string& own, int index,
                                     const std::string& title);

}  // namespace kvelo
