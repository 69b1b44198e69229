#include "playback/playback_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "channels/channel_settings.h"

namespace kvelo {
namespace {

// Every field of a channel settings record lands in its own panel value and is written back
// to the same place.
TEST(PlaybackPanelTest, ChannelSettingsRoundTripThroughThePanel) {
  const std::string record = "|1|110|90|15|120|130|3|16:9|1|||10|20|0|news.id|2|4|1|logo.png|";
  PlaybackPanel panel;
  LoadChannelSettingsIntoPanel(panel, record, 5);
  EXPECT_EQ(panel.contrast, 110);
  EXPECT_EQ(panel.brightness, 90);
  EXPECT_EQ(panel.hue, 15);
  EXPECT_EQ(panel.saturation, 120);
  EXPECT_EQ(panel.gamma, 130);
  EXPECT_EQ(panel.deinterlace, 3);
  EXPECT_EQ(panel.aspect, "16:9");
  EXPECT_TRUE(panel.crop);
  EXPECT_EQ(panel.cropX, "10");
  EXPECT_EQ(panel.cropY, "20");
  EXPECT_EQ(panel.guideId, "news.id");
  EXPECT_EQ(panel.guideShift, 2);
  EXPECT_EQ(panel.audioTrackIndex, 5);
  EXPECT_TRUE(panel.mono);
  EXPECT_EQ(panel.logo, "logo.png");
  EXPECT_EQ(BuildChannelSettingsText(panel, record, 5, "News"), record);
}

// Empty fields keep the panel's defaults; under the common settings the own fields are kept
// in the written record.
TEST(PlaybackPanelTest, EmptyFieldsDefaultAndCommonSettingsKeepTheOwnFields) {
  PlaybackPanel panel;
  LoadChannelSettingsIntoPanel(panel, "||||||||||||||||||||", 1);
  EXPECT_EQ(panel.contrast, 100);
  EXPECT_EQ(panel.saturation, 100);
  EXPECT_EQ(panel.deinterlace, 0);
  EXPECT_EQ(panel.aspect, "None");
  EXPECT_EQ(panel.audioTrackIndex, 1);

  const std::string own = "|1|100|100|0|100|100|2|4:3|1|||7|8|0||0|0|0||";
  panel.commonDeinterlaceOn = true;
  panel.commonDeinterlace = 5;
  panel.commonRatioOn = true;
  panel.commonRatio = "5:4";
  panel.commonCroppingOn = true;
  panel.commonCropping = false;
  LoadChannelSettingsIntoPanel(panel, own, 1);
  EXPECT_EQ(panel.deinterlace, 5);
  EXPECT_EQ(panel.aspect, "5:4");
  EXPECT_FALSE(panel.crop);
  const std::string written = BuildChannelSettingsText(panel, own, 1, "Title");
  EXPECT_EQ(SettingsField(written, SettingsFieldId::kDeinterlace), "2");
  EXPECT_EQ(SettingsField(written, SettingsFieldId::kAspectRatio), "4:3");
  EXPECT_EQ(SettingsField(written, SettingsFieldId::kCropOn), "1");
  EXPECT_EQ(SettingsField(written, SettingsFieldId::kCropX), "7");
  EXPECT_EQ(SettingsField(written, SettingsFieldId::kCropY), "8");
}

}  // namespace
}  // namespace kvelo
