// Export of the channel list: the attribute rules, the file form, and the round trip through
// the loader.
#include "channels/playlist_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channel_settings.h"
#include "loader_fixture.h"

namespace kvelo::test {
namespace {

void Add(ChannelList& list, const std::string& title, const std::string& mrl,
         const std::string& settings) {
  const int i = ++list.HighIndex;
  list[i].Title = title;
  list[i].Name = title;
  list[i].Mrl = mrl;
  list[i].Settings = settings;
}

std::string WithGuide(const std::string& id, const std::string& shift, const std::string& logo) {
  ChannelSettings settings = ChannelSettings::Parse(kDefaultChannelSettings);
  settings.SetField(SettingsFieldId::kGuideId, id);
  settings.SetField(SettingsFieldId::kGuideShift, shift);
  settings.SetField(SettingsFieldId::kLogo, logo);
  return settings.ToText();
}

// Attributes are written only when they say something, quoted only when they hold a blank;
// the header names the guide and a cache other than "Auto" and "300".
TEST(PlaylistExport, WritesTheAttributeRules) {
  ChannelList list;
  list.HighIndex = 0;
  Add(list, "One", "http://h/1", WithGuide("first id", "-2", "http://l/1.png"));
  Add(list, "Two", "udp://@239.0.0.1:1234", WithGuide("two", "0", "Two"));
  Add(list, "Three", "http://h/3", "");
  EXPECT_EQ(ExportPlaylistText(list, "http://g/tv.xml", "1000"),
            "#EXTM3U url-tvg=\"http://g/tv.xml\" cache=1000\r\n"
            "#EXTINF:-1 tvg-name=\"first id\" tvg-shift=-2 tvg-logo=http://l/1.png ,One\r\n"
            "http://h/1\r\n"
            "#EXTINF:-1 tvg-name=two ,Two\r\n"
            "udp://@239.0.0.1:1234\r\n"
            "#EXTINF:-1,Three\r\n"
            "http://h/3");
  // Each channel's own group is written after the other attributes, also for a channel
  // without own settings.
  list[1].GroupTitle = "Kids TV";
  list[3].GroupTitle = "Новости";
  const std::string grouped = ExportPlaylistText(list, "", "Auto");
  EXPECT_NE(grouped.find("tvg-logo=http://l/1.png group-title=\"Kids TV\" ,One\r\n"),
            std::string::npos)
      << grouped;
  EXPECT_NE(grouped.find("\r\n#EXTINF:-1 group-title=Новости ,Three\r\n"), std::string::npos)
      << grouped;
  EXPECT_EQ(ExportPlaylistText(list, "", "300").substr(0, 9), "#EXTM3U\r\n");
  EXPECT_EQ(ExportPlaylistText(list, "", "Auto").substr(0, 9), "#EXTM3U\r\n");
  ChannelList empty;
  EXPECT_EQ(ExportPlaylistText(empty, "x", "1000"), "");
  EXPECT_FALSE(ExportPlaylist(empty, "x", "1000", "/nonexistent/never.m3u"));
  EXPECT_EQ(ExportFileName().size(), 14u);  // yyyy-MM-dd.m3u
}

// A guide id, logo or group holding a comma is written in double quotes and loads back whole,
// with the title unchanged; a value holding a double quote cannot be read back and is left
// out.
TEST_F(LoaderTest, ExportQuotesValuesWithAComma) {
  ChannelList list;
  list.HighIndex = 0;
  Add(list, "Title", "http://h/1", WithGuide("a,b", "2", "http://l/x,y.png"));
  list[1].GroupTitle = "News, Sport";
  Add(list, "Quoted", "http://h/2", WithGuide("a\"b", "0", ""));
  list[2].GroupTitle = "G\"1";
  const std::string text = ExportPlaylistText(list, "", "Auto");
  EXPECT_EQ(text,
            "#EXTM3U\r\n#EXTINF:-1 tvg-name=\"a,b\" tvg-shift=2 tvg-logo=\"http://l/x,y.png\" "
            "group-title=\"News, Sport\" ,Title\r\nhttp://h/1\r\n"
            "#EXTINF:-1,Quoted\r\nhttp://h/2");
  WriteFile(CacheFile(), "");
  UseList(text);
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 2);
  const Channel& again = (*list_)[1];
  EXPECT_EQ(again.Title, "Title");
  EXPECT_EQ(SettingsField(again.Settings, SettingsFieldId::kGuideId), "a,b");
  EXPECT_EQ(SettingsField(again.Settings, SettingsFieldId::kGuideShift), "2");
  EXPECT_EQ(SettingsField(again.Settings, SettingsFieldId::kLogo), "http://l/x,y.png");
  EXPECT_EQ(again.GroupTitle, "News, Sport");
  EXPECT_EQ((*list_)[2].Title, "Quoted");
}

// An exported list loads back to the same titles, addresses, guide ids, shifts and logos.
TEST_F(LoaderTest, ExportLoadsBackTheSame) {
  UseList(
      "#EXTM3U url-tvg=\"http://g/tv.xml\" cache=2000\n"
      "#EXTINF:-1 tvg-id=\"id one\" tvg-shift=-2 tvg-logo=\"http://l/a b.png\" group-title=G,"
      "12. First (G)\nhttp://h/1\n"
      "#EXTINF:-1 tvg-name=two tvg-shift=TZ=+0,Second, with comma\nigmp://239.0.0.2:1\n"
      "#EXTINF:-1,Plain\nhttp://h/3\n"
      "#EXTINF:-1,Plain\nhttp://h/4\n");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 4);
  (*list_)[3].Settings = WithGuide("user id", "3", "");  // a user's correction
  const std::string exported = (dir_ / "export.m3u").string();
  ASSERT_TRUE(ExportPlaylist(*list_, loader_->Options().guideAddress,
                             loader_->Options().networkCache, exported));
  const std::string text = ReadFile(exported);
  EXPECT_EQ(text.substr(0, 42), "#EXTM3U url-tvg=\"http://g/tv.xml\" cache=20");
  EXPECT_NE(text.substr(text.size() - 2), "\r\n");

  ChannelList first;
  first.HighIndex = list_->HighIndex;
  for (int i = 1; i <= list_->HighIndex; ++i) {
    first[i].Title = (*list_)[i].Title;
    first[i].Mrl = (*list_)[i].Mrl;
    first[i].Settings = (*list_)[i].Settings;
    first[i].Group = (*list_)[i].Group;
    first[i].GroupTitle = (*list_)[i].GroupTitle;
  }
  Reset();
  WriteFile(CacheFile(), "");
  loader_->Options().playlistAddress = exported;
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, first.HighIndex);
  for (int i = 1; i <= first.HighIndex; ++i) {
    SCOPED_TRACE(i);
    const Channel& again = (*list_)[i];
    EXPECT_EQ(again.Title, first[i].Title);
    EXPECT_EQ(again.Mrl, first[i].Mrl);
    EXPECT_EQ(again.Group, first[i].Group);
    EXPECT_EQ(again.GroupTitle, first[i].GroupTitle);
    for (SettingsFieldId id :
         {SettingsFieldId::kGuideId, SettingsFieldId::kGuideShift, SettingsFieldId::kLogo}) {
      std::string before = SettingsField(first[i].Settings, id);
      std::string after = SettingsField(again.Settings, id);
      if (id == SettingsFieldId::kGuideShift && before.empty()) before = "0";
      if (id == SettingsFieldId::kGuideShift && after.empty()) after = "0";
      EXPECT_EQ(after, before);
    }
  }
  EXPECT_EQ((*list_)[2].Title, "Second, with comma");
  EXPECT_EQ((*list_)[3].Name, "Plain");
  EXPECT_EQ((*list_)[4].Name, "Plain (2)");
  EXPECT_EQ(SettingsField((*list_)[3].Settings, SettingsFieldId::kGuideId), "user id");
  EXPECT_EQ((*list_)[1].GroupTitle, "G");  // an export used to lose every group
}

// Groups that come back later in the list survive the round trip with every run.
TEST_F(LoaderTest, ExportKeepsGroupsThatComeBack) {
  UseList(
      "#EXTM3U\n#EXTINF:-1 group-title=\"News, Sport\",A\nhttp://h/1\n"
      "#EXTINF:-1 group-title=Kids,B\nhttp://h/2\n"
      "#EXTINF:-1 group-title=\"News, Sport\",C\nhttp://h/3\n#EXTINF:-1,D\nhttp://h/4\n");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 4);
  const std::string exported = (dir_ / "groups.m3u").string();
  ASSERT_TRUE(ExportPlaylist(*list_, "", "Auto", exported));
  Reset();
  WriteFile(CacheFile(), "");
  loader_->Options().playlistAddress = exported;
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 4);
  const std::vector<std::string> headers = {"News, Sport", "Kids", "News, Sport", ""};
  const std::vector<std::string> own = {"News, Sport", "Kids", "News, Sport", ""};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ((*list_)[i].Group, headers[i - 1]) << i;
    EXPECT_EQ((*list_)[i].GroupTitle, own[i - 1]) << i;
  }
}

}  // namespace
}  // namespace kvelo::test
