/*
 * Turns panel values and playback context into name and value pairs and passes them one by one to
 * an OptionSink, without touching an engine itself. Per-channel recording does the picture options
 * first, then filters, deinterlacing, crop, capture, audio, video output and time-shift; the
 * global options have their own entry point. Some names are recorded twice in one pass, so the
 * order of sink calls matters and the sink has to let the later value win. The crop geometry
 * depends on sizes and a recorded aspect ratio that the caller puts into the context beforehand.
 */
#include "playback/option_builder.h"

#include <charconv>
#include <cmath>
#include <filesystem>

#include "playback/multicast_membership.h"
#include "util/case_map.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

// Prefixes that RecordGlobalOptions completes with "-caching", so "udp" is recorded as
// "udp-caching".
constexpr const char* kCachingProtocols[] = {"udp", "tcp", "rtp", "http", "ftp", "mms"};
// Added to the prefixes above from engine generation 12 on.
constexpr const char* kCachingProtocolsNewer[] = {"network", "live"};
// Longest value, in bytes, that ParseEngineVariables keeps; the rest of a longer value is cut off
// without a message.
constexpr std::size_t kEngineVariableValueLimit = 255;

// Joins filter items ":a:b" and drops the first ":" ("a:b").
std::string FilterList(const std::vector<std::string>& items) {
  // Each item brings its own leading colon, so one item "adjust" builds ":adjust" and returns
  // "adjust". The empty check is needed because substr(1) on an empty string throws.
  std::string list;
  for (const std::string& item : items) list += ":" + item;
  return list.empty() ? list : list.substr(1);
}

// Matches the scheme anywhere in the address, not just at its start.
bool IsCaptureAddress(const std::string& mrl) { return mrl.find("dshow://") != std::string::npos; }

void RecordCaptureOptions(const std::string& mrl, const OptionSink& sink) {
  std::string channel = ReplacePairs(mrl, {"dshow://", "", "-air", "", "-cable", ""});
  sink("dshow-size", "720x576");
  sink("dshow-caching", "200");
  sink("dshow-chroma", "YUY2");
  sink("dshow-tuner-channel", channel);
  sink("dshow-tuner-country", "7");
  // Tested on the full address, because the marker has already been stripped from channel. An
  // address with neither marker is recorded as "2", like "-air".
  sink("dshow-tuner-input", mrl.find("-cable") != std::string::npos ? "1" : "2");
}

void RecordTimeShift(const PlaybackPanel& panel, const OptionContext& context,
                     const OptionSink& sink) {
  // The error_code overload keeps a missing or unreadable folder from throwing; the recording
  // folder is then used, which is "./" when unset.
  std::error_code error;
  std::string folder =
      !context.tempFolder.empty() && std::filesystem::is_directory(context.tempFolder, error)
          ? context.tempFolder
          : panel.RecordingFolderWithSeparator();
  sink("access-filter", "access_filter_timeshift");
  sink("input-timeshift-path", folder);
  sink("input-timeshift-granularity", std::to_string(1LL << 28));
}

}  // namespace

std::string PictureFactor(int position) {
  // Not printf: the player runs in the user's locale (the window toolkit sets it), where
  // the decimal point may be a comma, and the engine reads a comma as the end of the number.
  char text[64];
  // Fifteen digits hide the binary noise of multiplying by 0.01. to_chars writes no terminating
  // zero, so the string is built from the end pointer it returns.
  auto written =
      std::to_chars(text, text + sizeof text, position * 0.01, std::chars_format::general, 15);
  return std::string(text, written.ptr);
}

int RoundToFour(int value) {
  // Halves go to the even quotient: 10 / 4 = 2.5 becomes 2 and gives 8, while 2 / 4 = 0.5 becomes
  // 0, so a crop of 2 disappears.
  if (value % 4 == 0) return value;
  return static_cast<int>(RoundHalfEven(value / 4.0)) * 4;
}

std::string CropGeometry(const PlaybackPanel& panel, const OptionContext& context) {
  // With the crop checkbox off both fields count as 0, but the fit-to-width part below can still
  // raise y.
  int x = panel.crop ? ParseLeadingInt(panel.cropX) : 0;
  int y = panel.crop ? ParseLeadingInt(panel.cropY) : 0;
  bool fitComputed = false;
  // The picture size must be known and the panel width positive, since the width is a divisor
  // below. Searching from position 1 demands a colon after the first character, so "16:9"
  // qualifies and an empty option does not; generation 11 needs no ratio.
  if (context.generation >= 11 && context.zoomWide && context.videoWidth >= 1 &&
      context.videoHeight >= 1 && context.panelWidth > 0 &&
      (context.aspectRecorded.find(':', 1) != std::string::npos || context.generation == 11)) {
    double factor = panel.zoomMode == 1 ? 0.75 : 1.0;
    double visible = context.videoWidth - 2.0 * x;
    // Half of the height that overflows the panel once the picture fills its width. A 720x576
    // picture in a 1600x900 panel shows 720 * 900 / 1600 = 405 lines, so 171 / 2 = 85.5 is cut
    // from each edge; y becomes 86 and is recorded as 88.
    double fitted =
        (context.videoHeight - visible * context.panelHeight / context.panelWidth) * factor / 2.0;
    // The larger cut wins, so a negative fit (a picture flatter than the panel) leaves the user's
    // own value.
    y = std::max(static_cast<int>(RoundHalfEven(fitted)), y);
    fitComputed = true;
  }
  // Returns before the panel's own crop is looked at, so x and y play no part in this form.
  if (context.generation != 11 && !fitComputed && context.zoomWide && context.channelListHidden)
    return std::to_string(context.windowWidth) + ":" + std::to_string(context.windowHeight);
  // One positive side is enough: x = 10 with y = 0 gives "8+0+8+0".
  if (x > 0 || y > 0) {
    std::string rx = std::to_string(RoundToFour(x)), ry = std::to_string(RoundToFour(y));
    return rx + "+" + ry + "+" + rx + "+" + ry;
  }
  return "auto";
}

std::string VideoOutputName(const PlaybackPanel& panel) {
  std::string fromArguments = TagAttribute(ReplaceChar(panel.engineArguments, ',', ' '), "vout");
  if (!fromArguments.empty()) return fromArguments;
  return panel.openGl ? "gl" : "xcb_x11";
}

void RecordChannelOptions(const PlaybackPanel& panel, const OptionContext& context,
                          const OptionSink& sink) {
  RecordPictureOptions(panel, context, sink);
  RecordFilterAndOutputOptions(panel, context, sink);
}

void RecordPictureOptions(const PlaybackPanel& panel, const OptionContext& context,
                          const OptionSink& sink) {
  // The list entry "None" is recorded as an empty value, which removes the option.
  sink("aspect-ratio", panel.aspect == kAspectRatios[0] ? std::string() : panel.aspect);
  sink("contrast", PictureFactor(panel.contrast));
  sink("brightness", PictureFactor(panel.brightness));
  sink("saturation", PictureFactor(panel.saturation));
  sink("gamma", PictureFactor(panel.gamma));
  sink("hue", std::to_string(panel.hue));
  sink("autocrop", "0");
  if (context.surfingGridShown) sink("drawable", context.gridCellWindow);
}

void RecordFilterAndOutputOptions(const PlaybackPanel& panel, const OptionContext& context,
                                  const OptionSink& sink) {
  std::vector<std::string> videoFilters, voutFilters;
  // The picture factors are recorded in RecordPictureOptions either way; this filter is listed
  // only when at least one value differs from neutral.
  if (!panel.PictureNeutral()) videoFilters.push_back("adjust");
  // Switched off first and on again only when a mode is chosen; without one, "deinterlace-mode" is
  // not recorded.
  sink("deinterlace", "0");
  std::string mode = panel.DeinterlaceName();
  if (!mode.empty()) {
    sink("deinterlace-mode", LowerCase(mode));
    sink("deinterlace", "1");
  }
  sink("crop", CropGeometry(panel, context));
  if (IsCaptureAddress(context.currentMrl)) {
    // A capture address runs without filters, so an "adjust" added above is dropped here.
    videoFilters.clear();
    voutFilters.clear();
    RecordCaptureOptions(context.currentMrl, sink);
  }
  sink("vout-filter", FilterList(voutFilters));
  sink("video-filter", FilterList(videoFilters));
  sink("audio-visual", "");

  // Language and track number exclude each other. The list index counts "None" as 0, so the first
  // track (1) is recorded as 0 and "None" as -1.
  if (panel.audioLanguage != kAuto)
    sink("audio-language", panel.audioLanguage);
  else
    sink("audio-track", std::to_string(panel.audioTrackIndex - 1));

  sink("vout", LowerCase(VideoOutputName(panel)));
  RecordTimeShift(panel, context, sink);
  if (panel.hwDecodingEnabled) sink("avcodec-hw", panel.hwDecoding ? "any" : "none");
}

void RecordMulticastInterface(const std::string& multicastInterface, int generation,
                              const OptionSink& sink) {
  bool proxy = multicastInterface.find(':') != std::string::npos;
  if (multicastInterface == kAuto || proxy) {
    sink("miface", "");
    sink("miface-addr", "");
  } else if (!IsDigits(multicastInterface)) {
    // The engine takes an interface name; the setting holds the interface's address.
    std::string name = InterfaceNameForAddress(multicastInterface);
    // Generations up to 8 get just the address option below.
    if (generation > 8) sink("miface", name.empty() ? multicastInterface : name);
    sink("miface-addr", multicastInterface);
  }
}

void RecordGlobalOptions(const PlaybackPanel& panel, const OptionContext& context,
                         const std::string& snapshotFolder, int audioDeviceIndex,
                         const OptionSink& sink) {
  sink("ipv4", "1");
  RecordMulticastInterface(panel.multicastInterface, context.generation, sink);
  if (panel.cache != kAuto && IsDigits(panel.cache)) {
    for (const char* protocol : kCachingProtocols)
      sink(std::string(protocol) + "-caching", panel.cache);
    if (context.generation >= 12)
      for (const char* protocol : kCachingProtocolsNewer)
        sink(std::string(protocol) + "-caching", panel.cache);
  }
  sink("audio-language", panel.audioLanguage == kAuto ? std::string() : panel.audioLanguage);
  if (panel.audioDeviceListEnabled) sink("directx-audio-device", std::to_string(audioDeviceIndex));
  sink("http-reconnect", "1");
  // The plain option and its "no-" twin carry opposite values here and in the pairs below; change
  // both together.
  sink("disable-screensaver", "0");
  sink("no-disable-screensaver", "1");
  sink("snapshot-format", "jpg");
  if (context.surfingGridShown) {
    sink("snapshot-preview", "0");
    sink("no-snapshot-preview", "1");
    sink("snapshot-path", EngineFolderOption(context.tempFolder));
  } else {
    sink("snapshot-preview", "1");
    sink("snapshot-path", EngineFolderOption(snapshotFolder));
  }
  if (context.generation >= 12) {
    sink("audio-time-stretch", "0");
    sink("no-audio-time-stretch", "1");
  }
}

std::vector<std::pair<std::string, std::string>> ParseEngineVariables(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> variables;
  if (text.empty()) return variables;
  // The loop has no upper bound and relies on an empty item after the last comma. "a=1,b,c=2"
  // gives a and c, because "b" has no equals sign.
  std::string list = text + ",";
  for (int index = 0;; ++index) {
    std::string item = Trim(GetField(list, ',', index));
    if (item.empty()) break;
    std::size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    std::string name = item.substr(0, equals);
    // The split is at the first equals sign, so "a=b=c" gives the value "b=c".
    std::string value = item.substr(equals + 1, kEngineVariableValueLimit);
    if (!name.empty() && !value.empty()) variables.emplace_back(name, value);
  }
  return variables;
}

std::string EngineFolderOption(const std::string& folder) {
  std::string path = ReplaceChar(folder, '\\', '/');
  // An empty folder stays empty instead of becoming "/", the root folder.
  if (!path.empty() && !EndsWith(path, "/")) path += "/";
  return path;
}

}  // namespace kvelo
