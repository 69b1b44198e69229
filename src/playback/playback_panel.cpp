/*
 * Converts between the panel's plain values and the "|"-separated text stored per channel, and
 * derives names and folders from the panel's fields. Loading and building are counterparts:
 * loading puts the common settings in place of a channel's own values above index 0, and building
 * then writes the stored own fields back instead of the common ones. Both must agree on field
 * positions and on the audio track being one lower in the text than in the panel.
 */
#include "playback/playback_panel.h"

#include "channels/channel_settings.h"
#include "util/case_map.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

using enum SettingsFieldId;

// A numeric field of a settings text; the fallback when the field is empty.
int IntField(std::string_view settings, SettingsFieldId id, int fallback) {
  // Only an empty field gives the fallback; other text goes to ParseLeadingInt as it stands.
  std::string value = SettingsField(settings, id);
  return value.empty() ? fallback : ParseLeadingInt(value);
}

}  // namespace

std::string PlaybackPanel::DeinterlaceName() const {
  // Index 0 and indexes outside the list both give an empty name, which the option code takes as
  // deinterlacing off.
  if (deinterlace <= 0 || deinterlace >= static_cast<int>(kDeinterlaceModes.size())) return {};
  return std::string(kDeinterlaceModes[deinterlace]);
}

std::string PlaybackPanel::ContainerName() const {
  // The index comes from a stored number and may lie outside the list: 7 gives "ts" and -1 gives
  // "ps".
  int index = Clamp(container, 0, static_cast<int>(kContainers.size()) - 1);
  return LowerCase(kContainers[index]);
}

std::string PlaybackPanel::RecordingExtension() const {
  std::string name = ContainerName();
  if (name == "ps") return "mpg";
  if (name == "dump") return "dump.ts";
  return name;
}

std::string PlaybackPanel::RecordingFolderWithSeparator() const {
  if (recordingFolder.empty()) return "./";
  if (EndsWith(recordingFolder, "/")) return recordingFolder;
  return recordingFolder + "/";
}

std::string PlaybackPanel::SnapshotFolderWithSeparator() const {
  if (snapshotFolder.empty()) return RecordingFolderWithSeparator();
  if (EndsWith(snapshotFolder, "/")) return snapshotFolder;
  return snapshotFolder + "/";
}

bool PlaybackPanel::PictureNeutral() const {
  return contrast == 100 && brightness == 100 && hue == 0 && saturation == 100 && gamma == 100;
}

void LoadChannelSettingsIntoPanel(PlaybackPanel& panel, const std::string& settings, int index) {
  // Entry 0 shows its own values even when a common checkbox is on.
  bool common = index > 0;
  panel.contrast = IntField(settings, kContrast, 100);
  panel.brightness = IntField(settings, kBrightness, 100);
  panel.hue = IntField(settings, kHue, 0);
  panel.saturation = IntField(settings, kSaturation, 100);
  panel.gamma = IntField(settings, kGamma, 100);
  panel.deinterlace = common && panel.commonDeinterlaceOn ? panel.commonDeinterlace
                                                          : IntField(settings, kDeinterlace, 0);
  panel.aspect =
      common && panel.commonRatioOn ? panel.commonRatio : SettingsField(settings, kAspectRatio);
  if (panel.aspect.empty()) panel.aspect = kAspectRatios[0];
  bool commonCrop = common && panel.commonCroppingOn;
  // The switch and both sizes come from the same source, so common and own crop values do not mix.
  // With the common checkbox on and commonCropping false, cropping is off for the channel.
  panel.crop = commonCrop ? panel.commonCropping : SettingsField(settings, kCropOn) == "1";
  panel.cropX = commonCrop ? panel.commonCroppingX : SettingsField(settings, kCropX);
  panel.cropY = commonCrop ? panel.commonCroppingY : SettingsField(settings, kCropY);
  panel.guideId = SettingsField(settings, kGuideId);
  panel.guideShift = IntField(settings, kGuideShift, 0);
  // The text counts tracks from 0 and the panel list starts with "None", so a stored 0 becomes 1
  // and a stored -1 becomes "None".
  panel.audioTrackIndex = IntField(settings, kAudioTrack, 0) + 1;
  panel.mono = SettingsField(settings, kMono) == "1";
  panel.logo = SettingsField(settings, kLogo);
}

std::string BuildChannelSettingsText(const PlaybackPanel& panel, const std::string& own, int index,
                                     const std::string& title) {
  bool common = index > 0;
  auto bar = [](const std::string& value) { return value + "|"; };
  // The leading bar makes an empty field 0, so contrast is field 2 and the audio track field 17.
  // StartBackgroundRecordingWith reads that track by its number, so positions must not move.
  std::string text = "|1|";
  text += bar(std::to_string(panel.contrast));
  text += bar(std::to_string(panel.brightness));
  text += bar(std::to_string(panel.hue));
  text += bar(std::to_string(panel.saturation));
  text += bar(std::to_string(panel.gamma));
  // Under a common setting the panel holds the common value, so the field is copied from the
  // stored text to keep the channel's own choice for later.
  text += bar(common && panel.commonDeinterlaceOn ? SettingsField(own, kDeinterlace)
                                                  : std::to_string(panel.deinterlace));
  text += bar(common && panel.commonRatioOn ? SettingsField(own, kAspectRatio) : panel.aspect);
  bool commonCrop = common && panel.commonCroppingOn;
  text += bar(commonCrop ? SettingsField(own, kCropOn) : std::string(panel.crop ? "1" : "0"));
  text += "||";  // fields 10 and 11 stay empty
  text += bar(commonCrop ? SettingsField(own, kCropX) : panel.cropX);
  text += bar(commonCrop ? SettingsField(own, kCropY) : panel.cropY);
  text += "0|";
  text += bar(panel.guideId);
  text += bar(std::to_string(panel.guideShift));
  text += bar(std::to_string(panel.audioTrackIndex - 1));
  text += bar(panel.mono ? "1" : "0");
  text += bar(panel.logo == title ? std::string() : panel.logo);
  return text;
}

}  // namespace kvelo
