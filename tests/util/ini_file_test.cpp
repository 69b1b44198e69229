#include "util/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

struct ReadCase {
  const char* name;
  const char* content;
  const char* section;
  const char* key;
  const char* expected;  // with the default "DEF"
};

// Reads follow the private-profile rules: names ignore case (Latin and Cyrillic), values are
// trimmed and unquoted, the first occurrence wins, anything else gives the default.
TEST(IniFileTest, ReadsFollowPrivateProfileRules) {
  const ReadCase cases[] = {
      {"plain", "[Settings]\nvolume=10\n", "Settings", "volume", "10"},
      {"section case", "[Settings]\nvolume=10\n", "SETTINGS", "volume", "10"},
      {"key case", "[Settings]\nVolume=10\n", "Settings", "vOLUME", "10"},
      {"cyrillic names", "[Настройки]\nКлюч=знач\n", "настройки", "КЛЮЧ", "знач"},
      {"missing key", "[Settings]\nvolume=10\n", "Settings", "zoom", "DEF"},
      {"missing section", "[Settings]\nvolume=10\n", "Other", "volume", "DEF"},
      {"key of another section", "[A]\nk=1\n[B]\nx=2\n", "B", "k", "DEF"},
      {"blanks trimmed", "[S]\n  k  =   a b  \t\n", "S", "k", "a b"},
      {"double quotes dropped", "[S]\nk= \"a b\" \n", "S", "k", "a b"},
      {"single quotes dropped", "[S]\nk='x'\n", "S", "k", "x"},
      {"unmatched quote kept", "[S]\nk=\"x\n", "S", "k", "\"x"},
      {"empty value", "[S]\nk=\n", "S", "k", ""},
      {"first key wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
      {"first section wins", "[S]\nk=1\n[s]\nk=2\nj=3\n", "S", "j", "DEF"},
      {"value keeps later equals", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"crlf lines", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "w"},
      {"byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
      {"blank around section name", "[ S ]\nk=v\n", "S", "k", "v"},
      {"comment is no key", "[S]\n;k=v\n", "S", ";k", "DEF"},
      {"key outside sections", "k=v\n[S]\n", "S", "k", "DEF"},
      {"escaped key", "[S]\na%3Db=1\n", "S", "a=b", "1"},
      {"empty key", "[S]\n$empty=5\n", "S", "", "5"},
      {"no final line break", "[S]\nk=v", "S", "k", "v"},
  };
  ScratchDir dir("ini-read");
  for (const ReadCase& c : cases) {
    std::string file = (dir / "f.ini").string();
    WriteFile(file, c.content);
    IniForgetCache();
    EXPECT_EQ(IniReadText(file, c.section, c.key, "DEF"), c.expected) << c.name;
  }
}

// Numbers are the leading optionally signed decimal number; flags are any non-zero number.
TEST(IniFileTest, NumbersAndFlags) {
  ScratchDir dir("ini-numbers");
  std::string file = (dir / "f.ini").string();
  WriteFile(file, "[S]\na=12abc\nb=-5\nc=abc\nd=+7\ne=2\nf=0\ng=\nh= 9\n");
  EXPECT_EQ(IniReadInt(file, "S", "a", 99), 12);
  EXPECT_EQ(IniReadInt(file, "S", "b", 99), -5);
  EXPECT_EQ(IniReadInt(file, "S", "c", 99), 0);
  EXPECT_EQ(IniReadInt(file, "S", "d", 99), 7);
  EXPECT_EQ(IniReadInt(file, "S", "g", 99), 0);
  EXPECT_EQ(IniReadInt(file, "S", "h", 99), 9);  // the value is trimmed before the number
  EXPECT_EQ(IniReadInt(file, "S", "missing", 99), 99);
  EXPECT_TRUE(IniReadBool(file, "S", "e", false));
  EXPECT_FALSE(IniReadBool(file, "S", "f", true));
  EXPECT_TRUE(IniReadBool(file, "S", "missing", true));
  EXPECT_TRUE(IniWriteBool(file, "S", "flag", true));
  EXPECT_TRUE(IniWriteInt(file, "S", "num", -42));
  EXPECT_NE(ReadFile(file).find("flag=1\nnum=-42\n"), std::string::npos);
}

// A file in the legacy code page (Windows-1251) reads as UTF-8 text, and a write keeps its
// other lines readable.
TEST(IniFileTest, LegacyCodePageLinesReadAsUtf8) {
  ScratchDir dir("ini-legacy");
  std::string file = (dir / "Provider.ini").string();
  // "[Настройки]" and "apptitle1=Мой ТВ" in Windows-1251.
  WriteFile(file,
            "[\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8]\n"
            "apptitle1=\xCC\xEE\xE9 \xD2\xC2\n");
  EXPECT_EQ(IniReadText(file, "настройки", "apptitle1", ""), "Мой ТВ");
  ASSERT_TRUE(IniWriteText(file, "Настройки", "apptitle2", "плюс"));
  EXPECT_EQ(ReadFile(file), "[Настройки]\napptitle1=Мой ТВ\napptitle2=плюс\n");
}

// A read returns at most 4095 characters and never cuts a character in two.
TEST(IniFileTest, ReadsAreCutAt4095Characters) {
  ScratchDir dir("ini-long");
  std::string file = (dir / "f.ini").string();
  std::string cyrillic;
  for (int i = 0; i < 5000; ++i) cyrillic += "я";
  ASSERT_TRUE(IniWriteText(file, "S", "long", cyrillic));
  ASSERT_TRUE(IniWriteText(file, "S", "latin", std::string(5000, 'x')));
  std::string value = IniReadText(file, "S", "long", "");
  EXPECT_EQ(value.size(), 4095u * 2);
  EXPECT_EQ(value, cyrillic.substr(0, 4095 * 2));
  EXPECT_EQ(IniReadText(file, "S", "latin", ""), std::string(4095, 'x'));
  // The file itself keeps the whole value.
  EXPECT_NE(ReadFile(file).find(cyrillic), std::string::npos);
}

// A missing file reads as defaults and is not created by reading; the first write creates it.
TEST(IniFileTest, MissingFileReadsDefaultsAndWriteCreatesIt) {
  ScratchDir dir("ini-missing");
  std::string file = (dir / "new.ini").string();
  EXPECT_EQ(IniReadText(file, "S", "k", "d"), "d");
  EXPECT_EQ(IniReadInt(file, "S", "k", 3), 3);
  EXPECT_TRUE(IniReadSection(file, "S").empty());
  EXPECT_TRUE(IniEraseSection(file, "S"));
  EXPECT_TRUE(IniEraseKey(file, "S", "k"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".lock"));
  ASSERT_TRUE(IniWriteText(file, "Settings", "k", "v"));
  EXPECT_EQ(ReadFile(file), "[Settings]\nk=v\n");
  EXPECT_EQ(IniReadText(file, "settings", "K", "d"), "v");
}

// Writes change a key in place, add new keys at the end of their section and new sections at
// the end of the file, and keep comments, unknown lines, order, CR LF breaks and the BOM.
TEST(IniFileTest, WritesKeepEverythingElse) {
  ScratchDir dir("ini-write");
  std::string file = (dir / "f.ini").string();
  WriteFile(file,
            "\xEF\xBB\xBF; head comment\r\n"
            "[Settings]\r\n"
            "Volume = 5\r\n"
            "garbage line\r\n"
            "zoom=1\r\n"
            "\r\n"
            "[Keys]\r\n"
            "k1=a\r\n");
  ASSERT_TRUE(IniWriteText(file, "SETTINGS", "volume", "7"));
  ASSERT_TRUE(IniWriteText(file, "settings", "new-key", "x"));
  ASSERT_TRUE(IniWriteText(file, "Tasks", "t1", "|a|"));
  EXPECT_EQ(ReadFile(file),
            "\xEF\xBB\xBF; head comment\r\n"
            "[Settings]\r\n"
            "Volume=7\r\n"
            "garbage line\r\n"
            "zoom=1\r\n"
            "new-key=x\r\n"
            "\r\n"
            "[Keys]\r\n"
            "k1=a\r\n"
            "[Tasks]\r\n"
            "t1=|a|\r\n");
}

// Key names are escaped ("=", "|", empty) and values with line breaks stay one line, so a
// value can never add keys or sections.
TEST(IniFileTest, EscapingAndOneLineValues) {
  ScratchDir dir("ini-escape");
  std::string file = (dir / "f.ini").string();
  ASSERT_TRUE(IniWriteText(file, "S", "a=b", "1"));
  ASSERT_TRUE(IniWriteText(file, "S", "c|d", "2"));
  ASSERT_TRUE(IniWriteText(file, "S", "", "3"));
  ASSERT_TRUE(IniWriteText(file, "S", "inject", "x\n[Evil]\nk=v"));
  EXPECT_EQ(ReadFile(file), "[S]\na%3Db=1\nc%7Cd=2\n$empty=3\ninject=x [Evil] k=v\n");
  EXPECT_EQ(IniReadText(file, "S", "a=b", ""), "1");
  EXPECT_EQ(IniReadText(file, "S", "c|d", ""), "2");
  EXPECT_EQ(IniReadText(file, "S", "", ""), "3");
  EXPECT_TRUE(IniSectionNames(file) == std::vector<std::string>{"S"});
}

// A key that starts like a section header or a comment, and a section name holding "]", are
// written so that they read back and leave the other keys where they were; writing them again
// changes the line in place instead of adding one.
TEST(IniFileTest, KeysAndSectionsThatLookLikeOtherLines) {
  ScratchDir dir("ini-odd-names");
  std::string file = (dir / "f.ini").string();
  ASSERT_TRUE(IniWriteText(file, "Settings", "volume", "10"));
  ASSERT_TRUE(IniWriteText(file, "Settings", "[x]_url-m3u", "http://list/"));
  ASSERT_TRUE(IniWriteText(file, "Settings", "zoom", "3"));
  ASSERT_TRUE(IniWriteText(file, "Settings", ";a", "1"));
  ASSERT_TRUE(IniWriteText(file, "Settings", ";a", "2"));
  ASSERT_TRUE(IniWriteText(file, "Settings", "#b", "3"));
  ASSERT_TRUE(IniWriteText(file, "Settings_MRLs_a]b", "k", "1"));
  ASSERT_TRUE(IniWriteText(file, "Settings_MRLs_a]b", "k", "2"));
  EXPECT_EQ(ReadFile(file),
            "[Settings]\nvolume=10\n%5Bx]_url-m3u=http://list/\nzoom=3\n%3Ba=2\n%23b=3\n"
            "[Settings_MRLs_a]b]\nk=2\n");
  EXPECT_EQ(IniReadText(file, "Settings", "[x]_url-m3u", ""), "http://list/");
  EXPECT_EQ(IniReadText(file, "Settings", "zoom", ""), "3");
  EXPECT_EQ(IniReadText(file, "Settings", ";a", ""), "2");
  EXPECT_EQ(IniReadText(file, "Settings", "#b", ""), "3");
  EXPECT_EQ(IniReadText(file, "Settings_MRLs_a]b", "k", ""), "2");
  EXPECT_EQ(IniReadText(file, "Settings_MRLs_a", "k", "none"), "none");
  EXPECT_TRUE(IniSectionNames(file) == (std::vector<std::string>{"Settings", "Settings_MRLs_a]b"}));
}

// Batch writes, section reads, section replacement and erasure.
TEST(IniFileTest, SectionOperations) {
  ScratchDir dir("ini-section");
  std::string file = (dir / "f.ini").string();
  WriteFile(file, "[A]\nx=1\n[MRL]\nk1=old\n[B]\ny=2\n[mrl]\nk9=dup\n");
  ASSERT_TRUE(IniWriteSection(file, "mrl", {{"k1", "new"}, {"k2", "two"}, {"K2", "last wins"}}));
  EXPECT_EQ(ReadFile(file), "[A]\nx=1\n[MRL]\nk1=new\nk2=last wins\n[B]\ny=2\n[mrl]\nk9=dup\n");
  IniValues values = IniReadSection(file, "Mrl");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], (std::pair<std::string, std::string>("k1", "new")));
  EXPECT_EQ(values[1], (std::pair<std::string, std::string>("k2", "last wins")));

  ASSERT_TRUE(IniReplaceSection(file, "A", {{"z", "9"}}));
  EXPECT_EQ(IniReadText(file, "A", "x", "gone"), "gone");
  EXPECT_EQ(IniReadText(file, "A", "z", ""), "9");

  ASSERT_TRUE(IniEraseKey(file, "B", "Y"));
  EXPECT_EQ(IniReadText(file, "B", "y", "gone"), "gone");

  // Erasing removes every occurrence of the section with its lines.
  ASSERT_TRUE(IniEraseSection(file, "MRL"));
  EXPECT_EQ(ReadFile(file), "[A]\nz=9\n[B]\n");
}

// A write returns false and leaves nothing behind when the folder does not exist.
TEST(IniFileTest, WriteIntoMissingFolderFails) {
  ScratchDir dir("ini-nofolder");
  std::string file = (dir / "missing" / "f.ini").string();
  EXPECT_FALSE(IniWriteText(file, "S", "k", "v"));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A settings path that exists but cannot be read as a file (here: a named pipe, which root
// cannot be kept from) is never replaced by a file made from nothing, and reading it never
// blocks.
TEST(IniFileTest, UnreadableFileIsNotReplaced) {
  ScratchDir dir("ini-unreadable");
  std::string file = (dir / "f.ini").string();
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(IniReadText(file, "S", "k", "d"), "d");
  EXPECT_FALSE(IniWriteText(file, "S", "k", "v"));
  EXPECT_TRUE(fs::is_fifo(file));
  EXPECT_FALSE(fs::exists(file + ".new"));
}

// A symbolic link to the settings file stays a link; the file it points at is rewritten.
TEST(IniFileTest, WritesFollowSymbolicLinks) {
  ScratchDir dir("ini-link");
  std::string real = (dir / "real.ini").string();
  std::string link = (dir / "link.ini").string();
  WriteFile(real, "[S]\nk=1\n");
  fs::create_symlink(real, link);
  ASSERT_TRUE(IniWriteText(link, "S", "k", "2"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[S]\nk=2\n");
  EXPECT_EQ(IniReadText(link, "S", "k", ""), "2");
}

// Every read sees the previous write of another process, even when writes follow each other
// within one clock tick and keep the file size (the parse cache must notice each version).
TEST(IniFileTest, ReadsSeeOtherProcessesWritesAtOnce) {
  ScratchDir dir("ini-other");
  std::string file = (dir / "f.ini").string();
  ASSERT_TRUE(IniWriteText(file, "S", "k", "0"));
  for (int round = 1; round <= 200; ++round) {
    EXPECT_EQ(IniReadInt(file, "S", "k", -1), (round - 1) % 10);  // fills the cache
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(IniWriteText(file, "S", "k", std::to_string(round % 10)) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(IniReadInt(file, "S", "k", -1), round % 10) << "round " << round;
  }
}

// Threads of one process writing different keys of one file at the same time lose none.
TEST(IniFileTest, ConcurrentThreadsLoseNoKey) {
  ScratchDir dir("ini-threads");
  std::string file = (dir / "f.ini").string();
  constexpr int kThreads = 6;
  constexpr int kKeys = 60;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "t" + std::to_string(t) + "-" + std::to_string(k);
        if (!IniWriteText(file, "S", key, std::to_string(k))) ++failures;
        // Interleave reads, which go through the shared parse cache.
        if (IniReadInt(file, "S", key, -1) != k) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(IniReadSection(file, "S").size(), size_t(kThreads * kKeys));
}

// Overwrites the file in place (same inode) from a child process, as another program that
// does not take the settings lock would, and sets its modification time back to mtime.
void ChangeBehindTheCache(const std::string& file, const std::string& content,
                          const struct timespec& mtime) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    bool ok = fd >= 0 && ::write(fd, content.data(), content.size()) == ssize_t(content.size());
    struct timespec times[2] = {{0, UTIME_OMIT}, mtime};
    ok = ok && ::futimens(fd, times) == 0 && ::close(fd) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct timespec MtimeOf(const std::string& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0);
  return info.st_mtim;
}

// A write parses the file it reads under the lock: a change made behind a cached parse with
// the same size, inode and modification time (what a file system with whole-second times
// gives two writes in one second) is kept, not overwritten by the cached version.
TEST(IniFileTest, WriteNeverBuildsOnACachedParse) {
  ScratchDir dir("ini-stale-write");
  const std::string file = (dir / "f.ini").string();
  ASSERT_TRUE(IniWriteSection(file, "S", {{"a", "1"}, {"b", "1"}}));
  EXPECT_EQ(IniReadText(file, "S", "b", ""), "1");  // parsed (and cached)
  const struct timespec mtime = MtimeOf(file);
  ChangeBehindTheCache(file, "[S]\na=1\nb=2\n", mtime);
  ASSERT_EQ(ReadFile(file), "[S]\na=1\nb=2\n");
  ASSERT_TRUE(IniWriteText(file, "S", "c", "3"));
  EXPECT_EQ(ReadFile(file), "[S]\na=1\nb=2\nc=3\n");
}

// A read does not trust a parse of a file whose modification time was within one timestamp
// tick of the read: a same-size change in the same whole second (its time set back to the
// cached one) is seen at once.
TEST(IniFileTest, ReadsDistrustParsesOfJustChangedFiles) {
  ScratchDir dir("ini-stale-read");
  const std::string file = (dir / "f.ini").string();
  WriteFile(file, "[S]\nk=1\n");
  // The whole second now, as a file system that keeps whole seconds stamps it.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const struct timespec second = {now.tv_sec, 0};
  ChangeBehindTheCache(file, "[S]\nk=1\n", second);
  IniForgetCache();
  EXPECT_EQ(IniReadText(file, "S", "k", ""), "1");
  ChangeBehindTheCache(file, "[S]\nk=2\n", second);
  EXPECT_EQ(IniReadText(file, "S", "k", ""), "2");
  ChangeBehindTheCache(file, "[S]\nk=3\n", second);
  EXPECT_EQ(IniReadInt(file, "S", "k", 0), 3);
}

}  // namespace
}  // namespace kvelo
