#include "util/files.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

// Reading gives the bytes (or the first maxBytes), and an empty text for a missing file.
TEST(Files, ReadsAndAppends) {
  test::ScratchDir dir("files");
  const std::string path = (dir / "a.txt").string();
  EXPECT_EQ(ReadFileText(path), "");
  EXPECT_EQ(FileSize64(path), 0);
  EXPECT_TRUE(AppendText(path, "one", true));
  EXPECT_TRUE(AppendText(path, "two"));
  EXPECT_EQ(ReadFileText(path), "one\r\ntwo");
  EXPECT_EQ(ReadFileText(path, 4), "one\r");
  EXPECT_EQ(FileSize64(path), 8);
  EXPECT_FALSE(AppendText((dir / "missing/x.txt").string(), "x"));
  EXPECT_EQ(ReadFileText(dir.path().string()), "");  // a folder is not a file
}

// Atomic writes replace the content whole, keep the file's mode, and leave no temporary file.
TEST(Files, WritesAtomically) {
  test::ScratchDir dir("atomic");
  const std::string path = (dir / "settings.ini").string();
  EXPECT_TRUE(WriteFileAtomic(path, "first"));
  EXPECT_EQ(ReadFileText(path), "first");
  ::chmod(path.c_str(), 0600);
  const std::string big(3 * 1024 * 1024, 'x');
  EXPECT_TRUE(WriteFileAtomic(path, big));
  EXPECT_EQ(ReadFileText(path), big);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
  // A folder that does not exist: failure, nothing written.
  EXPECT_FALSE(WriteFileAtomic((dir / "nope/settings.ini").string(), "x"));
  EXPECT_FALSE(WriteFileAtomic("", "x"));
}

// Folder sizes with and without subfolders; removal of a whole tree.
TEST(Files, SizesAndRemovesFolders) {
  test::ScratchDir dir("tree");
  const fs::path root = dir / "root";
  fs::create_directories(root / "sub" / "deeper");
  test::WriteFile(root / "a", std::string(10, 'a'));
  test::WriteFile(root / "sub" / "b", std::string(20, 'b'));
  test::WriteFile(root / "sub" / "deeper" / "c", std::string(30, 'c'));
  fs::create_symlink(root / "sub", root / "link");  // not followed
  EXPECT_EQ(DirectorySize(root.string(), false), 10);
  EXPECT_EQ(DirectorySize(root.string(), true), 60);
  EXPECT_EQ(DirectorySize((dir / "missing").string(), true), 0);
  EXPECT_TRUE(RemoveDirectoryTree(root.string()));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(RemoveDirectoryTree(root.string()));  // already gone
}

// The first folder holding the name wins; none gives an empty text.
TEST(Files, FindsTheFirstExistingFile) {
  test::ScratchDir dir("first");
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  test::WriteFile(dir / "two" / "logo.png", "x");
  const std::string one = (dir / "one").string();
  const std::string two = (dir / "two").string();
  EXPECT_EQ(FirstExistingFile("logo.png", {one, two + "/"}), two + "/logo.png");
  EXPECT_EQ(FirstExistingFile("logo.png", {one, two}), two + "/logo.png");
  EXPECT_EQ(FirstExistingFile("none.png", {one, two}), "");
  EXPECT_EQ(FirstExistingFile("logo.png", {}), "");
}

// Versions: the program's own from the build, none for other files, the kernel's in two parts.
TEST(Files, VersionTexts) {
  EXPECT_EQ(ProgramVersionText(), KVELO_VERSION);
  const std::string four = FileVersionText("", 4);
  EXPECT_EQ(std::count(four.begin(), four.end(), '.'), 3) << four;
  EXPECT_EQ(four.rfind(KVELO_VERSION, 0), 0u) << four;
  const std::string trimmed = FileVersionText("", 4, true);
  EXPECT_TRUE(four.compare(0, trimmed.size(), trimmed) == 0) << trimmed;
  EXPECT_FALSE(trimmed.size() >= 4 && trimmed.compare(trimmed.size() - 2, 2, ".0") == 0 &&
               std::count(trimmed.begin(), trimmed.end(), '.') == 3);
  EXPECT_EQ(FileVersionText("/proc/self/exe", 2), FileVersionText("", 2));
  EXPECT_EQ(FileVersionText("/bin/sh"), "");
  EXPECT_EQ(FileVersionText("/no/such/file"), "");
  const std::string kernel = KernelVersionText();
  ASSERT_FALSE(kernel.empty());
  EXPECT_EQ(std::count(kernel.begin(), kernel.end(), '.'), 1) << kernel;
  EXPECT_EQ(KernelVersionText(), kernel);
}

// Volume identifiers are eight upper-case hex digits; a missing path gives zeros.
TEST(Files, VolumeSerial) {
  const std::string serial = VolumeSerialHex("/");
  ASSERT_EQ(serial.size(), 8u);
  for (char c : serial) EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << serial;
  EXPECT_EQ(VolumeSerialHex("/"), serial);
  EXPECT_EQ(VolumeSerialHex("/no/such/path"), "00000000");
}

// Environment values, and the compatibility-layer check that is always false here.
TEST(Files, EnvironmentAndWine) {
  setenv("KVELO_FILES_TEST_VALUE", "abc", 1);
  EXPECT_EQ(EnvironmentValue("KVELO_FILES_TEST_VALUE"), "abc");
  unsetenv("KVELO_FILES_TEST_VALUE");
  EXPECT_EQ(EnvironmentValue("KVELO_FILES_TEST_VALUE"), "");
  EXPECT_FALSE(IsWine());
}

// Names in the folder other than the given ones (temporary files left behind).
std::vector<std::string> OtherNames(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

// The streaming writer puts its bytes in place only on Commit: until then, and after a
// discard, a destruction or a failure, the target keeps its old content and no temporary
// file stays behind; the replaced file's mode is kept.
TEST(Files, AtomicWriterReplacesOnlyOnCommit) {
  test::ScratchDir dir("writer");
  const std::string target = (dir / "guide.xml").string();
  test::WriteFile(target, "old");
  ::chmod(target.c_str(), 0640);
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    EXPECT_TRUE(writer.Write("new "));
    EXPECT_TRUE(writer.Write("content"));
    EXPECT_EQ(writer.BytesWritten(), 11);
    EXPECT_EQ(test::ReadFile(target), "old");  // not yet
    EXPECT_EQ(OtherNames(dir.path(), {"guide.xml"}).size(), 1u);
    EXPECT_TRUE(writer.Commit());
  }
  EXPECT_EQ(test::ReadFile(target), "new content");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_TRUE(OtherNames(dir.path(), {"guide.xml"}).empty());

  {  // destroyed without Commit
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    EXPECT_TRUE(writer.Write("half"));
  }
  {  // discarded, then moved: the moved-from object owns nothing
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    AtomicFileWriter moved = std::move(writer);
    EXPECT_TRUE(moved.Write("x"));
    EXPECT_FALSE(writer.Commit());
    moved.Discard();
    EXPECT_FALSE(moved.Commit());
  }
  EXPECT_EQ(test::ReadFile(target), "new content");
  EXPECT_TRUE(OtherNames(dir.path(), {"guide.xml"}).empty());

  // A missing folder fails at once with its errno.
  AtomicFileWriter nowhere;
  EXPECT_FALSE(nowhere.Open((dir / "missing/file").string()));
  EXPECT_EQ(nowhere.Error(), ENOENT);
  EXPECT_FALSE(nowhere.Write("x"));
  EXPECT_FALSE(nowhere.Commit());
}

// A byte limit stops the write that would pass it: the target stays as it was, the
// temporary file is gone, and the writer says why.
TEST(Files, AtomicWriterByteLimit) {
  test::ScratchDir dir("writer-limit");
  const std::string target = (dir / "out").string();
  test::WriteFile(target, "previous");
  AtomicFileWriter writer;
  AtomicFileWriter::Options options;
  options.maxBytes = 10;
  ASSERT_TRUE(writer.Open(target, options));
  EXPECT_TRUE(writer.Write("0123456789"));  // exactly the limit
  EXPECT_FALSE(writer.LimitReached());
  EXPECT_FALSE(writer.Write("a"));
  EXPECT_TRUE(writer.LimitReached());
  EXPECT_EQ(writer.Error(), EFBIG);
  EXPECT_FALSE(writer.Commit());
  EXPECT_EQ(test::ReadFile(target), "previous");
  EXPECT_TRUE(OtherNames(dir.path(), {"out"}).empty());

  // A fixed temporary name replaces what a killed writer left there.
  test::WriteFile(dir / "out.new", "stale");
  options = AtomicFileWriter::Options();
  options.tempPath = (dir / "out.new").string();
  options.mode = 0600;
  ASSERT_TRUE(writer.Open(target, options));
  EXPECT_EQ(writer.TempPath(), options.tempPath);
  EXPECT_TRUE(writer.Write("fresh") && writer.Commit());
  EXPECT_EQ(test::ReadFile(target), "fresh");
  EXPECT_FALSE(fs::exists(dir / "out.new"));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

void IgnoreSignal(int) {}

// WriteAll delivers every byte through short writes and interruptions: a large write into a
// pipe that a slow reader drains while signals keep interrupting the writer.
TEST(Files, WriteAllSurvivesShortWritesAndInterruptions) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;  // no SA_RESTART: a blocked write returns early
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
  std::string bytes(8 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  const pthread_t writerThread = ::pthread_self();
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!done.load()) {
      ::pthread_kill(writerThread, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const bool ok = WriteAll(fds[1], bytes);
  done = true;
  interrupter.join();
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size();
  EXPECT_FALSE(WriteAll(-1, "x"));
}

struct LocalPathCase {
  const char* text;
  bool local;
  const char* path;  // LocalFilePath, "~" standing for $HOME
};

// One rule tells files of this computer from addresses, and gives their file-system path.
TEST(Files, LocalPathRule) {
  const LocalPathCase cases[] = {
      {"/home/u/list.m3u", true, "/home/u/list.m3u"},
      {"/", true, "/"},
      {"~/lists/a.m3u", true, "~/lists/a.m3u"},
      {"file:///home/u/a%20b.m3u", true, "/home/u/a b.m3u"},
      {"FILE:///srv/a+b.xml", true, "/srv/a+b.xml"},
      {"file://localhost/srv/x.ts", true, "/srv/x.ts"},
      {"file:///srv/100%", true, "/srv/100%"},
      {"http://host/list.m3u", false, "http://host/list.m3u"},
      {"https://host/a", false, "https://host/a"},
      {"udp://@239.0.0.1:1234", false, "udp://@239.0.0.1:1234"},
      {"rtmp://host/live", false, "rtmp://host/live"},
      {"\\\\server\\share\\guide.zip", false, "\\\\server\\share\\guide.zip"},
      {"list.m3u", false, "list.m3u"},
      {"~user/list.m3u", false, "~user/list.m3u"},
      {"file:/x", false, "file:/x"},
      {"", false, ""},
  };
  const std::string home = EnvironmentValue("HOME");
  for (const LocalPathCase& c : cases) {
    EXPECT_EQ(IsLocalPath(c.text), c.local) << c.text;
    std::string expected = c.path;
    if (expected.starts_with("~/")) expected = home + expected.substr(1);
    EXPECT_EQ(LocalFilePath(c.text), expected) << c.text;
  }
}

// Folder listings never throw: a symbolic-link loop, a missing folder and a file give no
// entries; a real folder gives its entries.
TEST(Files, FolderEntriesWithoutExceptions) {
  test::ScratchDir dir("entries");
  fs::create_symlink(dir / "loop", dir / "loop");
  test::WriteFile(dir / "a", "1");
  EXPECT_TRUE(FolderEntries(dir / "loop").empty());
  EXPECT_TRUE(FolderEntries(dir / "missing").empty());
  EXPECT_TRUE(FolderEntries(dir / "a").empty());
  EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace kvelo
