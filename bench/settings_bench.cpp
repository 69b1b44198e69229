// Settings access on a realistic user settings file of about 300 KB: 8000 reads (table keys
// and per-channel records, as the start-up and the channel list load do) followed by one batch
// write of 2047 per-channel records (as the shutdown does). Target: under 30 ms in all.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "util/ini_file.h"
#include "util/md5.h"

namespace {

constexpr int kChannels = 2047;
constexpr int kReads = 8000;

std::string ChannelKey(int i) { return kvelo::Md5Hex("channel " + std::to_string(i)); }

// Keys of all channels, made once (the benchmark times the store, not MD5).
const std::vector<std::string>& ChannelKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> made;
    for (int i = 0; i < kChannels; ++i) made.push_back(ChannelKey(i));
    return made;
  }();
  return keys;
}

std::string ChannelRecord(int i, int round) {
  // A per-channel record of the usual length (about 110 characters).
  return "|" + std::to_string(round) + "|1|0|16:9|0|0|||" + std::to_string(i % 24) +
         "|0|Auto|http://logos.example.net/channel-logos/large/" + std::to_string(i) +
         ".png|0|0|none|deinterlace=blend|";
}

struct Fixture {
  std::filesystem::path folder;
  std::string userFile;

  Fixture() {
    char pattern[] = "/tmp/kvelo-settings-bench.XXXXXX";
    folder = mkdtemp(pattern);
    userFile = (folder / "kvelo-player.User.ini").string();
    kvelo::IniValues settings;
    for (const kvelo::SettingKey& row : kvelo::SettingsKeys())
      settings.emplace_back(std::string(row.key), std::string(row.defaultValue));
    kvelo::IniWriteSection(userFile, "Settings", settings);
    kvelo::IniValues channels;
    for (int i = 0; i < kChannels; ++i) channels.emplace_back(ChannelKey(i), ChannelRecord(i, 0));
    kvelo::IniWriteSection(userFile, "Settings_MRLs", channels);
    // Other sections the file carries: tasks and hot keys.
    kvelo::IniValues tasks;
    for (int i = 0; i < 200; ++i)
      tasks.emplace_back("task" + std::to_string(i),
                         "|1|2026-12-18 20:00|2026-12-18 21:00|" + ChannelKey(i) + "|rec|");
    kvelo::IniWriteSection(userFile, "Tasks", tasks);
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

void BM_Reads8000AndBatchWrite2047(benchmark::State& state) {
  Fixture fixture;
  state.counters["file_kb"] = double(std::filesystem::file_size(fixture.userFile)) / 1024.0;
  kvelo::SettingsStore store(fixture.userFile, "", "");
  auto keys = kvelo::SettingsKeys();
  int round = 0;
  for (auto _ : state) {
    ++round;
    size_t sum = 0;
    for (int i = 0; i < kReads; ++i) {
      if (i % 2 == 0) {
        sum += store.Read(keys[(i / 2) % keys.size()].key).size();
      } else {
        sum += store.ReadChannelSetting(ChannelKeys()[i / 2 % kChannels], "?").size();
      }
    }
    benchmark::DoNotOptimize(sum);
    kvelo::IniValues channels;
    channels.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i)
      channels.emplace_back(ChannelKeys()[i], ChannelRecord(i, round));
    if (!store.WriteChannelSettings(channels)) state.SkipWithError("batch write failed");
  }
}
BENCHMARK(BM_Reads8000AndBatchWrite2047)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The parts on their own.
void BM_Reads8000(benchmark::State& state) {
  Fixture fixture;
  kvelo::SettingsStore store(fixture.userFile, "", "");
  auto keys = kvelo::SettingsKeys();
  for (auto _ : state) {
    size_t sum = 0;
    for (int i = 0; i < kReads; ++i) sum += store.ReadInt(keys[i % keys.size()].key, 0);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Reads8000)->Unit(benchmark::kMillisecond);

void BM_BatchWrite2047(benchmark::State& state) {
  Fixture fixture;
  kvelo::SettingsStore store(fixture.userFile, "", "");
  int round = 0;
  for (auto _ : state) {
    ++round;
    kvelo::IniValues channels;
    for (int i = 0; i < kChannels; ++i)
      channels.emplace_back(ChannelKeys()[i], ChannelRecord(i, round));
    if (!store.WriteChannelSettings(channels)) state.SkipWithError("batch write failed");
  }
}
BENCHMARK(BM_BatchWrite2047)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
