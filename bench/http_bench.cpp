// HTTP client benchmarks against a local nginx: peak resident memory of a 200 MiB download to
// a file (the body spills to the file above 32 MiB; target: under 64 MiB resident), and the
// rate of small requests on kept-alive connections.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/nginx_server.h"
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
  for (auto _ : state) {
    kvelo::HttpDownload(server.nginx->Url("/large.bin"), target, nullptr, nullptr,
                        "Accept-Encoding: identity", 60);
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

// The same download by "kvelo-tool fetch URL -o FILE": the peak resident set of the whole
// tool process, as /usr/bin/time -v would report it.
void BM_ToolFetchToFile200MiB(benchmark::State& state) {
  Server& server = TheServer();
  if (!server.nginx) {
    state.SkipWithError(server.error.c_str());
    return;
  }
  std::string target = (server.folder / "tool-download.bin").string();
  long peakKiB = 0;
  for (auto _ : state) {
    std::vector<std::string> argv = {
        KVELO_TOOL_PATH, "fetch", server.nginx->Url("/large.bin"), "-o",
        target,          "-H",    "Accept-Encoding: identity"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
      state.SkipWithError("cannot start kvelo-tool");
      return;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
    std::error_code error;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        fs::file_size(target, error) != kLargeBytes) {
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
  std::string url = server.nginx->Url("/small.txt");
  for (auto _ : state) {
    std::string body = kvelo::HttpRequest(url);
    if (body.size() != 4000) {
      state.SkipWithError("short body");
      return;
    }
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallRequests)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
