// Loading a 2047-channel list with attributes against a 300 KB settings file, with the
// settings merge and the write-back: the whole LoadPlaylist as at a reload (target: < 30 ms).
// Also the line loop alone on the same text, and on a text of 100 million line breaks.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/null_user_interface.h"
#include "channels/channel.h"
#include "channels/m3u_parser.h"
#include "channels/playlist_loader.h"
#include "scripting/module_host.h"
#include "util/files.h"
#include "util/ini_file.h"

namespace {

namespace fs = std::filesystem;

// A provider-style list: header with a guide address, every entry with guide id, logo,
// group, shift and archive depth.
std::string ProviderList() {
  std::string text = "#EXTM3U url-tvg=\"http://epg.example/epg.xml.gz\" tvg-shift=\"+3\"\r\n";
  for (int i = 0; i < kvelo::ChannelList::kMaxPlaylistChannels; ++i) {
    const std::string n = std::to_string(i);
    text += "#EXTINF:-1 tvg-id=\"ch" + n + "\" tvg-name=\"Канал " + n +
            "\" tvg-logo=\"http://logo.example/" + n + ".png\" group-title=\"Группа " +
            std::to_string(i / 50) + "\" tvrec-depth=\"3\" catchup=\"append\",Канал " + n +
            " HD\r\nhttp://stream.example:8080/live/" + n + "/index.m3u8\r\n";
  }
  return text;
}

struct Fixture {
  fs::path folder;
  std::string list, cache, settings;
  Fixture() {
    char pattern[] = "/tmp/kvelo-bench.XXXXXX";
    folder = ::mkdtemp(pattern);
    list = (folder / "list.m3u").string();
    cache = (folder / "cache.m3u").string();
    settings = (folder / "user.ini").string();
    kvelo::WriteFileAtomic(list, ProviderList());
  }
  ~Fixture() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // A settings file of about 300 KB: every channel's settings and hash, user changes on some,
  // and keys of channels that have left the list.
  void FillSettings() {
    kvelo::IniValues values;
    for (int i = 0; i < kvelo::ChannelList::kMaxPlaylistChannels; ++i) {
      const std::string key =
          "http://stream.example:8080/live/" + std::to_string(i) + "/index.m3u8";
      values.emplace_back(key, i % 10 ? "-" : "|1|120|100|0|100|100|1|16:9|0|||||0|ch|0|0|0||");
      values.emplace_back("hash_" + key, std::string(32, 'a' + i % 6));
    }
    for (int i = 0; i < 200; ++i)
      values.emplace_back("http://old.example/" + std::to_string(i), std::string(60, 'x'));
    kvelo::IniReplaceSection(settings, "Settings_MRLs", values);
  }
};

void BM_LoadPlaylistWithSettings(benchmark::State& state) {
  Fixture fixture;
  kvelo::NullUserInterface ui;
  kvelo::NoModules modules;
  kvelo::ChannelList list;
  int64_t settingsBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.FillSettings();  // the write-back erases the section of a large file: refill
    settingsBytes = kvelo::FileSize64(fixture.settings);
    list.PlaylistText.clear();
    kvelo::WriteFileAtomic(fixture.cache, "");
    kvelo::PlaylistLoader loader(list, ui, modules);
    loader.SetCacheFile(fixture.cache);
    loader.SetSettingsFile(fixture.settings);
    loader.Options().playlistAddress = fixture.list;
    loader.started = true;
    state.ResumeTiming();
    loader.LoadPlaylist(true);
    benchmark::DoNotOptimize(list.HighIndex);
  }
  state.counters["channels"] = list.HighIndex;
  state.counters["settings_KB"] = static_cast<double>(settingsBytes) / 1024;
}
BENCHMARK(BM_LoadPlaylistWithSettings)->Unit(benchmark::kMillisecond);

void BM_LineLoopOnly(benchmark::State& state) {
  const std::string text = ProviderList();
  kvelo::ChannelList list;
  for (auto _ : state) {
    list.HighIndex = 0;
    kvelo::ParseM3u(list, text, {});
    benchmark::DoNotOptimize(list.HighIndex);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineLoopOnly)->Unit(benchmark::kMillisecond);

// A list whose 2047 channels all carry the same title: each repeat gets the next free number.
void BM_LineLoopEqualTitles(benchmark::State& state) {
  std::string text = "#EXTM3U\r\n";
  for (int i = 0; i < kvelo::ChannelList::kMaxPlaylistChannels; ++i)
    text += "#EXTINF:-1,News\r\nhttp://stream.example/" + std::to_string(i) + "\r\n";
  kvelo::ChannelList list;
  for (auto _ : state) {
    list.HighIndex = 0;
    kvelo::ParseM3u(list, text, {});
    benchmark::DoNotOptimize(list.HighIndex);
  }
}
BENCHMARK(BM_LineLoopEqualTitles)->Unit(benchmark::kMillisecond);

// 100 MB of bare CRs around one entry: the line loop's memory must follow the entries, not
// the 100 million line breaks (a view per line took 2.7 GB). peak_MB is the process's peak
// resident size after the runs, text included.
void BM_LineLoopManyLineBreaks(benchmark::State& state) {
  std::string text;
  text.reserve(100u * 1000 * 1000 + 64);
  text = "#EXTM3U\r";
  text.append(100u * 1000 * 1000, '\r');
  text += "#EXTINF:-1,A\rhttp://stream.example/1\r";
  kvelo::ChannelList list;
  for (auto _ : state) {
    list.HighIndex = 0;
    kvelo::ParseM3u(list, text, {});
    benchmark::DoNotOptimize(list.HighIndex);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LineLoopManyLineBreaks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
