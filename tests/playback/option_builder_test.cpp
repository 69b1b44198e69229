#include "playback/option_builder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"

namespace kvelo {
namespace {

// Records options the way the engine binding does: an empty value removes the option, and
// so does "0" except for the four picture factors.
struct RecordedOptions {
  std::map<std::string, std::string> values;
  OptionSink Sink() {
    return [this](const std::string& name, const std::string& value) {
      bool factor =
          name == "contrast" || name == "brightness" || name == "saturation" || name == "gamma";
      if (value.empty() || (value == "0" && !factor))
        values.erase(name);
      else
        values[name] = value;
    };
  }
  bool Has(const std::string& name) const { return values.count(name) > 0; }
  std::string operator[](const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  }
};

// Picture factors are the slider position / 100 with a full stop and no trailing zeros.
TEST(OptionBuilder, PictureFactorsAreShortDecimals) {
  EXPECT_EQ(PictureFactor(100), "1");
  EXPECT_EQ(PictureFactor(50), "0.5");
  EXPECT_EQ(PictureFactor(125), "1.25");
  EXPECT_EQ(PictureFactor(0), "0");
  EXPECT_EQ(PictureFactor(333), "3.33");
}

// The factors keep their full stop in a locale whose decimal point is a comma (the player
// runs in the user's locale).
TEST(OptionBuilder, PictureFactorsIgnoreTheLocale) {
  ASSERT_TRUE(test::RequireProgram("localedef", "libc-bin"));
  test::ScratchDir locales("comma-locale");
  test::ProcessResult made = test::RunProcess(
      {"localedef", "-i", "ru_RU", "-f", "UTF-8", (locales / "ru_RU.UTF-8").string()});
  ASSERT_TRUE(std::filesystem::exists(locales / "ru_RU.UTF-8")) << made.out << made.err;
  setenv("LOCPATH", locales.path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr);
  struct Restore {
    ~Restore() {
      std::setlocale(LC_NUMERIC, "C");
      unsetenv("LOCPATH");
    }
  } restore;
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(PictureFactor(50), "0.5");
  EXPECT_EQ(PictureFactor(125), "1.25");
}

// Crop values round to a multiple of four; crop off records "auto".
TEST(OptionBuilder, CropGeometryRoundsToFour) {
  PlaybackPanel panel;
  OptionContext context;
  panel.crop = true;
  panel.cropX = "7";
  panel.cropY = "10";
  EXPECT_EQ(CropGeometry(panel, context), "8+8+8+8");
  panel.cropX = "16";
  panel.cropY = "";
  EXPECT_EQ(CropGeometry(panel, context), "16+0+16+0");
  panel.crop = false;
  EXPECT_EQ(CropGeometry(panel, context), "auto");
}

// In fit-to-width mode the top and bottom crop fills the panel's proportion.
TEST(OptionBuilder, FitToWidthCropsTopAndBottom) {
  PlaybackPanel panel;
  panel.zoomMode = 2;
  OptionContext context;
  context.zoomWide = true;
  context.videoWidth = 1280;
  context.videoHeight = 720;
  context.panelWidth = 1600;
  context.panelHeight = 600;
  context.aspectRecorded = "16:9";
  // visible 1280 x 600/1600 = 480; (720 - 480) / 2 = 120
  EXPECT_EQ(CropGeometry(panel, context), "0+120+0+120");
  panel.zoomMode = 1;  // three quarters of it: 90 -> 88
  EXPECT_EQ(CropGeometry(panel, context), "0+88+0+88");
}

// Per-channel options: aspect "None" removes the ratio, neutral pictures add no adjust
// filter, a deinterlace mode turns deinterlacing on.
TEST(OptionBuilder, ChannelOptions) {
  PlaybackPanel panel;
  OptionContext context;
  RecordedOptions options;
  options.values["aspect-ratio"] = "4:3";
  panel.aspect = "None";
  panel.deinterlace = 0;
  RecordChannelOptions(panel, context, options.Sink());
  EXPECT_FALSE(options.Has("aspect-ratio"));
  EXPECT_FALSE(options.Has("video-filter"));
  EXPECT_FALSE(options.Has("deinterlace"));
  EXPECT_EQ(options["contrast"], "1");
  EXPECT_EQ(options["vout"], "xcb_x11");
  EXPECT_EQ(options["crop"], "auto");
  EXPECT_FALSE(options.Has("audio-track"));  // the first track: "0" leaves the choice to the engine
  EXPECT_EQ(options["avcodec-hw"], "none");
  EXPECT_EQ(options["input-timeshift-granularity"], "268435456");

  panel.aspect = "16:9";
  panel.contrast = 150;
  panel.deinterlace = 8;  // Yadif2x
  panel.openGl = true;
  panel.hwDecoding = true;
  panel.audioLanguage = "ru";
  RecordChannelOptions(panel, context, options.Sink());
  EXPECT_EQ(options["aspect-ratio"], "16:9");
  EXPECT_EQ(options["video-filter"], "adjust");
  EXPECT_EQ(options["contrast"], "1.5");
  EXPECT_EQ(options["deinterlace"], "1");
  EXPECT_EQ(options["deinterlace-mode"], "yadif2x");
  EXPECT_EQ(options["vout"], "gl");
  EXPECT_EQ(options["avcodec-hw"], "any");
  EXPECT_EQ(options["audio-language"], "ru");
}

// A "vout=" among the extra engine arguments wins as it stands.
TEST(OptionBuilder, VideoOutputFromEngineArguments) {
  PlaybackPanel panel;
  panel.engineArguments = "no-xlib,vout=opengl,quiet";
  EXPECT_EQ(VideoOutputName(panel), "opengl");
}

// Analogue capture addresses carry their tuner settings as options.
TEST(OptionBuilder, CaptureOptions) {
  PlaybackPanel panel;
  panel.contrast = 120;
  OptionContext context;
  context.currentMrl = "dshow://21-cable";
  RecordedOptions options;
  RecordChannelOptions(panel, context, options.Sink());
  EXPECT_EQ(options["dshow-tuner-channel"], "21");
  EXPECT_EQ(options["dshow-tuner-input"], "1");
  EXPECT_FALSE(options.Has("video-filter")) << "capture empties the filter lists";
}

// Global options: "Auto" cache records nothing, a number sets every caching option.
TEST(OptionBuilder, GlobalCachingAndInterface) {
  PlaybackPanel panel;
  OptionContext context;
  RecordedOptions options;
  RecordGlobalOptions(panel, context, "/home/u/Videos", 0, options.Sink());
  for (const char* name : {"udp-caching", "network-caching", "http-caching"})
    EXPECT_FALSE(options.Has(name)) << name;
  EXPECT_EQ(options["snapshot-path"], "/home/u/Videos/") << "case is kept";
  EXPECT_EQ(options["ipv4"], "1");
  EXPECT_EQ(options["no-disable-screensaver"], "1");

  panel.cache = "1500";
  panel.multicastInterface = "192.168.1.5";
  RecordGlobalOptions(panel, context, "/v/", 0, options.Sink());
  for (const char* name : {"udp-caching", "tcp-caching", "rtp-caching", "http-caching",
                           "ftp-caching", "mms-caching", "network-caching", "live-caching"})
    EXPECT_EQ(options[name], "1500") << name;
  EXPECT_EQ(options["miface"], "192.168.1.5") << "no interface holds it: kept as written";
  EXPECT_EQ(options["miface-addr"], "192.168.1.5");
  panel.multicastInterface = "127.0.0.1";
  RecordGlobalOptions(panel, context, "/v/", 0, options.Sink());
  EXPECT_EQ(options["miface"], "lo") << "the engine takes the interface's name";
  EXPECT_EQ(options["miface-addr"], "127.0.0.1");

  panel.multicastInterface = "10.0.0.1:4022";
  RecordGlobalOptions(panel, context, "/v/", 0, options.Sink());
  EXPECT_FALSE(options.Has("miface")) << "a proxy removes the interface options";

  options.values["miface"] = "keep";
  RecordMulticastInterface("12345", 30, options.Sink());
  EXPECT_EQ(options["miface"], "keep") << "an all-digit value leaves them as they were";
}

// The user's engine variables end at the first empty item and skip items without a value.
TEST(OptionBuilder, EngineVariables) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(ParseEngineVariables("network-caching=3000,,x=1"),
            (Pairs{{"network-caching", "3000"}}));
  EXPECT_EQ(ParseEngineVariables("deinterlace"), Pairs{});
  EXPECT_EQ(ParseEngineVariables(" a=1 , b= , c=x=y"), (Pairs{{"a", "1"}, {"c", "x=y"}}));
  EXPECT_EQ(ParseEngineVariables(""), Pairs{});
}

}  // namespace
}  // namespace kvelo
