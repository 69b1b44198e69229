// Archives made by the real tools (zip, 7z) and hostile ones (escaping names, links, CRC
// damage, truncation) extracted in-process; nothing may be written outside the target.
#include "util/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "support/test_support.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProcess;
using test::ScratchDir;
using test::WriteFile;

// Runs a shell line in folder; the tools need relative names.
bool RunIn(const fs::path& folder, const std::string& line) {
  test::ProcessResult result = RunProcess({"sh", "-c", "cd '" + folder.string() + "' && " + line});
  EXPECT_EQ(result.exitCode, 0) << line << "\n" << result.out << result.err;
  return result.exitCode == 0;
}

// Every path below root, relative, as text.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  for (auto& entry : fs::recursive_directory_iterator(root))
    names.insert(entry.path().lexically_relative(root).string() +
                 (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
  return names;
}

std::string Content(char seed, size_t size) {
  std::string text(size, seed);
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 7);
  return text;
}

// The first four bytes decide the kind; an empty ZIP, a short file and a missing file are
// none.
TEST(ArchiveTest, KindFromTheFirstBytes) {
  ScratchDir dir("archive-kind");
  struct Case {
    std::string bytes;
    int kind;
  };
  const Case cases[] = {
      {std::string("PK\x03\x04rest", 8), kArchiveKindZip},
      {std::string("PK\x05\x06", 4) + std::string(18, '\0'), kArchiveKindNone},
      {"Rar!\x1a\x07\x00", kArchiveKindRar},
      {std::string("7z\xbc\xaf\x27\x1c", 6), kArchiveKind7z},
      {"PK\x03", kArchiveKindNone},
      {"<?xml version", kArchiveKindNone},
  };
  int i = 0;
  for (const Case& c : cases) {
    std::string path = (dir / ("f" + std::to_string(i++))).string();
    WriteFile(path, c.bytes);
    EXPECT_EQ(ArchiveKind(path), c.kind) << i;
  }
  EXPECT_EQ(ArchiveKind((dir / "missing").string()), kArchiveKindNone);
  EXPECT_TRUE(ExternalExtractorAvailable());
}

// A ZIP made by zip: folders are created, contents and dates kept, the mask chooses entries,
// a read-only entry stays read-only and extracting again over it works.
TEST(ArchiveTest, ZipFromTheZipTool) {
  if (!test::RequireProgram("zip", "zip")) return;
  ScratchDir dir("archive-zip");
  fs::path src = dir / "src";
  WriteFile(src / "dir/sub/a.txt", Content('a', 5000));
  WriteFile(src / "b.txt", Content('b', 10));
  WriteFile(src / "c.dat", Content('c', 300));
  fs::create_directories(src / "empty");
  ASSERT_TRUE(RunIn(src,
                    "touch -d '2020-01-02 03:04:06' dir/sub/a.txt && chmod 444 b.txt && "
                    "zip -qr ../guide.zip dir b.txt c.dat empty"));
  std::string archive = (dir / "guide.zip").string();
  ASSERT_EQ(ArchiveKind(archive), kArchiveKindZip);

  fs::path all = dir / "all";
  EXPECT_EQ(UnzipFiles(archive, all.string(), ""), 3);
  EXPECT_EQ(Tree(all), (std::set<std::string>{"b.txt", "c.dat", "dir/", "dir/sub/", "dir/sub/a.txt",
                                              "empty/"}));
  EXPECT_EQ(ReadFile(all / "dir/sub/a.txt"), Content('a', 5000));
  EXPECT_EQ(ReadFile(all / "c.dat"), Content('c', 300));
  struct stat info;
  ASSERT_EQ(stat((all / "dir/sub/a.txt").c_str(), &info), 0);
  struct stat original;
  ASSERT_EQ(stat((src / "dir/sub/a.txt").c_str(), &original), 0);
  EXPECT_LE(std::abs(info.st_mtime - original.st_mtime), 2);
  ASSERT_EQ(stat((all / "b.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u);
  EXPECT_EQ(UnzipFiles(archive, all.string(), "*.*"), 3);  // over the read-only file

  fs::path some = dir / "some";
  EXPECT_EQ(ExtractArchive(archive, some.string(), "*.TXT"), 2);
  EXPECT_EQ(Tree(some), (std::set<std::string>{"b.txt", "dir/", "dir/sub/", "dir/sub/a.txt"}));
}

// An entry whose data fails its CRC leaves no output while the other entries are extracted;
// an encrypted entry is skipped.
TEST(ArchiveTest, CrcDamageAndEncryptedEntries) {
  if (!test::RequireProgram("zip", "zip")) return;
  ScratchDir dir("archive-crc");
  WriteFile(dir / "first.txt", std::string(2000, 'F'));
  WriteFile(dir / "second.txt", std::string(2000, 'S'));
  WriteFile(dir / "secret.txt", "hidden");
  ASSERT_TRUE(RunIn(dir.path(),
                    "zip -q0 damaged.zip first.txt second.txt && "
                    "zip -q locked.zip second.txt && zip -qP pw locked.zip secret.txt"));
  std::string bytes = ReadFile(dir / "damaged.zip");
  size_t data = bytes.find(std::string(2000, 'F'));
  ASSERT_NE(data, std::string::npos);
  bytes[data + 1000] = 'X';
  WriteFile(dir / "damaged.zip", bytes);

  fs::path out = dir / "out";
  EXPECT_EQ(UnzipFiles((dir / "damaged.zip").string(), out.string(), ""), 1);
  EXPECT_EQ(Tree(out), (std::set<std::string>{"second.txt"}));
  EXPECT_EQ(ReadFile(out / "second.txt"), std::string(2000, 'S'));

  fs::path locked = dir / "locked";
  EXPECT_EQ(UnzipFiles((dir / "locked.zip").string(), locked.string(), ""), 1);
  EXPECT_EQ(Tree(locked), (std::set<std::string>{"second.txt"}));
}

// Names stored in code page 866 and names stored as UTF-8 both come out as the right
// Cyrillic names; real guide archives of both kinds extract completely.
TEST(ArchiveTest, EntryNamesInCodePage866AndUtf8) {
  if (!test::RequireProgram("zip", "zip")) return;
  ScratchDir dir("archive-names");
  // "Первый.ndx" in code page 866 bytes, made on a file system that keeps bytes as they are.
  const std::string cp866Name = "\x8f\xa5\xe0\xa2\xeb\xa9.ndx";
  WriteFile(dir / "dos" / cp866Name, "dos");
  WriteFile(dir / "utf" / "Второй.ndx", "utf");
  ASSERT_TRUE(RunIn(dir / "dos", "LC_ALL=C zip -q ../dos.zip *"));
  ASSERT_TRUE(RunIn(dir / "utf", "LC_ALL=C.UTF-8 zip -q ../utf.zip *"));
  fs::path out = dir / "out";
  EXPECT_EQ(UnzipFiles((dir / "dos.zip").string(), out.string(), "*.ndx"), 1);
  EXPECT_EQ(UnzipFiles((dir / "utf.zip").string(), out.string(), "*.ndx"), 1);
  EXPECT_EQ(Tree(out), (std::set<std::string>{"Первый.ndx", "Второй.ndx"}));

  EXPECT_EQ(DecodeArchiveEntryName("\x8f\xa5\xe0\xa2\xeb\xa9"), "Первый");
  EXPECT_EQ(DecodeArchiveEntryName("Второй"), "Второй");
  EXPECT_EQ(DecodeArchiveEntryName("plain.txt"), "plain.txt");

  fs::path jtv = test::TestDataDir() / "jtv";
  fs::path dosGuide = dir / "dos-guide";
  EXPECT_EQ(UnzipFiles((jtv / "tataranovich__jtv2xmltv/TelecomTVepg.zip").string(),
                       dosGuide.string(), "*.*"),
            208);
  EXPECT_TRUE(fs::exists(dosGuide / "365 дней.ndx"));
  fs::path utfGuide = dir / "utf-guide";
  EXPECT_EQ(
      UnzipFiles((jtv / "topiptvinfo__epg/topiptvinfo_jtv.zip").string(), utfGuide.string(), "*.*"),
      394);
  EXPECT_TRUE(fs::exists(utfGuide / "Эспресо ТВ.ndx"));
}

// A 7-Zip archive made by 7z is extracted in-process with its folders.
TEST(ArchiveTest, SevenZipFromThe7zTool) {
  if (!test::RequireProgram("7z", "p7zip-full")) return;
  ScratchDir dir("archive-7z");
  WriteFile(dir / "src/guide.xml", Content('x', 100000));
  WriteFile(dir / "src/logos/one.png", Content('p', 1000));
  ASSERT_TRUE(RunIn(dir / "src", "7z a -bd ../pack.7z guide.xml logos >/dev/null"));
  std::string archive = (dir / "pack.7z").string();
  ASSERT_EQ(ArchiveKind(archive), kArchiveKind7z);
  fs::path out = dir / "out";
  EXPECT_EQ(ExtractArchive(archive, out.string(), "*.*"), 2);
  EXPECT_EQ(ReadFile(out / "guide.xml"), Content('x', 100000));
  EXPECT_EQ(ReadFile(out / "logos/one.png"), Content('p', 1000));
  // UnzipFiles reads ZIP only.
  EXPECT_LT(UnzipFiles(archive, (dir / "zip-only").string(), ""), 0);
}

// Names that climb out of the target, absolute names, drive letters, link entries and links
// already in the target write nothing outside it; the harmless entries still arrive.
TEST(ArchiveTest, HostileNamesStayInside) {
  if (!test::RequireProgram("python3", "python3")) return;
  ScratchDir dir("archive-hostile");
  fs::path target = dir / "target";
  fs::path outside = dir / "outside";
  fs::create_directories(target);
  fs::create_directories(outside);
  fs::create_symlink(outside, target / "escape");
  std::string absolute = (outside / "evil-absolute.txt").string();
  std::string script =
      "import zipfile, sys\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
      "for name in ['../evil1.txt', sys.argv[2], 'safe/../../evil3.txt', '..\\\\evil4.txt',\n"
      "             'C:\\\\evil5.txt', 'escape/evil7.txt', 'good.txt', 'sub\\\\inner.txt']:\n"
      "    z.writestr(name, 'x')\n"
      "link = zipfile.ZipInfo('link')\n"
      "link.external_attr = 0o120777 << 16\n"
      "z.writestr(link, '../outside')\n"
      "z.writestr('link/evil6.txt', 'x')\n"
      "z.close()\n";
  std::string archive = (dir / "hostile.zip").string();
  test::ProcessResult made = RunProcess({"python3", "-c", script, archive, absolute});
  ASSERT_EQ(made.exitCode, 0) << made.err;

  int count = UnzipFiles(archive, target.string(), "");
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(Tree(dir.path()),
            (std::set<std::string>{"hostile.zip", "outside/", "target/", "target/escape",
                                   "target/good.txt", "target/sub/", "target/sub/inner.txt",
                                   "target/link/", "target/link/evil6.txt"}));
  EXPECT_TRUE(fs::is_symlink(target / "escape"));
}

// Truncated and corrupted archives end without a crash, write nothing outside the target,
// and every file they do write has its full, right content.
TEST(ArchiveTest, TruncatedAndCorruptArchives) {
  if (!test::RequireProgram("zip", "zip") || !test::RequireProgram("7z", "p7zip-full")) return;
  ScratchDir dir("archive-truncated");
  std::map<std::string, std::string> files;
  for (int i = 0; i < 6; ++i) {
    std::string name = "part" + std::to_string(i) + ".txt";
    files[name] = Content(static_cast<char>('a' + i), 30000 + static_cast<size_t>(i) * 777);
    WriteFile(dir / "src" / name, files[name]);
  }
  ASSERT_TRUE(
      RunIn(dir / "src", "zip -q ../whole.zip *.txt && 7z a -bd ../whole.7z *.txt >/dev/null"));
  for (const std::string& kind : {std::string("zip"), std::string("7z")}) {
    std::string whole = ReadFile(dir / ("whole." + kind));
    int round = 0;
    for (size_t cut : {whole.size() * 3 / 5, whole.size() - 30, size_t{40}, size_t{4}}) {
      fs::path archive = dir / ("cut" + std::to_string(round) + "." + kind);
      WriteFile(archive, whole.substr(0, cut));
      fs::path target = dir / ("out-" + kind + std::to_string(round++));
      int result = ExtractArchive(archive.string(), target.string(), "");
      EXPECT_LE(result, 6) << kind << " cut at " << cut;
      if (!fs::exists(target)) continue;
      for (auto& entry : fs::recursive_directory_iterator(target)) {
        std::string name = entry.path().filename().string();
        ASSERT_TRUE(files.count(name)) << name;
        EXPECT_EQ(ReadFile(entry.path()), files[name]) << kind << " " << name;
      }
    }
    // Garbage after a valid signature.
    std::string garbage = whole.substr(0, 6) + Content('#', 5000);
    WriteFile(dir / ("garbage." + kind), garbage);
    EXPECT_LE(
        ExtractArchive((dir / ("garbage." + kind)).string(), (dir / "garbage-out").string(), ""),
        0);
  }
  for (auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "src" || name.starts_with("out-") || name.starts_with("cut") ||
                name.starts_with("whole") || name.starts_with("garbage"))
        << name;
  }
}

// While one UnzipFiles runs, another in the same process is refused with the busy code; once
// the first ends the mark is gone.
TEST(ArchiveTest, OneUnzipAtATime) {
  if (!test::RequireProgram("zip", "zip")) return;
  ScratchDir dir("archive-busy");
  fs::path src = dir / "src";
  fs::create_directories(src);
  WriteFile(src / "zeros.bin", "");
  fs::resize_file(src / "zeros.bin", 96 * 1024 * 1024);
  WriteFile(src / "small.txt", "small");
  ASSERT_TRUE(RunIn(src, "zip -q ../big.zip zeros.bin && zip -q ../small.zip small.txt"));
  fs::remove(src / "zeros.bin");
  fs::path bigOut = dir / "big";
  std::atomic<int> bigResult{0};
  std::thread big([&] { bigResult = UnzipFiles((dir / "big.zip").string(), bigOut.string(), ""); });
  // An entry is written to a temporary file in the target folder and renamed when complete:
  // the extraction is under way once the folder holds anything.
  auto underWay = [&] {
    std::error_code error;
    return fs::exists(bigOut, error) && !fs::is_empty(bigOut, error);
  };
  while (!underWay() && bigResult == 0) std::this_thread::yield();
  int during = UnzipFiles((dir / "small.zip").string(), (dir / "small").string(), "");
  big.join();
  EXPECT_EQ(bigResult.load(), 1);
  EXPECT_EQ(during, kUnzipBusy);
  EXPECT_EQ(UnzipFiles((dir / "small.zip").string(), (dir / "small").string(), ""), 1);
}

// Missing arguments and unreadable archives give their result codes.
TEST(ArchiveTest, ResultCodes) {
  ScratchDir dir("archive-codes");
  EXPECT_EQ(UnzipFiles("", dir.path().string(), ""), kUnzipMissingArgument);
  EXPECT_EQ(UnzipFiles((dir / "a.zip").string(), "", ""), kUnzipMissingArgument);
  EXPECT_EQ(UnzipFiles((dir / "missing.zip").string(), (dir / "out").string(), ""),
            kUnzipCannotOpen);
  WriteFile(dir / "text.txt", "not an archive");
  EXPECT_EQ(ExtractArchive((dir / "text.txt").string(), (dir / "out").string(), ""), 0);
}

// Entry names are reduced to safe relative paths or refused.
TEST(ArchiveTest, SafeEntryPaths) {
  struct Case {
    const char* name;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"a.txt", "a.txt"},
      {"dir/sub/a.txt", "dir/sub/a.txt"},
      {"dir\\sub\\a.txt", "dir/sub/a.txt"},
      {"./a//b/./c", "a/b/c"},
      {"folder/", "folder/"},
      {"a..b/c...txt", "a..b/c...txt"},
      {"../a", std::nullopt},
      {"a/../../b", std::nullopt},
      {"a/..", std::nullopt},
      {"..\\a", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\server\\share", std::nullopt},
      {"C:\\x", std::nullopt},
      {"c:x", std::nullopt},
      {"", std::nullopt},
      {"./", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeArchiveEntryPath(c.name), c.path) << c.name;
  EXPECT_EQ(SafeArchiveEntryPath(std::string("a\0b", 3)), std::nullopt);
}

// ZIP and 7-Zip bombs (entries of zeros that pack to almost nothing) stop at the byte limit
// of the whole extraction: the entries within it are complete, the one that passes it is not
// there at all, no temporary file is left, and the result says why.
TEST(ArchiveTest, ByteLimitStopsBombs) {
  if (!test::RequireProgram("zip", "zip") || !test::RequireProgram("7z", "p7zip-full")) return;
  ScratchDir dir("archive-limit");
  const std::string zeros(2 << 20, '\0');
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) WriteFile(dir / "src" / name, zeros);
  ASSERT_TRUE(RunIn(dir / "src",
                    "zip -q9 ../bomb.zip a.bin b.bin c.bin && "
                    "7z a -bd ../bomb.7z a.bin b.bin c.bin >/dev/null"));
  ASSERT_LT(fs::file_size(dir / "bomb.zip"), 64u * 1024);
  constexpr std::int64_t kLimit = 5 << 20;  // two entries fit, the third does not
  for (const char* archive : {"bomb.zip", "bomb.7z"}) {
    const fs::path out = dir / (std::string(archive) + "-out");
    WriteFile(out / "c.bin", "earlier");
    EXPECT_EQ(ExtractArchive((dir / archive).string(), out.string(), "*.*", kLimit),
              kUnzipSizeLimit)
        << archive;
    EXPECT_EQ(Tree(out), (std::set<std::string>{"a.bin", "b.bin", "c.bin"})) << archive;
    EXPECT_TRUE(ReadFile(out / "a.bin") == zeros);
    EXPECT_TRUE(ReadFile(out / "b.bin") == zeros);
    EXPECT_EQ(ReadFile(out / "c.bin"), "earlier") << archive;
    // Without the limit (or with the default one) the same archive extracts whole.
    EXPECT_EQ(ExtractArchive((dir / archive).string(), out.string(), "*.*"), 3) << archive;
    EXPECT_TRUE(ReadFile(out / "c.bin") == zeros);
  }
  EXPECT_EQ(UnzipFiles((dir / "bomb.zip").string(), (dir / "unzip").string(), "", 1),
            kUnzipSizeLimit);
  EXPECT_TRUE(Tree(dir / "unzip").empty());
  EXPECT_FALSE(ExtractResultText(kUnzipSizeLimit).empty());
}

// An entry that turns out damaged (CRC) while it is written does not destroy the file of
// that name from an earlier extraction: the new data goes to a temporary file first.
TEST(ArchiveTest, DamagedEntryKeepsTheEarlierFile) {
  if (!test::RequireProgram("zip", "zip")) return;
  ScratchDir dir("archive-keep");
  WriteFile(dir / "guide.txt", std::string(5000, 'G'));
  ASSERT_TRUE(RunIn(dir.path(), "zip -q0 damaged.zip guide.txt"));
  std::string bytes = ReadFile(dir / "damaged.zip");
  const size_t data = bytes.find(std::string(5000, 'G'));
  ASSERT_NE(data, std::string::npos);
  bytes[data + 4000] = 'X';
  WriteFile(dir / "damaged.zip", bytes);
  const fs::path out = dir / "out";
  WriteFile(out / "guide.txt", "yesterday's guide");
  EXPECT_EQ(UnzipFiles((dir / "damaged.zip").string(), out.string(), ""), 0);
  EXPECT_EQ(ReadFile(out / "guide.txt"), "yesterday's guide");
  EXPECT_EQ(Tree(out), (std::set<std::string>{"guide.txt"}));
}

}  // namespace
}  // namespace kvelo
