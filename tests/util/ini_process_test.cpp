// INI writes shared by several real processes: no lost keys, no damage from kills or a full
// disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "util/ini_file.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;

constexpr int kChannels = 2047;

IniValues Generation(int generation) {
  IniValues values;
  values.reserve(kChannels);
  // Per-channel records of realistic length (the size changes with the generation's digits).
  for (int i = 0; i < kChannels; ++i)
    values.emplace_back("c" + std::to_string(i), "|" + std::to_string(generation) +
                                                     "|0|1|None|0|0|||0|" +
                                                     std::string(100 + generation % 7, 'x') + "|");
  return values;
}

// The generation all channels of the file hold, or -1 when the section is not one complete,
// consistent generation.
int ConsistentGeneration(const std::string& file) {
  IniValues values = IniReadSection(file, "Settings_MRLs");
  if (values.size() != size_t(kChannels)) return -1;
  std::set<std::string> generations;
  for (const auto& [key, value] : values) {
    size_t end = value.find('|', 1);
    if (value.size() < 3 || value.front() != '|' || end == std::string::npos) return -1;
    generations.insert(value.substr(1, end - 1));
  }
  if (generations.size() != 1) return -1;
  return std::stoi(*generations.begin());
}

pid_t ForkOrDie() {
  pid_t child = fork();
  if (child < 0) ADD_FAILURE() << "fork failed";
  return child;
}

int WaitExit(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two processes that write settings at the same time, one key per write, lose no key.
TEST(IniProcessTest, TwoWritingProcessesLoseNoKey) {
  ScratchDir dir("ini-two-writers");
  const std::string file = (dir / "kvelo-player.User.ini").string();
  constexpr int kKeys = 250;
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    pid_t child = ForkOrDie();
    if (child == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k)
        ok = IniWriteText(file, "Settings", "w" + std::to_string(writer) + "-" + std::to_string(k),
                          std::to_string(k)) &&
             ok;
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) EXPECT_EQ(WaitExit(child), 0);
  IniValues values = IniReadSection(file, "Settings");
  EXPECT_EQ(values.size(), size_t(2 * kKeys));
  for (int writer = 0; writer < 2; ++writer)
    for (int k = 0; k < kKeys; ++k)
      ASSERT_EQ(
          IniReadInt(file, "Settings", "w" + std::to_string(writer) + "-" + std::to_string(k), -1),
          k);
}

// A writer killed (SIGKILL) at any moment of a large batch write leaves the previous file
// whole and parseable; the kill loop shows that kills did land in the middle of writes.
TEST(IniProcessTest, KilledWriterLeavesPreviousFileIntact) {
  ScratchDir dir("ini-kill");
  const std::string file = (dir / "kvelo-player.User.ini").string();
  ASSERT_TRUE(IniWriteSection(file, "Settings", {{"volume", "10"}, {"zoom", "2"}}));
  ASSERT_TRUE(IniWriteSection(file, "Settings_MRLs", Generation(0)));
  std::mt19937 random(12345);
  int killedMidWrite = 0;
  int lastGeneration = 0;
  // At least kRounds rounds, and more (up to kMaxRounds) until a kill has landed during a
  // rewrite: on a slow build (sanitizers) the rewrite is a smaller part of each loop.
  constexpr int kRounds = 40;
  constexpr int kMaxRounds = 400;
  int round = 0;
  for (; round < kRounds || (killedMidWrite == 0 && round < kMaxRounds); ++round) {
    pid_t child = ForkOrDie();
    if (child == 0) {
      // Rewrite the whole section again and again until killed.
      for (int generation = 1;; ++generation)
        IniWriteSection(file, "Settings_MRLs", Generation(1000 * (round + 1) + generation));
    }
    // Let it run 1-15 ms, so the kill falls anywhere in a rewrite.
    struct timespec pause = {0, long(1000000 + random() % 14000000)};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (fs::exists(file + ".new")) ++killedMidWrite;

    int generation = ConsistentGeneration(file);
    ASSERT_GE(generation, 0) << "round " << round << ": the file is not one whole version";
    ASSERT_TRUE(generation == lastGeneration || generation > 1000 * (round + 1))
        << "round " << round << " generation " << generation;
    lastGeneration = generation;
    EXPECT_EQ(IniReadInt(file, "Settings", "volume", -1), 10);
    EXPECT_EQ(IniReadInt(file, "Settings", "zoom", -1), 2);
  }
  // The next writer is not blocked by the dead one's lock and cleans up its temporary file.
  ASSERT_TRUE(IniWriteText(file, "Settings", "after", "1"));
  EXPECT_FALSE(fs::exists(file + ".new"));
  EXPECT_EQ(ConsistentGeneration(file), lastGeneration);
  EXPECT_GT(killedMidWrite, 0) << "no kill landed during a rewrite; the test proved nothing";
  RecordProperty("killed_mid_write", killedMidWrite);
  std::printf("%d of %d kills landed during a rewrite\n", killedMidWrite, round);
}

// A write that runs out of space (a file size limit stands in for a full disk) fails and
// leaves the previous file as it was.
TEST(IniProcessTest, FullDiskLeavesPreviousFile) {
  ScratchDir dir("ini-full");
  const std::string file = (dir / "kvelo-player.User.ini").string();
  ASSERT_TRUE(IniWriteSection(file, "Settings_MRLs", Generation(7)));
  const std::string before = ReadFile(file);
  pid_t child = ForkOrDie();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool written = IniWriteSection(file, "Settings_MRLs", Generation(8));
    _exit(written ? 1 : 0);
  }
  EXPECT_EQ(WaitExit(child), 0) << "the write should have reported its failure";
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_EQ(ConsistentGeneration(file), 7);
  EXPECT_FALSE(fs::exists(file + ".new"));
}

}  // namespace
}  // namespace kvelo
