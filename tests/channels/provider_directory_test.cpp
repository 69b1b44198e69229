// The provider directory: reading directory and preset files, the fetch plan and its request
// headers, the provider record's address field, the dialog's decisions and the settings it
// writes.
#include "channels/provider_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/settings_store.h"
#include "support/test_support.h"
#include "util/http_client.h"
#include "util/ini_file.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// A provider record whose field 24 (after "?Globals") is address; fields is the number of
// fields written after the marker's own.
std::string Record(const std::string& address, int fields = 30, const std::string& before = "") {
  std::string text = before + "?Globals";
  for (int i = 1; i <= fields; ++i) text += "|" + (i == 24 ? address : "v" + std::to_string(i));
  return text + "|";
}

// Directory files are read as their section "List" says: "Count" entries with four keys each,
// keys in any case, "auto-ok" only when 1, a count that is missing, negative or huge is
// handled without trusting it.
TEST(ProviderDirectoryTest, ReadsDirectoryFiles) {
  ScratchDir dir("provider-read");
  struct Case {
    const char* text;
    std::vector<ProviderEntry> entries;
    bool autoOk;
  } cases[] = {
      {"[List]\nCount=2\n1name=One\n1um3u=http://a/1.m3u\n2name=Two\n2uini=http://a/2.txt\n"
       "2ulst=http://a/sub.ini\nauto-ok=1\n",
       {{"One", "http://a/1.m3u", "", ""}, {"Two", "", "http://a/2.txt", "http://a/sub.ini"}},
       true},
      {"[list]\nCOUNT=1\n1NAME=Upper\n1UM3U=http://u/\nAuto-OK=2\n",
       {{"Upper", "http://u/", "", ""}},
       false},
      {"[List]\nCount=3\n2name=Only two\n",
       {{"", "", "", ""}, {"Only two", "", "", ""}, {}},
       false},
      {"[List]\n1name=No count\n", {}, false},
      {"[List]\nCount=-4\n1name=x\n", {}, false},
      {"[Other]\nCount=1\n1name=Wrong section\n", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = (dir / "list.ini").string();
    WriteFile(file, c.text);
    IniForgetCache();
    const ProviderDirectory directory = ReadProviderDirectory(file);
    ASSERT_EQ(directory.entries.size(), c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(directory.entries[i].name, c.entries[i].name);
      EXPECT_EQ(directory.entries[i].listAddress, c.entries[i].listAddress);
      EXPECT_EQ(directory.entries[i].recordAddress, c.entries[i].recordAddress);
      EXPECT_EQ(directory.entries[i].directoryAddress, c.entries[i].directoryAddress);
    }
    EXPECT_EQ(directory.autoOk, c.autoOk);
  }
  EXPECT_TRUE(ReadProviderDirectory((dir / "missing.ini").string()).entries.empty());

  // A count from outside input does not make the reader build millions of entries.
  const std::string huge = (dir / "huge.ini").string();
  WriteFile(huge, "[List]\nCount=2000000000\n1name=first\n");
  const ProviderDirectory capped = ReadProviderDirectory(huge);
  ASSERT_EQ(capped.entries.size(), static_cast<size_t>(kMaxProviderEntries));
  EXPECT_EQ(capped.entries[0].name, "first");
}

// The fetch takes the dialog's directory address first, else (preset "count" below 1) the
// built-in address of the attempt, else the preset file itself.
TEST(ProviderDirectoryTest, PlansTheFetch) {
  ProviderSources sources;
  sources.builtInAddresses[0] = "http://lists/1.ini";
  sources.builtInAddresses[1] = "http://lists/2.ini";
  struct Case {
    std::string address;
    int presetCount;
    int attempt;
    DirectorySource source;
    std::string fetched;
  } cases[] = {
      {"http://p/dir.ini", 0, 1, DirectorySource::kAddress, "http://p/dir.ini"},
      {"http://p/dir.ini", 3, 2, DirectorySource::kAddress, "http://p/dir.ini"},
      {"", 0, 1, DirectorySource::kBuiltIn, "http://lists/1.ini"},
      {"", -1, 2, DirectorySource::kBuiltIn, "http://lists/2.ini"},
      {"", 1, 1, DirectorySource::kPresetFile, ""},
      {"", 3, 2, DirectorySource::kPresetFile, ""},
  };
  for (const Case& c : cases) {
    ProviderPreset preset;
    preset.exists = c.presetCount != 0;
    preset.count = c.presetCount;
    const DirectoryFetchStep step = PlanDirectoryFetch(sources, preset, c.address, c.attempt);
    EXPECT_EQ(step.source, c.source) << c.address << " " << c.presetCount << " " << c.attempt;
    EXPECT_EQ(step.address, c.fetched);
  }
  // Without built-in addresses there is nothing to fetch.
  EXPECT_EQ(PlanDirectoryFetch(ProviderSources{}, {}, "", 1).address, "");
}

// "Local-date" is the local time in the internet form with the zone offset; "User-Agent" with
// the product token goes only to the maker's list server (the server of the built-in
// addresses), and "Connection: close" ends the lines.
TEST(ProviderDirectoryTest, RequestHeaders) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "<+03>-3", 1);
  tzset();
  const DateTime when = *TryEncodeDateTime(2026, 12, 17, 14, 42, 0);
  EXPECT_EQ(LocalDateHeaderValue(when), "Thu, 17 Dec 2026 14:42:00 +0300");
  setenv("TZ", "<-0330>3:30", 1);
  tzset();
  EXPECT_EQ(LocalDateHeaderValue(*TryEncodeDateTime(2027, 1, 4, 9, 5, 7)),
            "Mon, 4 Jan 2027 09:05:07 -0330");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  ProviderSources sources;
  sources.builtInAddresses[1] = "http://Lists.Example:8080/dir.ini";
  const std::string date = "Thu, 17 Dec 2026 14:42:00 +0300";
  EXPECT_EQ(
      ProviderRequestHeaders("HTTP://lists.example:8080/sub/other.ini", sources, date, "Agent"),
      "Local-date: " + date + "\r\nUser-Agent: Agent " + ProductToken() + "\r\nConnection: close");
  for (const char* other : {"http://lists.example/dir.ini", "https://lists.example:8080/dir.ini",
                            "http://provider.example:8080/dir.ini", "not an address"}) {
    EXPECT_EQ(ProviderRequestHeaders(other, sources, date, "Agent"),
              "Local-date: " + date + "\r\nConnection: close")
        << other;
  }
  EXPECT_FALSE(IsMakerListAddress("http://a/", ProviderSources{}));
}

// A record's address is field 24 after "?Globals", and only an http, https or ftp address
// with a host: other schemes, short records, a missing marker or a field without its closing
// "|" give nothing.
TEST(ProviderDirectoryTest, RecordAddressField) {
  struct Case {
    std::string record;
    std::optional<std::string> address;
  } cases[] = {
      {Record("http://tv.example/list.m3u"), "http://tv.example/list.m3u"},
      {Record("https://tv.example:8443/a?b=1"), "https://tv.example:8443/a?b=1"},
      {Record("ftp://files.example/list.m3u"), "ftp://files.example/list.m3u"},
      {Record("HTTP://TV.example/L.m3u"), "HTTP://TV.example/L.m3u"},
      {Record(" http://tv.example/trimmed.m3u \r\n"), "http://tv.example/trimmed.m3u"},
      {Record("http://tv.example/x.m3u", 30, "junk|1|2|3|"), "http://tv.example/x.m3u"},
      {Record("http://tv.example/x.m3u", 24), "http://tv.example/x.m3u"},
      {Record("http://tv.example/x.m3u", 23), std::nullopt},
      {"?Globals|a|b|c|", std::nullopt},
      {Record("http://tv.example/x.m3u").substr(1), std::nullopt},  // "Globals" only
      {"no marker at all", std::nullopt},
      {"", std::nullopt},
      {Record("file:///etc/passwd"), std::nullopt},
      {Record("/home/user/list.m3u"), std::nullopt},
      {Record("udp://239.0.0.1:1234"), std::nullopt},
      {Record("rtmp://tv.example/live"), std::nullopt},
      {Record("javascript:alert(1)"), std::nullopt},
      {Record("http://"), std::nullopt},
      {Record("xhttp://tv.example/"), std::nullopt},
      {Record("http://tv.example/a\nb"), std::nullopt},
      {Record(""), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChannelListAddressFromRecord(c.record), c.address) << c.record;
  }
  // The last field counts only with its closing separator.
  std::string open = Record("http://tv.example/x.m3u", 24);
  open.pop_back();
  EXPECT_EQ(ChannelListAddressFromRecord(open), std::nullopt);
}

// OK decides by the radio and the entry: the typed address is applied, a "ulst" loads the
// sub-directory, "um3u" is applied, "uini" is fetched, and an entry with nothing (or no
// selection) does nothing.
TEST(ProviderDirectoryTest, DecidesTheChoice) {
  ProviderDirectory directory;
  directory.entries = {
      {"Sub", "http://a/ignored.m3u", "http://a/ignored.txt", "http://a/sub.ini"},
      {"List", "http://a/list.m3u", "http://a/record.txt", ""},
      {"Record", "", "http://a/record.txt", ""},
      {"Empty", "", "", ""},
  };
  using A = ProviderChoiceAction;
  struct Case {
    bool addressRadio;
    std::string typed;
    bool withEntries;
    int selected;
    A action;
    std::string address, directoryAddress, recordAddress;
  } cases[] = {
      {true, "/home/u/my.m3u", true, 1, A::kApply, "/home/u/my.m3u", "", ""},
      {true, "", true, 1, A::kApply, "", "", ""},
      {false, "typed is ignored", true, 0, A::kLoadSubDirectory, "", "http://a/sub.ini", ""},
      {false, "", true, 1, A::kApply, "http://a/list.m3u", "", ""},
      {false, "", true, 2, A::kFetchRecord, "", "", "http://a/record.txt"},
      {false, "", true, 3, A::kNothing, "", "", ""},
      {false, "", true, -1, A::kNothing, "", "", ""},
      {false, "", true, 4, A::kNothing, "", "", ""},
      {false, "typed", false, -1, A::kApply, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.selected) + " " + c.typed);
    const ProviderChoice choice = DecideProviderChoice(
        c.addressRadio, c.typed, c.withEntries ? directory : ProviderDirectory{}, c.selected);
    EXPECT_EQ(choice.action, c.action);
    EXPECT_EQ(choice.address, c.address);
    EXPECT_EQ(choice.directoryAddress, c.directoryAddress);
    EXPECT_EQ(choice.recordAddress, c.recordAddress);
  }
}

// The dialog runs with "/preconf" or on a first run without arguments or with "/pd" first; it
// opens on the address choice for a named profile, for a translated program without preset,
// and whenever there is no directory to offer.
TEST(ProviderDirectoryTest, OpeningDecisions) {
  struct Wanted {
    std::vector<std::string> args;
    bool firstRun;
    bool wanted;
  } wanted[] = {
      {{}, true, true},
      {{"/pd", "/x/p"}, true, true},
      {{"/nosplash"}, true, false},
      {{}, false, false},
      {{"/PRECONF"}, false, true},
      {{"/cfg", "/preconf"}, false, true},
      {{"/x", "/pd"}, true, false},
  };
  for (const Wanted& w : wanted) {
    EXPECT_EQ(ProviderDialogWanted(w.args, w.firstRun), w.wanted)
        << (w.args.empty() ? "" : w.args[0]) << " " << w.firstRun;
  }

  ScratchDir dir("provider-open");
  const std::string preset = (dir / "Provider.ini").string();
  struct Case {
    const char* presetText;  // null: no preset file
    std::string builtIn;
    bool profileSet, translation;
    bool addressRadio;
    std::string directoryAddress;
    bool available;
  } cases[] = {
      {nullptr, "http://lists/1.ini", false, false, false, "", true},
      {nullptr, "http://lists/1.ini", true, false, true, "", true},
      {nullptr, "http://lists/1.ini", false, true, true, "", true},
      {nullptr, "", false, false, true, "", false},
      {"[List]\nlist-url=http://p/dir.ini\n", "", false, true, false, "http://p/dir.ini", true},
      {"[List]\ncount=3\n", "", false, false, false, "", true},
      {"[List]\ncount=0\n", "", false, false, true, "", false},
      {"[Settings]\napptitle1=x\n", "http://lists/1.ini", false, true, false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.presetText ? c.presetText : "(none)") + " " + c.builtIn);
    fs::remove(preset);
    if (c.presetText) WriteFile(preset, c.presetText);
    IniForgetCache();
    ProviderSources sources;
    sources.presetFile = preset;
    sources.builtInAddresses[0] = c.builtIn;
    const ProviderDialogStart start = PrepareProviderDialog(sources, c.profileSet, c.translation);
    EXPECT_EQ(start.addressRadio, c.addressRadio);
    EXPECT_EQ(start.directoryAddress, c.directoryAddress);
    EXPECT_EQ(start.preset.exists, c.presetText != nullptr);
    EXPECT_EQ(start.directoryAvailable, c.available);
  }
}

// After a load, entry 0 is selected for a preset or sub-directory, and a lone entry with
// "auto-ok" is confirmed only when nothing is selected and the program had no arguments.
TEST(ProviderDirectoryTest, AfterLoadDecisions) {
  ProviderDirectory one;
  one.entries = {{"Only", "http://a/1.m3u", "", ""}};
  one.autoOk = true;
  ProviderDirectory two = one;
  two.entries.push_back({"Second", "http://a/2.m3u", "", ""});
  EXPECT_FALSE(SelectFirstEntryAfterLoad(ProviderDirectory{}, true, "http://a/"));
  EXPECT_FALSE(SelectFirstEntryAfterLoad(two, false, ""));
  EXPECT_TRUE(SelectFirstEntryAfterLoad(two, true, ""));
  EXPECT_TRUE(SelectFirstEntryAfterLoad(two, false, "http://a/sub.ini"));

  EXPECT_TRUE(AutoConfirmAfterLoad(one, -1, true));
  EXPECT_FALSE(AutoConfirmAfterLoad(one, -1, false));  // started with an argument: it waits
  EXPECT_FALSE(AutoConfirmAfterLoad(one, 0, true));
  EXPECT_FALSE(AutoConfirmAfterLoad(two, -1, true));
  ProviderDirectory manual = one;
  manual.autoOk = false;
  EXPECT_FALSE(AutoConfirmAfterLoad(manual, -1, true));
}

// OK writes the prefixed "url-m3u" and erases the prefixed "url-tvg" (other profiles keep
// theirs); closing deletes the provider lists file and, with no settings file yet, writes an
// empty "url-m3u".
TEST(ProviderDirectoryTest, WritesTheSettings) {
  ScratchDir dir("provider-settings");
  const std::string user = (dir / "kvelo-player.User.ini").string();
  WriteFile(user,
            "[Settings]\nurl-m3u=http://default/list.m3u\nurl-tvg=http://default/tv.xml\n"
            "abc_url-tvg=http://abc/tv.xml\nvolume=7\n");
  const SettingsStore abc(user, "", "abc");
  ASSERT_TRUE(ApplyProviderAddress(abc, "http://abc/list.m3u"));
  IniForgetCache();
  EXPECT_EQ(IniReadText(user, "Settings", "abc_url-m3u", "?"), "http://abc/list.m3u");
  EXPECT_FALSE(IniKeyExists(user, "Settings", "abc_url-tvg"));
  EXPECT_EQ(IniReadText(user, "Settings", "url-m3u", "?"), "http://default/list.m3u");
  EXPECT_EQ(IniReadText(user, "Settings", "url-tvg", "?"), "http://default/tv.xml");
  EXPECT_EQ(IniReadText(user, "Settings", "volume", "?"), "7");

  ProviderSources sources;
  sources.listFile = (dir / "kvelo-player.ProvList.ini").string();
  WriteFile(sources.listFile, "[List]\nCount=0\n");
  EXPECT_EQ(CloseProviderDialog(abc, sources, true), kProviderDialogApplied);
  EXPECT_FALSE(fs::exists(sources.listFile));
  EXPECT_EQ(IniReadText(user, "Settings", "abc_url-m3u", "?"), "http://abc/list.m3u");

  const std::string fresh = (dir / "fresh.User.ini").string();
  const SettingsStore none(fresh, "", "");
  EXPECT_EQ(CloseProviderDialog(none, sources, false), kProviderDialogClosed);
  EXPECT_EQ(ReadFile(fresh), "[Settings]\nurl-m3u=\n");
}

// The "…" button keeps a chosen file, except the playlist cache file, which empties the field.
TEST(ProviderDirectoryTest, ChosenFile) {
  EXPECT_EQ(AddressFromChosenFile("/home/u/tv.m3u", "/home/u/.config/p.m3u"), "/home/u/tv.m3u");
  EXPECT_EQ(AddressFromChosenFile("/home/u/.config/p.m3u", "/home/u/.config/p.m3u"), "");
  EXPECT_EQ(AddressFromChosenFile("/home/u/.config/./x/../p.m3u", "/home/u/.config/p.m3u"), "");
  EXPECT_EQ(AddressFromChosenFile("", "/home/u/.config/p.m3u"), "");
}

// A preset file with "count" = 3 and no "list-url" is the directory itself: nothing is
// downloaded, the file handed over is the preset, and entry 0 is to be selected.
TEST(ProviderDirectoryTest, PresetIsItsOwnDirectory) {
  ScratchDir dir("provider-preset");
  ProviderSources sources;
  sources.presetFile = (dir / "Provider.ini").string();
  sources.listFile = (dir / "kvelo-player.ProvList.ini").string();
  sources.builtInAddresses[0] = "http://127.0.0.1:9/never.ini";  // must not be asked
  WriteFile(sources.presetFile,
            "[Settings]\napptitle1=TV\n[List]\ncount=3\n1name=A\n1um3u=http://a/\n"
            "2name=B\n2um3u=http://b/\n3name=C\n3um3u=http://c/\n");
  std::atomic<bool> stop{false};
  const LoadedDirectory loaded = LoadProviderList(sources, "", "t1", stop);
  ASSERT_EQ(loaded.directory.entries.size(), 3u);
  EXPECT_EQ(loaded.directory.entries[2].listAddress, "http://c/");
  EXPECT_EQ(loaded.file, sources.presetFile);
  EXPECT_FALSE(loaded.downloaded);
  const ProviderDialogStart start = PrepareProviderDialog(sources, false, false);
  EXPECT_FALSE(start.addressRadio);
  EXPECT_TRUE(SelectFirstEntryAfterLoad(loaded.directory, start.preset.exists, ""));
}

}  // namespace
}  // namespace kvelo
