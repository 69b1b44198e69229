// Guide benchmarks on generated guides of realistic shape: XMLTV conversion of a 400-channel,
// 14-day guide (about 73 MB) against a plain streaming parse of the same file by xmllint, the
// peak memory of that conversion and of a 1 GB guide (each measured in a child process), and
// the current programme of all 2047 channels of a list with a warm cache.
// The generated files are kept in the build folder (bench-scratch/guide-data/) between runs.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "guide/guide_lookup.h"
#include "guide/guide_store.h"
#include "guide/xmltv_converter.h"
#include "util/date_time.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace kvelo;

fs::path DataDir() {
  const fs::path dir = fs::path(KVELO_BENCH_SCRATCH) / "guide-data";
  fs::create_directories(dir);
  return dir;
}

// Writes an XMLTV guide: `channels` channels with two display names each, `days` days of
// programmes (26 a day), each with a title, a description of about descBytes and a category.
fs::path Generate(const std::string& name, int channels, int days, std::size_t descBytes) {
  const fs::path path = DataDir() / name;
  if (fs::exists(path)) return path;
  const fs::path partial = path.string() + ".part";
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
      "<tv generator-info-name=\"bench\">\n";
  for (int c = 0; c < channels; ++c) {
    out += "  <channel id=\"ch" + std::to_string(c) + "\">\n    <display-name lang=\"ru\">Канал " +
           std::to_string(c) + "</display-name>\n    <display-name lang=\"en\">Channel " +
           std::to_string(c) + "</display-name>\n    <icon src=\"http://logo.example/" +
           std::to_string(c) + ".png\"/>\n  </channel>\n";
  }
  std::string desc;
  const std::string words[] = {"Новости ", "дня ",   "и ",     "события ",
                               "в ",       "мире, ", "sport ", "weather "};
  for (std::size_t i = 0; desc.size() < descBytes; ++i) desc += words[i % 8];
  const DateTime first = EncodeDate(2025, 12, 18);
  for (int c = 0; c < channels; ++c) {
    for (int d = 0; d < days; ++d) {
      const std::string day = FormatDate("yyyyMMdd", first + d);
      for (int p = 0; p < 26; ++p) {
        const int minutes = 300 + p * 55;  // from 05:00, every 55 minutes
        char start[32], stop[32];
        std::snprintf(start, sizeof start, "%s%02d%02d00 +0300", day.c_str(), (minutes / 60) % 24,
                      minutes % 60);
        std::snprintf(stop, sizeof stop, "%s%02d%02d00 +0300", day.c_str(),
                      ((minutes + 55) / 60) % 24, (minutes + 55) % 60);
        out += "  <programme start=\"";
        out += start;
        out += "\" stop=\"";
        out += stop;
        out += "\" channel=\"ch" + std::to_string(c) + "\">\n    <title lang=\"ru\">Программа " +
               std::to_string(p) + " &amp; гости</title>\n    <desc lang=\"ru\">" + desc +
               std::to_string(d) +
               "</desc>\n    <category lang=\"ru\">Развлечения</category>\n"
               "  </programme>\n";
        if (out.size() > (1u << 20)) {
          std::fwrite(out.data(), 1, out.size(), f);
          out.clear();
        }
      }
    }
  }
  out += "</tv>\n";
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  fs::rename(partial, path);
  return path;
}

fs::path Guide73() { return Generate("guide-400x14.xml", 400, 14, 235); }
fs::path Guide1G() { return Generate("guide-1g.xml", 5600, 14, 235); }

XmltvConvertResult ConvertInto(const fs::path& xml, const fs::path& folder) {
  fs::remove_all(folder);
  XmltvConvertOptions options;
  options.writeLog = false;
  return ConvertXmltv(xml.string(), folder.string(), (folder / ".index").string(), options);
}

// Runs the conversion in a child process and gives its peak resident size in MiB.
double ChildPeakMiB(const fs::path& xml, const fs::path& folder) {
  const pid_t pid = fork();
  if (pid == 0) {
    const auto r = ConvertInto(xml, folder);
    _exit(r.ok ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss / 1024.0;
}

void BM_ConvertXmltv73MB(benchmark::State& state) {
  const fs::path xml = Guide73();
  const fs::path out = DataDir() / "out-73";
  std::int64_t programmes = 0;
  for (auto _ : state) {
    state.PauseTiming();  // removing the previous output is not part of the conversion
    fs::remove_all(out);
    state.ResumeTiming();
    const auto r = ConvertInto(xml, out);
    if (!r.ok) state.SkipWithError(r.error.c_str());
    programmes = r.programmes;
  }
  state.counters["programmes"] = static_cast<double>(programmes);
  state.counters["MB"] = fs::file_size(xml) / 1e6;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(xml)));
  state.counters["peak_MiB"] = ChildPeakMiB(xml, out);
}
BENCHMARK(BM_ConvertXmltv73MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The reference point: xmllint --stream (libxml2's streaming reader) over the same file.
void BM_XmllintStream73MB(benchmark::State& state) {
  const fs::path xml = Guide73();
  for (auto _ : state) {
    pid_t pid = 0;
    std::string file = xml.string();
    const char* argv[] = {"xmllint", "--stream", "--noout", file.c_str(), nullptr};
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("xmllint is missing: install the Debian package libxml2-utils");
      return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("xmllint failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(xml)));
}
BENCHMARK(BM_XmllintStream73MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_ConvertXmltv1GB(benchmark::State& state) {
  const fs::path xml = Guide1G();
  const fs::path out = DataDir() / "out-1g";
  double peak = 0;
  for (auto _ : state) peak = ChildPeakMiB(xml, out);
  state.counters["peak_MiB"] = peak;
  state.counters["MB"] = fs::file_size(xml) / 1e6;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(xml)));
  fs::remove_all(out);
}
BENCHMARK(BM_ConvertXmltv1GB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Hostile shapes: each about 200 MB. Peak memory of the conversion in a child process.
//  0: opening programme tags that never close (the queue of unmatched tags spills to disk)
//  1: a "<" storm (no tag at all)
//  2: 10 MB titles
//  3: closing tags before their opening tags, then programmes nested in each other
void BM_HostileGuidePeakMemory(benchmark::State& state) {
  static const char* const kNames[] = {"hostile-open.xml", "hostile-storm.xml",
                                       "hostile-titles.xml", "hostile-inverted.xml"};
  const int shape = static_cast<int>(state.range(0));
  const fs::path path = DataDir() / kNames[shape];
  if (!fs::exists(path)) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const std::size_t target = std::size_t{200} << 20;
    std::string chunk;
    switch (shape) {
      case 0:
        for (int i = 0; i < 4000; ++i)
          chunk += "<programme start=\"20251218060000 +0300\" channel=\"c\">";
        break;
      case 1:
        chunk.assign(std::size_t{1} << 20, '<');
        break;
      case 2:
        chunk = "<programme start=\"20251218060000 +0300\" channel=\"c\"><title>" +
                std::string(std::size_t{10} << 20, 'x') + "</title></programme>\n";
        break;
      default:
        for (int i = 0; i < 2000; ++i) chunk += "</programme></title>";
        for (int i = 0; i < 2000; ++i)
          chunk += "<programme start=\"1\" channel=\"c\"><title>t</title>";
        break;
    }
    for (std::size_t written = 0; written < target; written += chunk.size()) {
      std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    std::fclose(f);
  }
  const fs::path out = DataDir() / "out-hostile";
  double peak = 0;
  for (auto _ : state) peak = ChildPeakMiB(path, out);
  fs::remove_all(out);
  state.counters["peak_MiB"] = peak;
  state.counters["MB"] = fs::file_size(path) / 1e6;
}
BENCHMARK(BM_HostileGuidePeakMemory)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// A full list (2047 channels, each with its own 14-day guide) and its converted guide store
// (converted once and kept between runs), at noon of a day the guide covers.
struct FullListGuide {
  static fs::path StoreFolder() {
    const fs::path xml = Generate("guide-2047x14.xml", 2047, 14, 0);
    const fs::path folder = DataDir() / "store-2047";
    if (!fs::exists(folder / ".index")) ConvertInto(xml, folder);
    return folder;
  }

  GuideStore store{StoreFolder().string()};
  std::vector<GuideChannel> channels = std::vector<GuideChannel>(2047);
  DateTime now = EncodeDate(2025, 12, 25) + 0.5;

  FullListGuide() {
    store.RebuildGuideNames(false);
    for (int i = 0; i < 2047; ++i) {
      channels[i].index = i + 1;
      channels[i].name = "Канал " + std::to_string(i);
    }
  }
};

// CurrentProgramme for every channel of a full list (2047 channels, each with its own
// 14-day guide), the lists already in the cache.
void BM_CurrentProgramme2047Warm(benchmark::State& state) {
  FullListGuide guide;
  int running = 0;
  for (const GuideChannel& c : guide.channels)
    running += CurrentProgramme(guide.store, c, 0, guide.now).status == kGuideRunning;
  if (running != 2047) state.SkipWithError("not every channel has a running programme");
  for (auto _ : state) {
    for (const GuideChannel& c : guide.channels)
      benchmark::DoNotOptimize(CurrentProgramme(guide.store, c, 0, guide.now));
  }
  state.counters["channels"] = 2047;
}
BENCHMARK(BM_CurrentProgramme2047Warm)->Unit(benchmark::kMillisecond);

// The same with an empty cache: every channel's guide file is read and parsed first.
void BM_CurrentProgramme2047Cold(benchmark::State& state) {
  FullListGuide guide;
  for (auto _ : state) {
    guide.store.ClearGuideCache();
    for (const GuideChannel& c : guide.channels)
      benchmark::DoNotOptimize(CurrentProgramme(guide.store, c, 0, guide.now));
  }
  state.counters["channels"] = 2047;
}
BENCHMARK(BM_CurrentProgramme2047Cold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
