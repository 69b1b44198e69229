// Real-world channel lists written by others: all load, and a few come out entry by entry as
// the dialect says.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "channels/channel_settings.h"
#include "loader_fixture.h"
#include "util/encoding.h"

namespace kvelo::test {
namespace {

namespace fs = std::filesystem;

std::string ListPath(const std::string& relative) {
  return (TestDataDir() / "m3u" / relative).string();
}

// Every list of the sample folder loads: at least one channel, names unique, addresses
// without line breaks, texts valid UTF-8, and the list fits the capacity. Three samples are
// broken on purpose (no comma in "#EXTINF", no "#EXTINF", the only entry on the header line)
// and give the placeholder channel.
TEST_F(LoaderTest, EverySampleListLoads) {
  const fs::path folder = TestDataDir() / "m3u";
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "PROVENANCE.md") continue;
    ++files;
    Reset();
    WriteFile(CacheFile(), "");
    loader_->Options().playlistAddress = entry.path().string();
    loader_->LoadPlaylist(true);
    SCOPED_TRACE(entry.path().string());
    EXPECT_TRUE(loader_->LastReport().fetched);
    const bool broken = name == "playlist_bad_extinf_format.m3u" ||
                        name == "playlist_missing_inf.m3u" || name == "playlist_no_header.m3u";
    EXPECT_EQ(loader_->LastReport().usedPlaceholder, broken);
    ASSERT_GE(list_->HighIndex, 1);
    ASSERT_LE(list_->HighIndex, ChannelList::kMaxPlaylistChannels);
    std::set<std::string> names;
    for (int i = 1; i <= list_->HighIndex; ++i) {
      const Channel& c = (*list_)[i];
      EXPECT_TRUE(names.insert(c.Name).second) << c.Name;
      EXPECT_EQ(c.Mrl.find_first_of("\r\n"), std::string::npos);
      EXPECT_TRUE(IsValidUtf8(c.Name)) << i;
      EXPECT_TRUE(IsValidUtf8(c.Settings)) << i;
      if (!c.Settings.empty()) {
        EXPECT_EQ(SettingsField(c.Settings, 20), "") << c.Settings;
      }
    }
  }
  EXPECT_GE(files, 40);
}

// The parser torture list: indented entries (the first two) are skipped, a blank line is an
// address, the header's guide address joins every entry, and a quoted comma cuts the
// attributes.
TEST_F(LoaderTest, TortureListEntryByEntry) {
  loader_->Options().playlistAddress = ListPath("freearhey__iptv-playlist-parser/base.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 4);
  const ChannelList& l = *list_;
  EXPECT_EQ(l[1].Title, "=>(★ TURKİYE ★)<=");
  EXPECT_EQ(l[1].Mrl, "");
  EXPECT_EQ(l[1].Group, "$top");
  EXPECT_EQ(l[2].Title, "TRT 1 HD");
  EXPECT_EQ(SettingsField(l[2].Settings, SettingsFieldId::kGuideShift), "-4.5");
  EXPECT_EQ(l[2].Mrl.rfind("https://video-rvd-lmg.rnp.br/live/ocp(", 0), 0u);
  EXPECT_EQ(l[3].Title, "name,with comma");
  EXPECT_EQ(l[3].Mrl.rfind("http://free.fullspeed.tv/", 0), 0u);
  EXPECT_EQ(l[4].Title, "the Bad and the Ugly,The Good, the Bad and the Ugly");
  EXPECT_EQ(l[4].Mrl, "movie.m3u8");
  // The unclosed quote of tvg-name runs into the header's attribute.
  EXPECT_EQ(SettingsField(l[4].Settings, SettingsFieldId::kGuideId), "The Good x-tvg-url=");
}

// An Xtream-style list: empty attribute values fall through to the next guide id attribute,
// decimal shifts stay as written, one group per run.
TEST_F(LoaderTest, XtreamListEntryByEntry) {
  loader_->Options().playlistAddress = ListPath("Beer4Ever83__ipytv/m3u_plus.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 4);
  const ChannelList& l = *list_;
  EXPECT_EQ(l[1].Name, "Rai 1");
  EXPECT_EQ(l[1].Group, "RAI");
  EXPECT_EQ(
      l[1].Settings,
      "|1|100|100|0|100|100|1|None|0|||||0|Rai 1|0|0|0|https://static.epg.best/it/RaiUno.it.png|");
  EXPECT_EQ(l[2].Name, "Cielo");
  EXPECT_EQ(l[2].Group, "Italia");
  EXPECT_EQ(SettingsField(l[2].Settings, SettingsFieldId::kGuideId), "Cielo");
  EXPECT_EQ(l[2].Mrl, "http://myown.link:80/luke/210274/89844");
  EXPECT_EQ(l[3].Name, "TEMATICO MASSIMO TROISI");
  EXPECT_EQ(l[3].Group, "");
  EXPECT_EQ(SettingsField(l[3].Settings, SettingsFieldId::kGuideShift), "-0.5");
  EXPECT_EQ(l[4].Name, "----I N T R A T T E N I M E N T O----");
  EXPECT_EQ(l[4].Group, "Intrattenimento");
  EXPECT_EQ(SettingsField(l[4].Settings, SettingsFieldId::kGuideId), "-10.5");
}

// A Russian list: the header's "+3" shift reaches every channel, Cyrillic titles are kept,
// its groups come back in later runs (so grouping is abandoned), the header's guide address
// becomes the guide setting.
TEST_F(LoaderTest, RussianListEntryByEntry) {
  loader_->Options().playlistAddress = ListPath("smolnp__IPTVru/IPTVru.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_GE(list_->HighIndex, 100);
  const ChannelList& l = *list_;
  EXPECT_EQ(l[1].Title, "Первый (HD)");
  EXPECT_EQ(l[1].Group, "$top");
  EXPECT_EQ(l[1].Mrl, "http://194.143.148.28:8080/PerviyHD/index.m3u8");
  EXPECT_EQ(l[1].Settings,
            "|1|100|100|0|100|100|1|None|0|||||0|pervy|+3|0|0|https://iptvx.one/picons/pervy.png|");
  EXPECT_EQ(l[2].Title, "360° (HD)");
  EXPECT_EQ(l[2].Group, "");
  EXPECT_EQ(SettingsField(l[2].Settings, SettingsFieldId::kGuideId), "2265");
  EXPECT_EQ(loader_->Options().guideAddress,
            "http://epg.it999.ru/ru2.xml.gz, https://iptvx.one/epg/epg.xml.gz");
}

// The duplicate sample: the second copy of an entry is dropped; the comma inside the quoted
// user-agent value ends the attributes, so the title is the rest of the line.
TEST_F(LoaderTest, DuplicateSample) {
  loader_->Options().playlistAddress = ListPath("freearhey__iptv-playlist-parser/duplicate.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "like Gecko) Mobile/15E148 group-title=Entertainment,Agromais");
  EXPECT_EQ((*list_)[1].Mrl, "https://agromais/playlist.m3u8");
  EXPECT_EQ(SettingsField((*list_)[1].Settings, SettingsFieldId::kGuideId), "Agromais.br");
}

}  // namespace
}  // namespace kvelo::test
