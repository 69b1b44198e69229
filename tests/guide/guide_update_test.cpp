/*
 * Runs whole guide updates and checks the result, the messages and the bytes left in the store
 * folder. Most tests use the fixture: Serve puts a guide under the nginx root, Run imports it and
 * returns when the update has ended, and FirstTitle and Store read back what landed. The store,
 * the refresh state and the last hash live as long as one test, so a second Run builds on the
 * first. Tests that need their own callback or a background run call RunGuideUpdate or
 * GuideUpdater directly. The last two import sample archives from local paths without a server.
 */
#include "guide/guide_update.h"

#include <gtest/gtest.h>

#include "guide_test_util.h"
#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "util/date_time.h"

namespace kvelo {
namespace {

using test::At;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// A module host whose "gettvg" answer is fixed.
class AnsweringModules final : public ModuleHost {
 public:
  explicit AnsweringModules(std::string answer) : answer_(std::move(answer)) {}
  std::string CallModules(const std::string& action, const std::string&, const std::string&,
                          int* outIndex, bool, bool) override {
    // The caller may pass null here. The address is not looked at, so the action alone decides the
    // answer.
    if (outIndex) *outIndex = -1;
    return action == "gettvg" ? answer_ : std::string();
  }
  std::string EvaluateScript(const std::string&, bool) override { return {}; }
  void SetPlaylistScript(const std::string&) override {}

 private:
  std::string answer_;
};

// Builds a guide with one programme, on 7 January of the year at 06:00 UTC. Xmltv("1", "Morning
// news") has channel id "1" and display name "1 TV"; tests look the guide up by the latter.
std::string Xmltv(const std::string& channel, const std::string& title, int year = 2010) {
  return "<?xml version=\"1.0\"?><tv><channel id=\"" + channel + "\"><display-name>" + channel +
         " TV</display-name></channel><programme start=\"" + std::to_string(year) +
         "0107060000 +0000\" channel=\"" + channel + "\"><title>" + title +
         "</title></programme></tv>";
}

class GuideUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its server.
    ASSERT_TRUE(test::RequireProgram("nginx", "nginx"));
    std::filesystem::create_directories(server_.docroot() / "slow");
    // Holds a response from /slow/ to 20 KiB a second, so that a test can act while a download is
    // still running.
    server_.AddLocation("location /slow/ { limit_rate 20k; }");
    std::string error;
    ASSERT_TRUE(server_.Start(&error)) << error;
    std::filesystem::create_directories(guide_);
  }

  // Runs one update on the calling thread. Without modules a local NoModules stands in; it lives
  // until the call returns.
  GuideUpdateResult Run(const std::string& addresses, ModuleHost* modules = nullptr) {
    GuideUpdateConfig config;
    config.addressList = addresses;
    config.storedHash = hash_;
    config.defaultAddress = defaultAddress_;
    config.startDelayMs = 0;
    config.endDelayMs = 0;
    GuideUpdateCallbacks callbacks;
    // The refresh uses the fixture's fixed time, 2010-01-07 07:00, so its statistics do not depend
    // on the clock. The channel list is empty unless a test fills it.
    callbacks.refresh = [this] {
      return RefreshChannelGuides(store_, refresh_, channels_, 0, now_, true, 10, nullptr, {});
    };
    NoModules none;
    const GuideUpdateResult r = RunGuideUpdate(store_, refresh_, config, services_,
                                               modules ? *modules : none, callbacks, stop_);
    // Only an import moves the hash on. After a failed or unchanged run the next one still
    // compares with the guide that the store holds.
    if (r.imported) hash_ = r.newHash;
    return r;
  }
  void Serve(const std::string& name, const std::string& bytes) {
    WriteFile(server_.docroot() / name, bytes);
  }
  std::string FirstTitle(const std::string& name) {
    const ProgrammeList list = store_.LoadGuide(name, false);
    return list ? (*list)[1].title : std::string("<none>");
  }
  std::map<std::string, std::string> Store() { return test::ReadFolder(guide_); }

  // The order of these members matters: the server takes its folder from the one above it, and the
  // store's path is built from dir_ and guide_. Destruction runs in reverse, so the server goes
  // before its folder.
  ScratchDir nginxDir_{"nginx"};
  test::NginxServer server_{nginxDir_.path()};
  ScratchDir dir_{"update"};
  // A subfolder, not dir_ itself, so that the working folders TVGuide.new and TVGuide.tmp appear
  // beside it inside the scratch folder.
  std::filesystem::path guide_ = dir_ / "TVGuide";
  GuideStore store_{guide_.string()};
  GuideRefreshState refresh_;
  GuideUpdateServices services_ = DefaultGuideUpdateServices();
  std::atomic<bool> stop_{false};
  std::string hash_;
  std::string defaultAddress_;
  std::vector<GuideChannel> channels_;
  DateTime now_ = At(2010, 1, 7, 7);
};

// The start message, compared whole, and the opening words of the success message, which goes on
// with details in brackets.
const std::vector<std::string> kImported = {"Запущено обновление телепрограммы",
                                            "Телепрограмма успешно обновлена"};

// A gzipped XMLTV over HTTP is imported; the same update again reports "not changed" and
// leaves the store as it is; deleting a store file makes the next update import again.
TEST_F(GuideUpdateTest, GzippedXmltvAndNotChanged) {
  Serve("guide.xml.gz", test::Gzip(Xmltv("1", "Morning news")));
  const std::string url = server_.Url("/guide.xml.gz");
  GuideUpdateResult r = Run(url);
  ASSERT_TRUE(r.imported) << server_.ErrorLog();
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[0], kImported[0]);
  // A result of 0 from rfind with position 0 means "starts with"; the text after the bracket is
  // left open.
  EXPECT_EQ(r.messages[1].rfind(kImported[1] + " (", 0), 0u);
  EXPECT_EQ(FirstTitle("1 TV"), "Morning news");
  EXPECT_EQ(ReadFile(guide_ / "cachedir.tag"), "Signature: 8a477f597d28d172789f06886806bc55\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TVGuide.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TVGuide.new"));

  const auto before = Store();
  r = Run(url);
  EXPECT_FALSE(r.imported);
  EXPECT_EQ(r.messages.back(), "Телепрограмма не изменилась");
  // Compares file names and contents, so a rewrite with different bytes or a new file name would
  // show here.
  EXPECT_EQ(Store(), before);

  // The stored hash still matches the served guide, so the missing file alone causes the import.
  std::filesystem::remove(guide_ / "cachedir.tag");
  r = Run(url);
  EXPECT_TRUE(r.imported);
}

// A failed address followed by a ZIP of JTV pairs: the error, then the success; the store
// holds the pairs only.
TEST_F(GuideUpdateTest, FailedAddressThenZipOfJtvPairs) {
  // An earlier guide has to be in the store first, or the check that only the pairs remain would
  // prove nothing.
  Serve("old.xml", Xmltv("old", "Old"));
  ASSERT_TRUE(Run(server_.Url("/old.xml")).imported);
  Serve("jtv.zip", ReadFile(test::TestDataDir() / "jtv/nighTSilence__jtv/nighTSilence_jtv.zip"));
  // The first address names a file that was never served. The blank after the comma is part of the
  // test, as other lists here have none.
  const GuideUpdateResult r = Run(server_.Url("/missing.zip") + ", " + server_.Url("/jtv.zip"));
  // One start message covers the whole list, followed by one message for each of the two
  // addresses.
  ASSERT_EQ(r.messages.size(), 3u);
  EXPECT_EQ(r.messages[1], "Ошибка при обновлении телепрограммы");
  EXPECT_EQ(r.messages[2].rfind(kImported[1], 0), 0u);
  EXPECT_EQ(FirstTitle("old TV"), "<none>");
  std::size_t ndx = 0;
  // Adds 1 for each name ending in ".ndx". The index file does not count, since ".index" ends in
  // "ndex".
  for (const auto& [name, bytes] : Store())
    ndx += name.size() > 4 && name.substr(name.size() - 4) == ".ndx";
  EXPECT_EQ(ndx, 30u);
  const auto names = store_.GuideNames();
  ASSERT_FALSE(names.empty());
  EXPECT_NE(std::find(names.begin(), names.end(), "Movistar CineDoc&Roll"), names.end());
}

// Two usable addresses in one run: both guides end up in the store with both index lines.
TEST_F(GuideUpdateTest, TwoUsableAddressesMerge) {
  Serve("a.xml", Xmltv("a", "From A"));
  Serve("b.xml", Xmltv("b", "From B"));
  const GuideUpdateResult r = Run(server_.Url("/a.xml") + "," + server_.Url("/b.xml"));
  EXPECT_TRUE(r.imported);
  EXPECT_EQ(FirstTitle("a TV"), "From A");
  EXPECT_EQ(FirstTitle("b TV"), "From B");
  // FirstTitle has already used the display names. Their lines begin "a TV=" and "b TV=", so
  // finding "a=" and "b=" proves that the lines for the ids are there too.
  const std::string index = ReadFile(guide_ / ".index");
  EXPECT_NE(index.find("a="), std::string::npos);
  EXPECT_NE(index.find("b="), std::string::npos);
}

// Two archives in one run with the same member names: the second replaces the first in the
// new store, and the store already swapped in is never written through (its files are
// shared with the next staging folder by hard links).
TEST_F(GuideUpdateTest, SameNamesInTwoArchivesOfOneRun) {
  ASSERT_TRUE(test::RequireProgram("zip", "zip"));
  ScratchDir src("src");
  for (const std::string name : {"a", "b"}) {
    std::filesystem::create_directories(src / name);
    // The titles differ only in their last letter, so the two versions of f.pdt have the same size
    // and only their content tells them apart.
    test::WriteJtvPair(src / name, "f", {{At(2010, 1, 7, 6), "From " + name}});
    // Zipping from inside the folder keeps the folder name out of the archive, which gives both
    // archives the same members, f.ndx and f.pdt.
    const auto p =
        test::RunProcess({"sh", "-c",
                          "cd '" + (src / name).string() + "' && zip -q '" +
                              (server_.docroot() / (name + ".zip")).string() + "' f.ndx f.pdt"});
    ASSERT_EQ(p.exitCode, 0) << p.err;
  }
  int imports = 0;
  GuideUpdateConfig config;
  config.addressList = server_.Url("/a.zip") + "," + server_.Url("/b.zip");
  config.startDelayMs = config.endDelayMs = 0;
  GuideUpdateCallbacks callbacks;
  // Called once after each imported address, with that import's files already in the live folder;
  // the count of 2 below confirms it.
  callbacks.refresh = [&] {
    // After the first import, keep a second name for the live file.
    if (imports++ == 0) std::filesystem::create_hard_link(guide_ / "f.pdt", dir_ / "probe.pdt");
    return RefreshOutcome{};
  };
  NoModules modules;
  // Builds the expected bytes outside the store: a 26-byte header, a two-byte length and "From a",
  // 34 bytes in all.
  const std::string first = [&] {
    test::WriteJtvPair(dir_.path(), "expected", {{At(2010, 1, 7, 6), "From a"}});
    return ReadFile(dir_ / "expected.pdt");
  }();
  const GuideUpdateResult r =
      RunGuideUpdate(store_, refresh_, config, services_, modules, callbacks, stop_);
  EXPECT_TRUE(r.imported);
  EXPECT_EQ(imports, 2);
  EXPECT_EQ(FirstTitle("f"), "From b");
  // The probe shares its data with the f.pdt of the first import. Putting a new file in its place
  // leaves the probe at "From a", while writing into the old file would change it to "From b".
  EXPECT_EQ(ReadFile(dir_ / "probe.pdt"), first);
}

// A 7-Zip archive of text guides and a local file path.
TEST_F(GuideUpdateTest, SevenZipAndLocalPath) {
  ASSERT_TRUE(test::RequireProgram("7z", "p7zip-full"));
  ScratchDir src("src");
  WriteFile(src / "Seven.txt", "2010-01-07 06:00 Seven news\n");
  test::WriteJtvPair(src.path(), "Pair", {{At(2010, 1, 7, 6), "Pair news"}});
  // 7z stores files given by full path under their base names, so the guides are found as "Seven"
  // and "Pair".
  const auto p = test::RunProcess({"7z", "a", "-bd", (server_.docroot() / "g.7z").string(),
                                   (src / "Seven.txt").string(), (src / "Pair.ndx").string(),
                                   (src / "Pair.pdt").string()});
  ASSERT_EQ(p.exitCode, 0) << p.out << p.err;
  EXPECT_TRUE(Run(server_.Url("/g.7z")).imported);
  EXPECT_EQ(FirstTitle("Seven"), "Seven news");
  EXPECT_EQ(FirstTitle("Pair"), "Pair news");

  WriteFile(dir_ / "local.xml", Xmltv("l", "Local"));
  // The address is a plain path without a scheme, so nginx takes no part in this import.
  EXPECT_TRUE(Run((dir_ / "local.xml").string()).imported);
  EXPECT_EQ(FirstTitle("l TV"), "Local");
}

// A script module that returns the guide itself: imported as if downloaded.
TEST_F(GuideUpdateTest, ScriptModuleGuideText) {
  AnsweringModules modules(Xmltv("s", "Scripted"));
  EXPECT_TRUE(Run("provider://guide", &modules).imported);
  EXPECT_EQ(FirstTitle("s TV"), "Scripted");
}

// Hostile guides never replace the store: truncated gzip, zip-slip names, a "<" storm,
// unbalanced tags without programmes, an empty answer.
TEST_F(GuideUpdateTest, HostileGuidesKeepTheStore) {
  Serve("good.xml", Xmltv("g", "Good"));
  ASSERT_TRUE(Run(server_.Url("/good.xml")).imported);
  const auto good = Store();

  // The trailing blanks only lengthen the text. Half of the stream lacks the end of the data and
  // the closing checksum, so it cannot be unpacked to its end.
  const std::string gz = test::Gzip(Xmltv("t", "Truncated") + std::string(5000, ' '));
  Serve("truncated.gz", gz.substr(0, gz.size() / 2));
  // Opens a tag that never closes and follows it with 2097152 "<" characters.
  Serve("storm.xml", "<programme " + std::string(2 << 20, '<'));
  Serve("unbalanced.xml",
        "<programme><programme><title>x</title></channel></tv>" + std::string(1000, '>'));
  Serve("empty.xml", "");
  ScratchDir evil("evil");
  WriteFile(evil / "a.txt", "2010-01-07 06:00 Evil\n");
  // Adding ../a.txt from inside x gives the member a name that leads out of the folder it is
  // unpacked into.
  const auto zip = test::RunProcess({"sh", "-c",
                                     "cd '" + evil.path().string() +
                                         "' && mkdir -p x && cp a.txt x/ && cd x && "
                                         "zip -q ../slip.zip ../a.txt"});
  ASSERT_EQ(zip.exitCode, 0) << zip.err;
  Serve("slip.zip", ReadFile(evil / "slip.zip"));
  // The cases run one after another against the same store, so damage left by one would also show
  // in those after it.
  for (const std::string name :
       {"truncated.gz", "storm.xml", "unbalanced.xml", "empty.xml", "slip.zip"}) {
    SCOPED_TRACE(name);
    const GuideUpdateResult r = Run(server_.Url("/" + name));
    EXPECT_FALSE(r.imported);
    EXPECT_EQ(r.messages.back(), "Ошибка при обновлении телепрограммы");
    EXPECT_EQ(Store(), good);
    EXPECT_FALSE(std::filesystem::exists(evil.path().parent_path() / "a.txt"));
  }
}

// A guide whose download breaks off before its announced length is a failed download, not a
// shorter guide: the store is kept and the error is shown.
TEST_F(GuideUpdateTest, CutDownloadKeepsTheStore) {
  Serve("good.xml", Xmltv("g", "Good"));
  ASSERT_TRUE(Run(server_.Url("/good.xml")).imported);
  const auto good = Store();
  std::string xml = "<tv>";
  for (int i = 0; i < 2000; ++i)
    xml += "<programme start=\"20100107060000 +0000\" channel=\"cut\"><title>T" +
           std::to_string(i) + "</title></programme>\n";
  xml += "</tv>";
  // A scripted server is needed because the announced length must be false: the header gives the
  // full size, but only the first half of the body follows.
  test::ScriptedHttpServer cut([&](test::ScriptedHttpServer&, int fd, const std::string&) {
    test::ScriptedHttpServer::Send(
        fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                std::to_string(xml.size()) + "\r\nConnection: close\r\n\r\n" +
                xml.substr(0, xml.size() / 2));
  });
  // The half that arrives still holds hundreds of whole programmes, so a converter would find
  // plenty to import. Only the length check can tell that the guide is incomplete.
  const GuideUpdateResult r = Run(cut.Url("/cut.xml"));
  EXPECT_FALSE(r.imported);
  EXPECT_EQ(r.messages.back(), "Ошибка при обновлении телепрограммы");
  EXPECT_TRUE(Store() == good);
  // This guide has no channel element, so its programmes could only be found under the id "cut".
  EXPECT_EQ(FirstTitle("cut"), "<none>");
}

// A stop request (the shutdown) during a slow download ends the run at once and keeps the
// store; no staging or download file is left.
TEST_F(GuideUpdateTest, StopKeepsTheStore) {
  Serve("good.xml", Xmltv("g", "Good"));
  ASSERT_TRUE(Run(server_.Url("/good.xml")).imported);
  const auto good = Store();
  std::string big = "<tv>";
  // Each line has 81 bytes, so the file is about 1.6 MB, which takes some 79 seconds at 20 KiB a
  // second.
  for (int i = 0; i < 20000; ++i)
    big += "<programme start=\"20100107060000 +0000\" channel=\"x\"><title>T</title></programme>\n";
  Serve("slow/big.xml", big);
  NoModules modules;
  // Run would block until the download ended, so this test uses the updater, which works in the
  // background and can be stopped.
  GuideUpdater updater(store_, refresh_, services_, modules, {});
  GuideUpdateConfig config;
  config.addressList = server_.Url("/slow/big.xml");
  config.startDelayMs = 0;
  // Atomic because the completion callback may run on another thread. The result is plain data,
  // written before the flag is set and read only after Stop has returned.
  std::atomic<bool> done{false};
  GuideUpdateResult result;
  ASSERT_TRUE(updater.StartGuideUpdate(config, [&](const GuideUpdateResult& r) {
    result = r;
    done = true;
  }));
  EXPECT_FALSE(updater.CommandEnabled());
  EXPECT_FALSE(updater.StartGuideUpdate(config));               // one update at a time
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the download runs (~80 s)
  const auto stopAsked = std::chrono::steady_clock::now();
  updater.Stop();
  // Ten seconds is far below what the download still needs, so passing means that Stop broke it
  // off and did not wait for its end.
  EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, std::chrono::seconds(10));
  // The completion callback has run by the time Stop returns, so the result can be read without
  // further waiting.
  EXPECT_TRUE(done);
  EXPECT_TRUE(result.stopped);
  EXPECT_FALSE(result.imported);
  EXPECT_EQ(Store(), good);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TVGuide.new"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "TVGuide.tmp"));
  // A stopped run must release the updater, or no later update could be started.
  EXPECT_TRUE(updater.CommandEnabled());
}

// With the default address and a guide that starts in the future for most channels, the
// "old" folder is fetched at once.
TEST_F(GuideUpdateTest, FallbackToOldFolder) {
  ASSERT_TRUE(test::RequireProgram("zip", "zip"));
  ScratchDir src("src");
  // Both folders serve a g.zip with a guide named f. The title is the folder's own name, so the
  // title found at the end tells which archive was imported last.
  for (const auto& [folder, year] : {std::pair<std::string, int>{"new3", 2011}, {"old", 2010}}) {
    std::filesystem::create_directories(src / folder);
    std::filesystem::create_directories(server_.docroot() / folder);
    test::WriteJtvPair(src / folder, "f", {{At(year, 1, 7, 6), folder}});
    const auto p =
        test::RunProcess({"sh", "-c",
                          "cd '" + (src / folder).string() + "' && zip -q '" +
                              (server_.docroot() / folder / "g.zip").string() + "' f.ndx f.pdt"});
    ASSERT_EQ(p.exitCode, 0) << p.err;
  }
  // Run passes this both as the default address and as the address to fetch.
  defaultAddress_ = server_.Url("/new3/g.zip");
  // The refresh needs a channel to count. With this one alone, a guide starting in January 2011
  // means that 100 percent have not started at the fixture's time.
  GuideChannel channel;
  channel.index = 1;
  channel.name = "F";
  channel.guideId = "f";
  channels_ = {channel};
  const GuideUpdateResult r = Run(defaultAddress_);
  EXPECT_TRUE(r.imported);
  // Two rounds of a start and a closing message; the start message at index 2 belongs to the
  // second fetch.
  ASSERT_EQ(r.messages.size(), 4u);
  EXPECT_EQ(r.messages[2], kImported[0]);
  EXPECT_EQ(FirstTitle("f"), "old");
  // The guide from "old" starts at 06:00, an hour before the fixture's time, so the share falls
  // back from 100 to 0.
  EXPECT_EQ(refresh_.notStartedPercent.load(), 0);
}

// The refresh pass counts channels, reports rows and decides the automatic update.
TEST(RefreshChannelGuides, StatisticsAndAutomaticUpdate) {
  ScratchDir dir("refresh");
  // Seen from 7 January 07:00, the first guide is long over, the second began an hour ago and the
  // third starts in two days. The channel "None" gets no file at all.
  WriteFile(dir / "Old.txt", "2010-01-01 06:00 Old\n");
  WriteFile(dir / "Now.txt", "2010-01-07 06:00 Now\n");
  WriteFile(dir / "Later.txt", "2010-01-09 06:00 Later\n");
  GuideStore store(dir.path().string());
  // The files were put straight into the folder, so the store has to rebuild its list of names
  // before it can find them.
  store.RebuildGuideNames(false);
  std::vector<GuideChannel> channels;
  for (const char* name : {"Old", "Now", "Later", "None"}) {
    GuideChannel c;
    // The size before the push plus one numbers the channels from 1, as the rows below show.
    c.index = static_cast<int>(channels.size()) + 1;
    c.name = name;
    channels.push_back(c);
  }
  GuideRefreshState state;
  std::vector<std::string> rows;
  const RefreshOutcome out = RefreshChannelGuides(
      store, state, channels, 0, At(2010, 1, 7, 7), true, 10, nullptr,
      [&](const GuideChannel&, const TProgNow&, const std::string& row) { rows.push_back(row); });
  EXPECT_TRUE(out.ran);
  EXPECT_EQ(out.stats.withGuide, 3);
  EXPECT_EQ(out.stats.ended, 1);
  EXPECT_EQ(out.stats.notStarted, 1);
  // The share is taken from the channels that have a guide: 1 of 3 is 33 percent, where 1 of all 4
  // would be 25.
  EXPECT_EQ(state.endedPercent.load(), 33);
  EXPECT_EQ(state.notStartedPercent.load(), 33);
  EXPECT_TRUE(out.autoUpdateDue);
  // A lone programme is shown as lasting eight hours, 06:00 to 14:00, so at 07:00 one hour of
  // eight has passed.
  EXPECT_EQ(rows[1], "2. Now\t06:00-14:00, 12% Now");  // 12.5 rounds to even
  // A channel without a guide still gets its row, with number and name only.
  EXPECT_EQ(rows[3], "4. None");
  // Not again within half a day.
  EXPECT_FALSE(
      RefreshChannelGuides(store, state, channels, 0, At(2010, 1, 7, 8), true, 10, nullptr, {})
          .autoUpdateDue);
  // A pass asked for while one runs is dropped.
  state.busy = true;
  // The busy flag is set by hand in place of a second thread. Checking ran matters, as it tells a
  // dropped pass from one that finds no update due.
  EXPECT_FALSE(
      RefreshChannelGuides(store, state, channels, 0, At(2010, 1, 7, 8), true, 10, nullptr, {})
          .ran);
}

}  // namespace
}  // namespace kvelo

namespace kvelo {
namespace {

// The sample archives and compressed guides, imported from local paths and looked up.
TEST(GuideUpdateReal, SampleArchivesAndCompressedGuides) {
  const auto data = test::TestDataDir();
  // The counts are lower bounds on the names found after the import, not exact totals.
  const struct {
    std::string file;
    std::size_t minNames;
  } samples[] = {{"jtv/tataranovich__jtv2xmltv/TelecomTVepg.zip", 104},
                 {"jtv/topiptvinfo__epg/topiptvinfo_jtv.zip", 150},
                 {"xmltv/topiptvinfo__epg/topiptvinfo_xmltv.zip", 400},
                 {"xmltv/chengxue2020__TV-Guide/guide.xml.gz", 1000},
                 {"xmltv/5iClub__CN.EPG/epg.xml.gz", 50}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.file);
    ScratchDir dir("real-update");
    // Each sample gets its own empty store, so names from an earlier one cannot help it reach its
    // minimum.
    GuideStore store((dir / "TVGuide").string());
    GuideRefreshState refresh;
    GuideUpdateConfig config;
    config.addressList = (data / sample.file).string();
    config.startDelayMs = config.endDelayMs = 0;
    NoModules modules;
    std::atomic<bool> stop{false};
    const GuideUpdateResult r =
        RunGuideUpdate(store, refresh, config, DefaultGuideUpdateServices(), modules, {}, stop);
    // A fatal failure leaves the whole test, so the samples after it are not tried.
    ASSERT_TRUE(r.imported);
    const auto names = store.GuideNames();
    EXPECT_GE(names.size(), sample.minNames);
    // Every guide that a name finds has sane times and titles.
    int checked = 0;
    // The step keeps the check to at most 40 names, spread over the list: 1000 names give a step
    // of 26 and 39 look-ups, 50 names a step of 2 and 25.
    for (std::size_t i = 0; i < names.size(); i += 1 + names.size() / 40) {
      const ProgrammeList list = store.LoadGuide(names[i], false);
      if (!list) continue;
      ++checked;
      // Leaves out the first and last entries. Writing k + 1 < size avoids size() - 1, which would
      // wrap to a huge number for an empty list.
      for (std::size_t k = 1; k + 1 < list->size(); ++k) {
        ASSERT_GT((*list)[k].start, At(2005, 1, 1)) << names[i];
        ASSERT_LT((*list)[k].start, At(2035, 1, 1)) << names[i];
      }
    }
    // Names without a list are skipped above, so without this line a store that loads nothing
    // would pass.
    EXPECT_GT(checked, 0);
  }
}

// JTV names stored in code page 866 and titles in code page 1251 come out as UTF-8 text.
TEST(GuideUpdateReal, JtvCodePages) {
  ScratchDir dir("real-jtv");
  GuideStore store((dir / "TVGuide").string());
  GuideRefreshState refresh;
  GuideUpdateConfig config;
  config.addressList =
      (test::TestDataDir() / "jtv/tataranovich__jtv2xmltv/TelecomTVepg.zip").string();
  config.startDelayMs = config.endDelayMs = 0;
  NoModules modules;
  std::atomic<bool> stop{false};
  ASSERT_TRUE(
      RunGuideUpdate(store, refresh, config, DefaultGuideUpdateServices(), modules, {}, stop)
          .imported);
  const auto names = store.GuideNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "24Техно"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "365 дней"), names.end());
  GuideChannel channel;
  channel.index = 5;
  channel.name = "24техно";  // found through its own name, ignoring case
  const ChannelGuide guide = store.GuideForChannel(channel, 0);
  // Has to be fatal, because the lines below dereference the list.
  ASSERT_TRUE(guide.list);
  EXPECT_EQ((*guide.list)[1].title, "Д/с \"В поисках сокровищ\". \"Мальта\".");
  // Times are fractions of a day, so they are compared with a tolerance: 1e-6 of a day is under a
  // tenth of a second.
  EXPECT_NEAR((*guide.list)[1].start, At(2015, 9, 14, 6), 1e-6);
  // Asks ten minutes after the start, so the first programme must be the running one.
  const TProgNow now = CurrentProgrammeOf(guide.list, 0, At(2015, 9, 14, 6, 10));
  EXPECT_EQ(now.status, kGuideRunning);
  EXPECT_EQ(now.start, "06:00");
  EXPECT_EQ(now.end, "06:50");
}

}  // namespace
}  // namespace kvelo
