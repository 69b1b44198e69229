// The channel record, the fixed list, its look-ups and the per-channel settings rules.
#include "channels/channel.h"

#include <gtest/gtest.h>

#include "channels/channel_settings.h"
#include "util/case_map.h"
#include "util/md5.h"

namespace kvelo {
namespace {

void Fill(ChannelList& list) {
  list[0].Mrl = "?";
  list[0].Name = "Файл или поток";
  list[1].Mrl = "udp://@239.0.0.1:1234";
  list[1].Name = "News";
  list[2].Mrl = "http://h/2";
  list[2].Name = "News (2)";
  list[3].Mrl = "http://h/2b";
  list[3].Name = "Sport";
  list.HighIndex = 3;
}

// Look-up by name is exact and case-sensitive; by address exact, or by the lower-case MD5 of
// a name or an address, which wins over an exact match further down.
TEST(ChannelList, LookUps) {
  ChannelList list;
  Fill(list);
  EXPECT_EQ(list.FindByName("News"), 1);
  EXPECT_EQ(list.FindByName("news"), -1);
  EXPECT_EQ(list.FindByName("News (2)"), 2);
  EXPECT_EQ(list.FindByMrl("http://h/2"), 2);
  EXPECT_EQ(list.FindByMrl("http://h/x"), -1);
  EXPECT_EQ(list.FindByMrl(Md5Hex("Sport")), 3);
  EXPECT_EQ(list.FindByMrl(Md5Hex("udp://@239.0.0.1:1234")), 1);
  const std::string upper = AsciiUpperCase(Md5Hex("Sport"));
  EXPECT_EQ(list.FindByMrl(upper), -1);  // only a lower-case hash finds a channel
  // A channel whose address is another's name hash: the hash match wins.
  list[3].Mrl = Md5Hex("News (2)");
  EXPECT_EQ(list.FindByMrl(Md5Hex("News (2)")), 2);
  // Entries past HighIndex are not searched.
  list.HighIndex = 1;
  EXPECT_EQ(list.FindByName("Sport"), -1);
  EXPECT_EQ(list.Find(2), nullptr);
}

// Clearing gives the values of a new entry, and indices stay where they were.
TEST(ChannelList, ClearEntriesKeepsTheArray) {
  ChannelList list;
  Fill(list);
  list[2].Visible = false;
  list[2].Favourite = true;
  list[2].ArchiveDepth = 5;
  list[2].Settings = "x";
  list[2].GroupTitle = "News";
  list[2].NowPlaying.title = "News at six";
  list[2].NowPlaying.status = kGuideRunning;
  Channel* before = &list[2];
  list.ClearEntries();
  EXPECT_EQ(&list[2], before);
  EXPECT_TRUE(list[2].Name.empty());
  EXPECT_TRUE(list[2].Settings.empty());
  EXPECT_TRUE(list[2].GroupTitle.empty());
  EXPECT_TRUE(list[2].Visible);
  EXPECT_FALSE(list[2].Favourite);
  EXPECT_EQ(list[2].ArchiveDepth, 0);
  EXPECT_EQ(list[2].NowPlaying.title, "");
  EXPECT_EQ(list[2].NowPlaying.status, kGuideNone);
}

// Field extraction follows the separator rule: field 17 of the defaults is "0", field 19 is
// empty, a field past the end of a short text is empty.
TEST(ChannelSettings, FieldsOfTheRecord) {
  EXPECT_EQ(SettingsField(kDefaultChannelSettings, SettingsFieldId::kAudioTrack), "0");
  EXPECT_EQ(SettingsField(kDefaultChannelSettings, SettingsFieldId::kLogo), "");
  EXPECT_EQ(SettingsField(kDefaultChannelSettings, SettingsFieldId::kAspectRatio), "None");
  EXPECT_EQ(SettingsField(kDefaultChannelSettings, 20), "");
  EXPECT_EQ(SettingsField("|1|50", 2), "");
  EXPECT_EQ(SettingsField("", 1), "");
  ChannelSettings settings = ChannelSettings::Parse(kDefaultChannelSettings);
  EXPECT_EQ(settings.ToText(), kDefaultChannelSettings);
  EXPECT_EQ(settings.IntField(SettingsFieldId::kContrast), 100);
  settings.SetField(SettingsFieldId::kGuideId, "a|b");
  settings.SetField(SettingsFieldId::kGuideShift, "-2");
  EXPECT_EQ(settings.ToText(), "|1|100|100|0|100|100|1|None|0|||||0|ab|-2|0|0||");
  EXPECT_EQ(ChannelSettings::Parse("|1|7").ToText(), "|1|" + std::string(18, '|'));
}

// The key is the address, or with name keys the MD5 of the name.
TEST(ChannelSettings, ChannelKey) {
  ChannelList list;
  Fill(list);
  EXPECT_EQ(ChannelKey(list, 1), "udp://@239.0.0.1:1234");
  list.KeyByName = true;
  EXPECT_EQ(ChannelKey(list, 1), Md5Hex("News"));
  EXPECT_EQ(ChannelHashKey("k"), "hash_k");
}

struct ChoiceCase {
  const char* what;
  std::string attributes, playlist, stored, storedHash;
  bool fetched, overwriteAll;
  std::string settings;
  bool isNew, changed;
};

class ChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

// The choice of a channel's Settings when a list is loaded.
TEST_P(ChoiceTable, ChoosesTheSettings) {
  const ChoiceCase& c = GetParam();
  SettingsChoiceInput input;
  input.attributes = c.attributes;
  input.playlistSettings = c.playlist;
  input.stored = c.stored;
  input.storedHash = c.storedHash;
  input.newHash = "h-new";
  input.fetched = c.fetched;
  input.overwriteAll = c.overwriteAll;
  const SettingsChoice choice = ChooseChannelSettings(input);
  EXPECT_EQ(choice.settings, c.settings) << c.what;
  EXPECT_EQ(choice.isNew, c.isNew) << c.what;
  EXPECT_EQ(choice.changed, c.changed) << c.what;
}

const std::string kP = "|1|100|100|0|100|100|1|16:9|0|||||0|id|0|0|0||";
const std::string kUser = "|1|120|100|0|100|100|1|16:9|0|||||0|id|0|0|0||";

INSTANTIATE_TEST_SUITE_P(
    Rules, ChoiceTable,
    ::testing::Values(ChoiceCase{"no attributes, nothing stored: entry 0's settings apply", "", "",
                                 "", "h-new", true, false, "", false, false},
                      ChoiceCase{"stored '-' without attributes gives empty settings", "", "", "-",
                                 "h-new", true, false, "", false, false},
                      ChoiceCase{"own settings without attributes are kept", "", "", kUser, "h-new",
                                 true, false, kUser, false, false},
                      ChoiceCase{"new channel with attributes takes the playlist's", "a=1", kP, "",
                                 "h-new", true, false, kP, true, false},
                      ChoiceCase{"all-zero stored value is replaced", "a=1", kP,
                                 "|1|0|0|0|0|0|1|None|", "h-new", false, false, kP, false, false},
                      ChoiceCase{"stored user settings survive an unchanged list", "a=1", kP, kUser,
                                 "h-new", true, false, kUser, false, false},
                      ChoiceCase{"changed attributes on a fetched list overwrite", "a=1", kP, kUser,
                                 "h-old", true, false, kP, true, true},
                      ChoiceCase{"changed attributes from the cache do not", "a=1", kP, kUser,
                                 "h-old", false, false, kUser, false, false},
                      ChoiceCase{"overwrite-all takes the playlist's without counting as new",
                                 "a=1", kP, kUser, "h-new", false, true, kP, false, false},
                      ChoiceCase{"stored '-' takes the playlist's", "a=1", kP, "-", "h-new", true,
                                 false, kP, false, false},
                      ChoiceCase{"stored '-' with changed attributes takes the new ones silently",
                                 "a=1", kP, "-", "h-old", true, false, kP, true, false}));

}  // namespace
}  // namespace kvelo
