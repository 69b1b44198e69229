#include "util/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace kvelo
