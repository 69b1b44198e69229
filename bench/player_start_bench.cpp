// The player on the demo channel list, on a private Xvfb display with the real engine:
// the time from starting the executable to the first picture of the start channel, and the
// player's CPU use while it plays. The figures the player measures itself ("first picture
// after N sec" in its log) are reported beside the wall-clock times.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "util/ini_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t Spawn(std::vector<std::string> args, int stdoutFd = -1) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 3);
  posix_spawn_file_actions_adddup2(&actions, devnull, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(devnull);
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything the runs share: the display, the runtime folder, the demo list and a profile.
struct Setup {
  std::string error;
  pid_t xvfb = -1;
  fs::path profile;
  fs::path log;

  Setup() {
    const fs::path work = fs::path(KVELO_BINARY_DIR) / "bench-player";
    fs::create_directories(work);
    // The demo media (made once).
    const fs::path demo = work / "demo";
    const std::string make = "KVELO_DEMO_SECONDS=60 '" KVELO_SOURCE_DIR "/scripts/demo' --make '" +
                             demo.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      error = "scripts/demo --make failed (ffmpeg is in the Debian package 'ffmpeg')";
      return;
    }
    // A private display.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    xvfb = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                 fds[1]);
    close(fds[1]);
    std::string number;
    pollfd wait = {fds[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (xvfb < 0 || number.empty()) {
      error = "Xvfb did not start (Debian package 'xvfb')";
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    char runtime[] = "/tmp/kvelo-bench-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 1);
    profile = work / "profile";
    fs::remove_all(profile);
    fs::create_directories(profile);
    std::ofstream(profile / "kvelo-player.User.ini")
        << "[Settings]\r\nurl-m3u=" << (demo / "demo.m3u").string()
        << "\r\nm3uautoload=0\r\nsetvlcargv=aout=dummy,quiet,no-disable-screensaver\r\n";
    log = profile / "kvelo-player.log";
    setenv("KveloPlayerProfile", profile.c_str(), 1);
  }
  ~Setup() {
    if (xvfb > 0) {
      kill(xvfb, SIGTERM);
      waitpid(xvfb, nullptr, 0);
    }
  }
};

// The shared set-up, or nullptr when it failed (the benchmark is then skipped with the reason).
Setup* SharedOrSkip(benchmark::State& state) {
  static Setup setup;
  if (setup.error.empty()) return &setup;
  state.SkipWithError(setup.error.c_str());
  return nullptr;
}

// The player's own figure from its log line, or a negative value when it has not appeared.
double FirstPictureSeconds(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  const std::string marker = "first picture after ";
  while (std::getline(in, line)) {
    size_t at = line.find(marker);
    if (at != std::string::npos) return std::atof(line.c_str() + at + marker.size());
  }
  return -1;
}

bool PlayerFailed(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Checks ready() every interval until it is true; false when the player exited first or 30
// seconds have passed since started.
bool WaitForPlayer(pid_t player, Clock::time_point started, const std::function<bool()>& ready,
                   std::chrono::milliseconds interval) {
  while (!ready()) {
    if (PlayerFailed(player) || Clock::now() - started > std::chrono::seconds(30)) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

void ClosePlayer(pid_t pid) {
  WaitExit(Spawn({KVELO_PLAYER_PATH, "/close"}));
  WaitExit(pid);
}

// Start of the executable to the first picture of the start channel (engine plug-in cache
// warm: the first, unmeasured run fills it).
void BM_StartToFirstPicture(benchmark::State& state) {
  Setup* setup = SharedOrSkip(state);
  if (!setup) return;
  double playerSum = 0;
  bool warmed = false;
  for (auto _ : state) {
    for (int run = warmed ? 1 : 0; run < 2; ++run) {
      std::ofstream(setup->log, std::ios::trunc).flush();
      const auto started = Clock::now();
      pid_t player = Spawn({KVELO_PLAYER_PATH, "/ch", "1"});
      double own = -1;
      if (!WaitForPlayer(
              player, started, [&] { return (own = FirstPictureSeconds(setup->log)) >= 0; },
              std::chrono::milliseconds(2))) {
        state.SkipWithError("the player showed no picture (is the player role wired?)");
        return;
      }
      const double wall = std::chrono::duration<double>(Clock::now() - started).count();
      ClosePlayer(player);
      if (run == 1) {
        state.SetIterationTime(wall);
        playerSum += own;
      }
      warmed = true;
    }
  }
  state.counters["player_measured_s"] =
      benchmark::Counter(playerSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartToFirstPicture)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// The player's CPU use in percent of one core over five seconds, after a second to settle.
double SettledCpuPercent(pid_t player) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long before = CpuTicks(player);
  const auto from = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long after = CpuTicks(player);
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  return 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) /
         seconds;
}

// CPU use of the playing player (all its threads: decoding, drawing, timers), in percent of
// one core, over five seconds of the demo channel (640 × 360, 25 frames a second).
void BM_CpuWhilePlaying(benchmark::State& state) {
  Setup* setup = SharedOrSkip(state);
  if (!setup) return;
  double percentSum = 0;
  for (auto _ : state) {
    std::ofstream(setup->log, std::ios::trunc).flush();
    const auto started = Clock::now();
    pid_t player = Spawn({KVELO_PLAYER_PATH, "/ch", "2"});
    if (!WaitForPlayer(
            player, started, [&] { return FirstPictureSeconds(setup->log) >= 0; },
            std::chrono::milliseconds(10))) {
      state.SkipWithError("the player showed no picture (is the player role wired?)");
      return;
    }
    percentSum += SettledCpuPercent(player);
    ClosePlayer(player);
  }
  state.counters["cpu_percent"] =
      benchmark::Counter(percentSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CpuWhilePlaying)->Iterations(2)->Unit(benchmark::kMillisecond);

// CPU use of the player with its windows up and nothing playing (timers, idle view).
void BM_CpuIdle(benchmark::State& state) {
  Setup* setup = SharedOrSkip(state);
  if (!setup) return;
  double percentSum = 0;
  for (auto _ : state) {
    std::ofstream(setup->log, std::ios::trunc).flush();
    // No start channel: the last close wrote one.
    kvelo::IniWriteText((setup->profile / "kvelo-player.User.ini").string(), "Settings", "mrl",
                        "?");
    const auto started = Clock::now();
    pid_t player = Spawn({KVELO_PLAYER_PATH});
    auto formCreated = [&] {
      std::ifstream in(setup->log);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      return text.find("form created in") != std::string::npos;
    };
    if (!WaitForPlayer(player, started, formCreated, std::chrono::milliseconds(10))) {
      state.SkipWithError("the player did not start");
      return;
    }
    percentSum += SettledCpuPercent(player);
    ClosePlayer(player);
  }
  state.counters["cpu_percent"] =
      benchmark::Counter(percentSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CpuIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
