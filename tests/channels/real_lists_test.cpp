// Real-world channel lists written by others: all load, and a few come out entry by entry as
// the dialect says.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

// The parser torture list: indented entries are read, blank lines between "#EXTINF" and the
// address are skipped, the header's guide address joins every entry, and quoted values keep
// their commas (a logo address, a name) without cutting the title.
TEST_F(LoaderTest, TortureListEntryByEntry) {
  loader_->Options().playlistAddress = ListPath("freearhey__iptv-playlist-parser/base.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 6);
  const ChannelList& l = *list_;
  // Indented, with a comma inside the quoted logo and tag lines before the address; the
  // group of the "#EXTINF" line wins over the later "#EXTGRP".
  EXPECT_EQ(l[1].Title, "Channel 1 (Tested)");
  EXPECT_EQ(l[1].Mrl, "http://livestream.htp.tv/hls-live/livepkgr/_definst_/H1/H1_HQ.m3u8");
  EXPECT_EQ(l[1].Group, "Music");
  EXPECT_EQ(l[1].GroupTitle, "Music");
  EXPECT_EQ(SettingsField(l[1].Settings, SettingsFieldId::kGuideId), "CH1");
  EXPECT_EQ(SettingsField(l[1].Settings, SettingsFieldId::kLogo),
            "http://www.rtvchannel.com.au/wp-content/uploads/2017/04/xshow_08.png,"
            "Mic_.2KNN9OHw1p.png.pagespeed.ce.2KNN9OHw1p.png");
  EXPECT_EQ(l[2].Title, "Channel 2");
  EXPECT_EQ(l[2].Mrl, "stream/chunklist.m3u8");
  EXPECT_EQ(l[2].Group, "");
  EXPECT_EQ(l[2].GroupTitle, "");
  EXPECT_EQ(SettingsField(l[2].Settings, SettingsFieldId::kGuideId), "CH2");
  // The blank line after "#EXTINF" is skipped: the address is the next line.
  EXPECT_EQ(l[3].Title, "=>(★ TURKİYE ★)<=");
  EXPECT_EQ(l[3].Mrl, "http://wodpro24.tr4545.in:8080/expred/peru8k.mp4");
  EXPECT_EQ(l[4].Title, "TRT 1 HD");
  EXPECT_EQ(SettingsField(l[4].Settings, SettingsFieldId::kGuideShift), "-4.5");
  EXPECT_EQ(l[4].Mrl.rfind("https://video-rvd-lmg.rnp.br/live/ocp(", 0), 0u);
  EXPECT_EQ(l[5].Title, "name,with comma");
  EXPECT_EQ(l[5].Mrl.rfind("http://free.fullspeed.tv/", 0), 0u);
  EXPECT_EQ(l[6].Title, "The Good, the Bad and the Ugly");
  EXPECT_EQ(l[6].Mrl, "movie.m3u8");
  EXPECT_EQ(SettingsField(l[6].Settings, SettingsFieldId::kGuideId),
            "The Good, the Bad and the Ugly");
  // Every entry carries the header's guide address, so every entry has playlist settings.
  for (int i = 1; i <= 6; ++i) EXPECT_FALSE(l[i].PlaylistSettings.empty()) << i;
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
// a group that comes back in a later run heads that run again, an entry whose address line
// is blank before the next entry is left out, the header's guide address becomes the guide
// setting.
TEST_F(LoaderTest, RussianListEntryByEntry) {
  loader_->Options().playlistAddress = ListPath("smolnp__IPTVru/IPTVru.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 313);
  const ChannelList& l = *list_;
  EXPECT_EQ(l[1].Title, "Первый (HD)");
  EXPECT_EQ(l[1].Group, "Общественные");
  EXPECT_EQ(l[1].GroupTitle, "Общественные");
  EXPECT_EQ(l[1].Mrl, "http://194.143.148.28:8080/PerviyHD/index.m3u8");
  EXPECT_EQ(l[1].Settings,
            "|1|100|100|0|100|100|1|None|0|||||0|pervy|+3|0|0|https://iptvx.one/picons/pervy.png|");
  EXPECT_EQ(l[2].Title, "360° (HD)");
  EXPECT_EQ(l[2].Group, "");
  EXPECT_EQ(l[2].GroupTitle, "Общественные");
  EXPECT_EQ(SettingsField(l[2].Settings, SettingsFieldId::kGuideId), "2265");
  EXPECT_EQ(loader_->Options().guideAddress,
            "http://epg.it999.ru/ru2.xml.gz, https://iptvx.one/epg/epg.xml.gz");
  // "Рен ТВ (HD)" is followed by a blank line and the next entry: it is left out.
  EXPECT_EQ(list_->FindByName("Рен ТВ (HD)"), -1);
  EXPECT_EQ(l[23].Name, "Рен ТВ (EDTV 576p)");
  EXPECT_EQ(l[23].Mrl, "http://91.207.114.220:9001/play/a058/index.m3u8");
  EXPECT_EQ(l[24].Name, "Рен ТВ Int (EDTV 576p)");
  EXPECT_EQ(l[24].Mrl, "http://45.159.74.14:80/RenTv/index.m3u8");
  // One channel of "Досуг" stands between two runs of "Хобби и увлечения".
  const std::pair<int, const char*> headers[] = {
      {245, "Хобби и увлечения"}, {246, ""}, {248, "Досуг"}, {249, "Хобби и увлечения"}};
  for (const auto& [index, group] : headers) EXPECT_EQ(l[index].Group, group) << index;
  EXPECT_EQ(l[247].GroupTitle, "Хобби и увлечения");
  EXPECT_EQ(l[248].Name, "Глазами туриста (WSVGA)");
  EXPECT_EQ(l[249].Name, "Диалоги о рыбалке (EDTV 576p)");
  EXPECT_EQ(l[249].GroupTitle, "Хобби и увлечения");
}

// The duplicate sample: the second copy of an entry is dropped; the comma inside the quoted
// user-agent value belongs to the value, so the title and the group are the entry's own.
TEST_F(LoaderTest, DuplicateSample) {
  loader_->Options().playlistAddress = ListPath("freearhey__iptv-playlist-parser/duplicate.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Agromais");
  EXPECT_EQ((*list_)[1].Group, "Entertainment");
  EXPECT_EQ((*list_)[1].GroupTitle, "Entertainment");
  EXPECT_EQ((*list_)[1].Mrl, "https://agromais/playlist.m3u8");
  EXPECT_EQ(SettingsField((*list_)[1].Settings, SettingsFieldId::kGuideId), "Agromais.br");
}

struct QuotedCommaCase {
  const char* list;
  int index;
  const char* name;
  const char* group;
  const char* logo;
};

// Quoted values with commas in real lists (logo addresses, user agents, languages) are read
// whole, and the names are the lists' own.
TEST_F(LoaderTest, QuotedCommasInRealLists) {
  const QuotedCommaCase cases[] = {
      {"Beer4Ever83__ipytv/m3u_plus_unencoded_logo.m3u", 1, "Vacanze 83", "",
       "https://some.image.service.com/images/V1_UY268_CR4,0,182,268_AL_.jpg"},
      {"Beer4Ever83__ipytv/m3u_plus_unencoded_logo.m3u", 2, "Vacanze 90", "",
       "https://some.image.service.com/images/%2C,%2C,%2C.png"},
      {"Adam-ZS__iptv-ru-ua/ru.m3u", 35, "Channel 8 Krasnoyarsk HD (1080p)", "General",
       "https://i.imgur.com/q3JCAC3.png"},
      {"ektotv__playlist/comments.m3u8", 3, "Channel 3", "Movies", ""},
  };
  for (const QuotedCommaCase& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " #" + std::to_string(c.index));
    Reset();
    WriteFile(CacheFile(), "");
    loader_->Options().playlistAddress = ListPath(c.list);
    loader_->LoadPlaylist(true);
    ASSERT_GE(list_->HighIndex, c.index);
    const Channel& channel = (*list_)[c.index];
    EXPECT_EQ(channel.Name, c.name);
    EXPECT_EQ(channel.GroupTitle, c.group);
    EXPECT_EQ(SettingsField(channel.Settings, SettingsFieldId::kLogo), c.logo);
  }
}

// A commented-out address (run into the "#EXTVLCOPT" line before it) leaves its entry out;
// the next entry keeps its own address instead of being swallowed.
TEST_F(LoaderTest, CommentedOutAddressInARealList) {
  loader_->Options().playlistAddress = ListPath("NoviyKanal__iptvnkanal/2in1.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 34);
  EXPECT_EQ(list_->FindByName("Россия К"), -1);
  const int index = list_->FindByName("Россия 24");
  ASSERT_GE(index, 1);
  EXPECT_EQ((*list_)[index].Mrl, "http://dmitry-tv.ddns.net/hls/DVB-T2/CH_RUSSIA24.m3u8");
  EXPECT_EQ((*list_)[index].GroupTitle, "Россия");
  EXPECT_EQ((*list_)[index - 1].Name, "Пятый канал");
  EXPECT_EQ((*list_)[index + 1].Name, "Карусель");
  EXPECT_EQ((*list_)[index + 1].Mrl, "http://dmitry-tv.ddns.net/hls/DVB-T2/CH_KARUSEL.m3u8");
}

// A provider list whose groups come back ("Кино", "Общие", "Новостные") keeps every run with
// its header, and its entry without an address (a blank line before the next entry) is left
// out.
TEST_F(LoaderTest, RecurringGroupsInARealList) {
  loader_->Options().playlistAddress = ListPath("OlDom__1tv.m3u8/ottclub.cc.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 256);
  const ChannelList& l = *list_;
  std::vector<std::pair<int, std::string>> headers;
  for (int i = 1; i <= l.HighIndex; ++i) {
    if (!l[i].Group.empty()) headers.emplace_back(i, l[i].Group);
    // The header stands exactly where a run of one group starts.
    const bool runStarts = i == 1 || l[i].GroupTitle != l[i - 1].GroupTitle;
    EXPECT_EQ(l[i].Group, runStarts ? l[i].GroupTitle : "") << i;
  }
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "Общие"},       {20, "Кино"},   {40, "Зарубежные"}, {66, "Познавательные"},
      {116, "Кино"},      {166, "Спорт"}, {189, "Детские"},   {206, "Музыкальные"},
      {228, "Новостные"}, {232, "Общие"}, {244, "Новостные"}, {254, "Для взрослых"}};
  EXPECT_EQ(headers, expected);
  EXPECT_EQ(l[231].Name, "Украина 24");
  EXPECT_EQ(l[232].Name, "Первый канал");
  for (int i = 1; i <= l.HighIndex; ++i) EXPECT_FALSE(l[i].Mrl.empty()) << i;
}

// An indented entry whose address follows a blank line is read like any other.
TEST_F(LoaderTest, IndentedEntryInARealList) {
  loader_->Options().playlistAddress = ListPath("ektotv__playlist/example.m3u8");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 50);
  const Channel& channel = (*list_)[2];
  EXPECT_EQ(channel.Name, "Channel 2");
  EXPECT_EQ(channel.Mrl, "http://server:port/channel2");
  EXPECT_EQ(SettingsField(channel.Settings, SettingsFieldId::kGuideId), "Channel2");
  EXPECT_EQ(SettingsField(channel.Settings, SettingsFieldId::kLogo),
            "http://website.com/channel2logo.png");
  EXPECT_EQ((*list_)[3].Name, "Channel 3");
  EXPECT_EQ((*list_)[3].Group, "Movies");
}

}  // namespace
}  // namespace kvelo::test
