// gzip data made by the gzip tool, decompressed from streams and in place.
#include "util/gzip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "support/test_support.h"

namespace kvelo {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

std::string Gzip(const ScratchDir& dir, const std::string& name, const std::string& bytes) {
  WriteFile(dir / name, bytes);
  test::ProcessResult result = test::RunProcess({"gzip", "-f", (dir / name).string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return ReadFile(dir / (name + ".gz"));
}

std::string Guide(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "<programme start=\"2024010" + std::to_string(i % 10) + "\">Новости " +
            std::to_string(i) + "</programme>\n";
  return text.substr(0, size);
}

// A file gzip made is replaced by its content; members one after another all count.
TEST(GzipTest, DecompressesFilesInPlace) {
  if (!test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("gzip");
  std::string guide = Guide(300000);
  Gzip(dir, "guide.xml", guide);
  std::string path = (dir / "guide.xml.gz").string();
  EXPECT_TRUE(GunzipFileInPlace(path));
  EXPECT_EQ(ReadFile(path), guide);

  std::string joined = Gzip(dir, "a", "first part\n") + Gzip(dir, "b", "second part\n");
  EXPECT_EQ(GunzipBytes(joined), "first part\nsecond part\n");
  EXPECT_EQ(GunzipBytes(Gzip(dir, "empty", "")), "");
}

// Data that is not gzip, truncated gzip and a damaged trailer leave the file unchanged.
TEST(GzipTest, BadDataLeavesTheFileUnchanged) {
  if (!test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("gzip-bad");
  std::string packed = Gzip(dir, "guide.xml", Guide(50000));
  std::string damagedTrailer = packed;
  damagedTrailer[damagedTrailer.size() - 6] ^= 0x55;  // the CRC-32
  for (const std::string& bytes :
       {std::string("<?xml version=\"1.0\"?><tv/>"), packed.substr(0, packed.size() / 2),
        packed.substr(0, packed.size() - 4), damagedTrailer, std::string()}) {
    std::string path = (dir / "file").string();
    WriteFile(path, bytes);
    EXPECT_FALSE(GunzipFileInPlace(path)) << bytes.size();
    EXPECT_EQ(ReadFile(path), bytes);
  }
  EXPECT_FALSE(GunzipFileInPlace((dir / "missing.gz").string()));
}

// The stream form rewinds both streams and reports an empty source as a failure.
TEST(GzipTest, StreamsAreRewound) {
  if (!test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("gzip-stream");
  std::stringstream source(Gzip(dir, "x", "stream data"));
  source.seekg(5);
  std::stringstream target;
  target << "old";
  EXPECT_TRUE(GunzipStream(source, target));
  EXPECT_EQ(target.str(), "stream data");
  std::stringstream empty, out;
  EXPECT_FALSE(GunzipStream(empty, out));
}

// The names in a folder (to see that no temporary file is left).
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A gzip bomb (a few KiB that inflate to 8 MiB) passes a 1 MiB limit: decompression stops
// with "too large", the file (in place) or the earlier target keeps its content and no
// temporary file stays; within the limit the same data decompresses.
TEST(GzipTest, OutputLimitStopsBombs) {
  if (!test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("gzip-limit");
  const std::string plain(8 << 20, '\0');
  const std::string bomb = Gzip(dir, "bomb", plain);
  ASSERT_LT(bomb.size(), 64u * 1024);
  const std::string path = (dir / "bomb.gz").string();
  constexpr std::int64_t kLimit = 1 << 20;

  EXPECT_FALSE(GunzipFileInPlace(path, kLimit));
  EXPECT_EQ(ReadFile(path), bomb);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"bomb.gz"});

  WriteFile(dir / "earlier", "earlier result");
  EXPECT_EQ(GunzipFile(path, (dir / "earlier").string(), kLimit), GunzipStatus::kTooLarge);
  EXPECT_EQ(ReadFile(dir / "earlier"), "earlier result");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"bomb.gz", "earlier"}));
  EXPECT_FALSE(GunzipBytes(bomb, kLimit));

  // Exactly at the limit is allowed.
  EXPECT_EQ(GunzipFile(path, (dir / "earlier").string(), std::int64_t{8} << 20), GunzipStatus::kOk);
  EXPECT_TRUE(ReadFile(dir / "earlier") == plain);
  EXPECT_TRUE(GunzipFileInPlace(path));
  EXPECT_EQ(std::filesystem::file_size(path), plain.size());
}

// GunzipFile tells its failures apart, and a missing folder or source leaves nothing behind.
TEST(GzipTest, FileStatuses) {
  if (!test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("gzip-status");
  Gzip(dir, "a", "content");
  const std::string source = (dir / "a.gz").string();
  EXPECT_EQ(GunzipFile(source, (dir / "out").string()), GunzipStatus::kOk);
  EXPECT_EQ(ReadFile(dir / "out"), "content");
  EXPECT_EQ(GunzipFile((dir / "missing.gz").string(), (dir / "x").string()),
            GunzipStatus::kCannotRead);
  EXPECT_EQ(GunzipFile(source, (dir / "no/folder").string()), GunzipStatus::kCannotWrite);
  WriteFile(dir / "text", "plain text");
  EXPECT_EQ(GunzipFile((dir / "text").string(), (dir / "y").string()), GunzipStatus::kNotGzip);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.gz", "out", "text"}));
  EXPECT_NE(GunzipStatusText(GunzipStatus::kTooLarge, 100).find("100 bytes"), std::string::npos);
}

}  // namespace
}  // namespace kvelo
