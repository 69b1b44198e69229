#include "guide/guide_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "guide/guide_update.h"
#include "guide_test_util.h"
#include "support/test_support.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

const std::string kErrorText = "Ошибка при обновлении телепрограммы";

std::string Xmltv(const std::string& channel, const std::string& title) {
  return "<tv><channel id=\"" + channel + "\"><display-name>" + channel +
         " TV</display-name></channel><programme start=\"20100107060000 +0000\" channel=\"" +
         channel + "\"><title>" + title + "</title></programme></tv>";
}

// Every entry below the folder (relative path -> content; folders as "<dir>").
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    out[fs::relative(e.path(), folder).string()] =
        e.is_directory() ? std::string("<dir>") : ReadFile(e.path());
  }
  return out;
}

// Runs the update of `folder` from local addresses.
GuideUpdateResult RunLocal(const fs::path& folder, const std::string& addresses) {
  GuideStore store(folder.string());
  GuideRefreshState refresh;
  GuideUpdateConfig config;
  config.addressList = addresses;
  config.startDelayMs = config.endDelayMs = 0;
  NoModules modules;
  std::atomic<bool> stop{false};
  return RunGuideUpdate(store, refresh, config, DefaultGuideUpdateServices(), modules, {}, stop);
}

void WriteLegacyStore(const fs::path& folder) {
  WriteFile(folder / "cachedir.tag", "Signature: 8a477f597d28d172789f06886806bc55\r\n");
  WriteFile(folder / ".index", "old=0123456789abcdef0123456789abcdef.pdt\r\n");
  WriteFile(folder / "0123456789abcdef0123456789abcdef.pdt", "20100107060000 +0000 Old\r\n");
  WriteFile(folder / "logos/old.png", "png");
}

// A folder that is not a guide store (someone's files, a cache tag of another program, a
// file) is refused with an error and left exactly as it was; nothing is downloaded into a
// staging folder beside it.
TEST(GuideFolder, FoldersOfOtherFilesAreRefused) {
  ScratchDir dir("guide-folder");
  WriteFile(dir / "guide.xml", Xmltv("1", "News"));
  const fs::path docs = dir / "Documents";
  WriteFile(docs / "letter.doc", "dear");
  WriteFile(docs / "photos/a.jpg", "jpeg");
  const fs::path cache = dir / "cache";  // another program's cache folder with guide-like files
  WriteFile(cache / "CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n# a cache\n");
  WriteFile(cache / "cachedir.tag", "Signature: 8a477f597d28d172789f06886806bc55\n");
  WriteFile(cache / "x.txt", "text");
  const fs::path file = dir / "file";
  WriteFile(file, "a file");
  for (const fs::path& folder : {docs, cache, file}) {
    SCOPED_TRACE(folder.string());
    const auto before =
        fs::is_directory(folder) ? Tree(folder) : std::map<std::string, std::string>{};
    const std::string content = fs::is_directory(folder) ? "" : ReadFile(folder);
    const GuideUpdateResult r = RunLocal(folder, (dir / "guide.xml").string());
    EXPECT_FALSE(r.imported);
    EXPECT_NE(r.error.find("is not a guide store"), std::string::npos) << r.error;
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.back(), kErrorText);
    if (fs::is_directory(folder)) {
      EXPECT_EQ(Tree(folder), before);
    } else {
      EXPECT_EQ(ReadFile(folder), content);
    }
    EXPECT_FALSE(fs::exists(folder.string() + ".new"));
  }
}

// A missing or empty folder becomes a store with the marker file; a store (with the marker)
// and a store of an earlier version (the update's own cachedir.tag beside guide files) are
// replaced, and the new store has the marker.
TEST(GuideFolder, MissingEmptyAndEarlierStoresAreReplaced) {
  ScratchDir dir("guide-folder");
  WriteFile(dir / "guide.xml", Xmltv("1", "News"));
  fs::create_directories(dir / "Empty");
  WriteLegacyStore(dir / "Legacy");
  for (const std::string name : {"Missing", "Empty", "Legacy"}) {
    SCOPED_TRACE(name);
    const fs::path folder = dir / name;
    EXPECT_NE(ExamineGuideFolder(folder.string()), GuideFolderKind::kOther);
    GuideUpdateResult r = RunLocal(folder, (dir / "guide.xml").string());
    ASSERT_TRUE(r.imported) << r.error;
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(ReadFile(folder / ".kvelo-guide-store"), std::string(kGuideStoreMarkerText));
    EXPECT_FALSE(fs::exists(folder / "logos"));  // the old store is gone
    EXPECT_EQ(ExamineGuideFolder(folder.string()), GuideFolderKind::kStore);
    // The made store is accepted again.
    WriteFile(dir / "guide2.xml", Xmltv("2", "Sport"));
    r = RunLocal(folder, (dir / "guide2.xml").string());
    EXPECT_TRUE(r.imported) << r.error;
  }
  EXPECT_EQ(ExamineGuideFolder((dir / "Legacy").string()), GuideFolderKind::kStore);
}

// The stores of named profiles live inside the unnamed profile's store: they survive its
// update, while other folders of the old store (from an archive) go with it.
TEST(GuideFolder, NestedProfileStoresSurviveTheSwap) {
  ScratchDir dir("guide-folder");
  WriteFile(dir / "a.xml", Xmltv("a", "A"));
  WriteFile(dir / "b.xml", Xmltv("b", "B"));
  const fs::path live = dir / "TVGuide";
  ASSERT_TRUE(RunLocal(live, (dir / "a.xml").string()).imported);
  ASSERT_TRUE(RunLocal(live / "Provider", (dir / "b.xml").string()).imported);
  WriteLegacyStore(live / "Older");
  WriteFile(live / "logos/x.png", "png");
  const auto provider = Tree(live / "Provider");
  const auto older = Tree(live / "Older");
  WriteFile(dir / "c.xml", Xmltv("c", "C"));
  ASSERT_TRUE(RunLocal(live, (dir / "c.xml").string()).imported);
  EXPECT_EQ(Tree(live / "Provider"), provider);
  EXPECT_EQ(Tree(live / "Older"), older);
  EXPECT_FALSE(fs::exists(live / "logos"));
  GuideStore store(live.string());
  store.RebuildGuideNames(false);
  EXPECT_TRUE(store.LoadGuide("c", false));
  EXPECT_FALSE(store.LoadGuide("a", false));
}

// A leftover staging folder of a killed run is cleared; a folder of that name that is no store
// is refused and kept. Partial files of earlier runs beside the store (download, unpacking and
// atomic-write temporaries named after the download file) are removed; other files are not.
TEST(GuideFolder, LeftoversOfEarlierRuns) {
  ScratchDir dir("guide-folder");
  WriteFile(dir / "guide.xml", Xmltv("1", "News"));
  const fs::path live = dir / "TVGuide";
  ASSERT_TRUE(RunLocal(live, (dir / "guide.xml").string()).imported);
  WriteFile(dir / "TVGuide.new/.kvelo-guide-store", std::string(kGuideStoreMarkerText));
  WriteFile(dir / "TVGuide.new/half.pdt", "half");
  const std::vector<std::string> stale = {"TVGuide.tmp.part-Ab12Cd", "TVGuide.tmp.tmp-XY34zw",
                                          "TVGuide.tmp.gz-000000"};
  const std::vector<std::string> kept = {
      "TVGuide.tmp.part-notes",  "Other.tmp.part-Ab12Cd", "TVGuide.tmp.part-Ab12Cd.doc",
      "TVGuide.tmp.Part-Ab12Cd", "TVGuide.tvg-hash",      "TVGuide.tmp.part-Ab12C"};
  for (const auto& name : stale) WriteFile(dir / name, "partial");
  for (const auto& name : kept) WriteFile(dir / name, "mine");
  fs::create_directories(dir / "TVGuide.tmp.tmp-Dir123");  // a folder, not a partial file
  WriteFile(dir / "TVGuide.tmp.tmp-Dir123/x", "mine");
  WriteFile(dir / "guide2.xml", Xmltv("2", "Sport"));
  EXPECT_TRUE(RunLocal(live, (dir / "guide2.xml").string()).imported);
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(ReadFile(dir / name), "mine") << name;
  EXPECT_EQ(ReadFile(dir / "TVGuide.tmp.tmp-Dir123/x"), "mine");
  EXPECT_FALSE(fs::exists(dir / "TVGuide.new"));

  WriteFile(dir / "TVGuide.new/mine.doc", "mine");
  WriteFile(dir / "guide3.xml", Xmltv("3", "Films"));
  const GuideUpdateResult r = RunLocal(live, (dir / "guide3.xml").string());
  EXPECT_FALSE(r.imported);
  EXPECT_NE(r.error.find("TVGuide.new"), std::string::npos) << r.error;
  EXPECT_EQ(r.messages.back(), kErrorText);
  EXPECT_EQ(ReadFile(dir / "TVGuide.new/mine.doc"), "mine");
  GuideStore store(live.string());
  store.RebuildGuideNames(false);
  EXPECT_TRUE(store.LoadGuide("2", false));  // the store is kept
}

}  // namespace
}  // namespace kvelo
