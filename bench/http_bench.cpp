// HTTP client benchmarks against a local nginx: peak resident memory of a 200 MiB download to
// a file (the body spills to the file above 32 MiB; target: under 64 MiB resident), the rate
// of small requests on kept-alive connections, and the peak resident memory of kvelo-tool
// against answers that never end (a capped fetch, and the stream preprocessor on an endless
// playlist; target: under 64 MiB resident, where an uncapped client grows until it aborts).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "util/http_client.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kLargeBytes = 200ull * 1024 * 1024;

// Peak and current resident set of this process, in MiB, from /proc/self/status.
double StatusMiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  return 0;
}

// One nginx for the whole run, started on first use and stopped at exit.
struct Server {
  fs::path folder;
  std::unique_ptr<kvelo::test::NginxServer> nginx;
  std::string error;
  Server() {
    folder = fs::path(KVELO_BENCH_SCRATCH) / ("http-" + std::to_string(getpid()));
    fs::create_directories(folder);
    nginx = std::make_unique<kvelo::test::NginxServer>(folder);
    // A sparse 200 MiB file: nginx reads zeros without touching the disk.
    { std::ofstream(nginx->docroot() / "large.bin"); }
    fs::resize_file(nginx->docroot() / "large.bin", kLargeBytes);
    std::ofstream(nginx->docroot() / "small.txt") << std::string(4000, 's');
    if (!nginx->Start(&error)) nginx.reset();
  }
  ~Server() {
    nginx.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Server& TheServer() {
  static Server server;  // lives for the process; the benchmarks run on one thread
  return server;
}

void BM_DownloadToFile200MiB(benchmark::State& state) {
  Server& server = TheServer();
  if (!server.nginx) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  std::string target = (server.folder / "download.bin").string();
  double before = StatusMiB("VmHWM");
  kvelo::HttpRequestParams request;
  request.url = server.nginx->Url("/large.bin");
  request.sink = kvelo::HttpBodySink::File(target);
  request.headers = "Accept-Encoding: identity";
  request.idleTimeoutSeconds = 60;
  request.maxBytes = kvelo::kNoByteCap;  // the size is known: this measures the spilling
  for (auto _ : state) {
    kvelo::HttpRequest(request);
    std::error_code error;
    if (fs::file_size(target, error) != kLargeBytes) {
      state.SkipWithError("the downloaded file is incomplete");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBytes));
  state.counters["peak_rss_MiB"] = StatusMiB("VmHWM");
  state.counters["rss_before_MiB"] = before;
  std::error_code ignored;
  fs::remove(target, ignored);
}
BENCHMARK(BM_DownloadToFile200MiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peak resident set (VmHWM) of a running process in KiB, 0 once it has ended.
long PeakKiBOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Runs kvelo-tool with the arguments; the exit status (-1 when it did not exit normally) and
// the peak resident set of the process in KiB, as /usr/bin/time -v would report it. The peak
// is read from /proc while the tool runs: the rusage of a child started from this process
// would count this process's own peak (the child shares its memory until it executes).
struct ToolRun {
  int exitStatus = -1;
  long peakKiB = 0;
};
ToolRun RunTool(std::vector<std::string> argv) {
  argv.insert(argv.begin(), KVELO_TOOL_PATH);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  ToolRun run;
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return run;
  int status = 0;
  for (;;) {
    run.peakKiB = std::max(run.peakKiB, PeakKiBOf(pid));
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

// The same download by "kvelo-tool fetch URL -o FILE": the peak resident set of the whole
// tool process.
void BM_ToolFetchToFile200MiB(benchmark::State& state) {
  Server& server = TheServer();
  if (!server.nginx) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  std::string target = (server.folder / "tool-download.bin").string();
  long peakKiB = 0;
  for (auto _ : state) {
    ToolRun run = RunTool({"fetch", server.nginx->Url("/large.bin"), "-o", target, "-H",
                           "Accept-Encoding: identity"});
    peakKiB = std::max(peakKiB, run.peakKiB);
    std::error_code error;
    if (run.exitStatus != 0 || fs::file_size(target, error) != kLargeBytes) {
      state.SkipWithError("kvelo-tool fetch failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeBytes));
  state.counters["tool_peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  std::error_code ignored;
  fs::remove(target, ignored);
}
BENCHMARK(BM_ToolFetchToFile200MiB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SmallRequests(benchmark::State& state) {
  Server& server = TheServer();
  if (!server.nginx) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  kvelo::HttpRequestParams request;
  request.url = server.nginx->Url("/small.txt");
  request.maxBytes = 65536;
  for (auto _ : state) {
    std::string body = kvelo::HttpRequest(request);
    if (body.size() != 4000) {
      state.SkipWithError("short body");
      return;
    }
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallRequests)->Unit(benchmark::kMicrosecond);

// A loopback server whose answers never end: "#EXTM3U" and then playlist lines for as long as
// the client reads.
kvelo::test::ScriptedHttpServer& EndlessServer() {
  static kvelo::test::ScriptedHttpServer server(  // lives for the process
      [](kvelo::test::ScriptedHttpServer& self, int fd, const std::string&) {
        std::string lines;
        for (int i = 0; i < 4096; ++i) lines += "#EXTINF:1,\nseg" + std::to_string(i) + ".ts\n";
        if (!kvelo::test::ScriptedHttpServer::Send(
                fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n#EXTM3U\n"))
          return;
        while (self.Sleep(std::chrono::milliseconds(0)) &&
               kvelo::test::ScriptedHttpServer::Send(fd, lines)) {
        }
      });
  return server;
}

// "kvelo-tool fetch URL --max-bytes 8388608" on an endless answer: ends at the cap (exit 1).
void BM_ToolFetchEndlessCapped(benchmark::State& state) {
  std::string url = EndlessServer().Url("/endless.m3u8");
  long peakKiB = 0;
  for (auto _ : state) {
    ToolRun run = RunTool({"fetch", url, "--max-bytes", "8388608"});
    peakKiB = std::max(peakKiB, run.peakKiB);
    if (run.exitStatus != 1) {
      state.SkipWithError("kvelo-tool fetch did not fail at the cap");
      return;
    }
  }
  state.counters["tool_peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(BM_ToolFetchEndlessCapped)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// "kvelo-tool hls URL -o /dev/null --seconds 10" on an endless playlist: the playlist fetches
// fail at the cap, the fetcher gives up after its quiet cycles, and nothing is received.
void BM_ToolHlsEndlessPlaylist(benchmark::State& state) {
  std::string url = EndlessServer().Url("/endless.m3u8");
  long peakKiB = 0;
  for (auto _ : state) {
    ToolRun run = RunTool({"hls", url, "-o", "/dev/null", "--seconds", "10"});
    peakKiB = std::max(peakKiB, run.peakKiB);
    if (run.exitStatus != 1) {
      state.SkipWithError("kvelo-tool hls did not end with nothing received");
      return;
    }
  }
  state.counters["tool_peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(BM_ToolHlsEndlessPlaylist)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
