// Channel list panel benchmarks on a full list (2047 channels in 103 groups, every row rich
// with a logo and a running programme, an archive mark on every third): painting every row
// with the logos resolved (the steady case), painting every row right after a rebuild (each
// row resolves its logo again), and rebuilding the rows after a group toggle in a shown
// panel, layout and repaint of the visible rows included.
// Half of the logos are downloaded pictures: they are put in the loader's disk cache first,
// so the loader takes them from the disk without network, as after a restart; the other half
// are found by name among 737 external logo files. Runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/user_interface.h"
#include "channels/channel.h"
#include "channels/channel_view.h"
#include "guide/guide_lookup.h"
#include "ui/channel_list_model.h"
#include "ui/channel_list_view.h"
#include "ui/channel_row_painter.h"
#include "ui/logo_disk_cache.h"
#include "ui/logo_library.h"
#include "ui/logo_loader.h"
#include "util/date_time.h"

namespace {

namespace fs = std::filesystem;
using namespace kvelo;

constexpr int kChannels = ChannelList::kMaxPlaylistChannels;
constexpr int kGroupSize = 20;
constexpr int kExternalLogos = 737;
constexpr int kWidth = 260;

// Hands the core's notifications to the model, as the player's user interface does.
class BenchUi : public UserInterface {
 public:
  ChannelListModel* model = nullptr;
  MessageAnswer ShowMessage(std::string_view, MessageIcon, MessageButtons) override {
    return MessageAnswer::kOk;
  }
  void ShowOsd(int, std::string_view, int) override {}
  void ChannelListChanged(const ChannelList&) override { model->ListChanged(); }
  void ChannelRowsChanged(const ChannelList&, int first, int last) override {
    model->RowsChanged(first, last);
  }
  void SetReloadCommandEnabled(bool) override {}
  void SwitchToChannel(int, bool) override {}
  void Post(std::function<void()> work) override { work(); }
  void PostAndWait(std::function<void()> work) override { work(); }
};

std::string Png(int side, int seed) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(seed * 37 % 360, 160, 200));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string SettingsWithLogo(const std::string& logo) {
  std::string text = "|";
  for (int field = 1; field <= 19; ++field) text += (field == 19 ? logo : "0") + "|";
  return text;
}

struct Fixture {
  Fixture() {
    const fs::path scratch = fs::path(KVELO_BENCH_SCRATCH) / "channel-list";
    fs::remove_all(scratch);
    fs::create_directories(scratch / "Logos");
    for (int i = 0; i < kExternalLogos; ++i) {
      const std::string png = Png(48, i);
      std::FILE* file =
          std::fopen((scratch / "Logos" / ("Logo " + std::to_string(i) + ".png")).c_str(), "wb");
      std::fwrite(png.data(), 1, png.size(), file);
      std::fclose(file);
    }
    library.AddFolder((scratch / "Logos").string());

    const DateTime now = LocalNow();
    auto programmes = std::make_shared<std::vector<TProg>>();
    programmes->push_back({0, "key"});
    programmes->push_back({now - 0.5 / 24, "Вечерние новости с подробным обзором событий дня"});
    programmes->push_back({now + 0.5 / 24, "Художественный фильм"});
    programmes->push_back({now + 8.5 / 24, "-"});
    const TProgNow running = CurrentProgrammeOf(programmes, 0, now);

    LogoDiskCache disk((scratch / "Logos cache").string());
    std::vector<std::string> addresses;
    list[0].Title = list[0].Name = "Файл или поток";
    for (int i = 1; i <= kChannels; ++i) {
      Channel& channel = list[i];
      channel.Mrl = "http://stream.example/" + std::to_string(i);
      channel.Title = channel.Name = "Logo " + std::to_string(i % kExternalLogos) + " HD";
      if ((i - 1) % kGroupSize == 0) channel.Group = "Группа " + std::to_string(i / kGroupSize);
      channel.ArchiveDepth = i % 3 == 0 ? 72 : 0;
      channel.Favourite = i % 7 == 0;
      channel.NowPlaying = running;
      if (i % 2 == 0) {
        const std::string address = "http://logos.example/" + std::to_string(i) + ".png";
        channel.Settings = SettingsWithLogo(address);
        disk.Write(address, Png(64, i));
        addresses.push_back(address);
      }
    }
    list.HighIndex = kChannels;
    model = std::make_unique<ChannelListModel>(list);
    ui.model = model.get();
    loader = std::make_unique<LogoLoader>((scratch / "Logos cache").string());
    loader->Start(addresses, 24);
    while (loader->Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  ChannelList list;
  BenchUi ui;
  LogoLibrary library;
  std::unique_ptr<ChannelListModel> model;
  std::unique_ptr<LogoLoader> loader;
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture();  // lives to the end of the process
  return *fixture;
}

void PaintAll(const ChannelRowPainter& painter, QImage& canvas) {
  QPainter target(&canvas);
  for (int row = 0; row < painter.RowCount(); ++row) {
    const int height = painter.RowHeight(row);
    painter.PaintRow(&target, row, QRect(0, 0, kWidth, height), row % 50 == 0);
  }
}

// Every row painted into a raster image, the logos already resolved.
void BM_PaintEveryRow(benchmark::State& state) {
  Fixture& f = Shared();
  ChannelRowPainter painter(f.model.get());
  painter.SetOptions({static_cast<int>(state.range(0)), true});
  painter.SetLogoSources(&f.library, f.loader.get());
  painter.RebuildRows();
  QImage canvas(ScaledPixels(kWidth, static_cast<int>(state.range(0))), 255,
                QImage::Format_ARGB32_Premultiplied);
  PaintAll(painter, canvas);  // resolves every logo once
  for (auto _ : state) PaintAll(painter, canvas);
  state.counters["rows"] = painter.RowCount();
  state.counters["per_row"] =
      benchmark::Counter(painter.RowCount(), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintEveryRow)->Arg(100)->Arg(140)->Unit(benchmark::kMillisecond);

// Every row painted right after a rebuild: each resolves its logo by name or address again.
void BM_PaintEveryRowAfterRebuild(benchmark::State& state) {
  Fixture& f = Shared();
  ChannelRowPainter painter(f.model.get());
  painter.SetOptions({100, true});
  painter.SetLogoSources(&f.library, f.loader.get());
  QImage canvas(kWidth, 255, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    painter.RebuildRows();
    PaintAll(painter, canvas);
  }
  state.counters["per_row"] =
      benchmark::Counter(painter.RowCount(), benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintEveryRowAfterRebuild)->Unit(benchmark::kMillisecond);

// A group toggled in a shown panel: the core's operation, the model's notification, the
// rows' rebuild and layout, and the repaint of the visible rows.
void BM_RebuildAfterGroupToggle(benchmark::State& state) {
  Fixture& f = Shared();
  ChannelListView view(f.model.get(), f.list, f.ui);
  view.rowPainter()->SetLogoSources(&f.library, f.loader.get());
  view.SetLayoutOptions({100, true});
  view.resize(kWidth, 800);
  view.show();
  QCoreApplication::processEvents();
  const int group = 1 + kGroupSize * 50;  // a group in the middle of the list
  for (auto _ : state) {
    ToggleGroup(f.list, f.ui, group, GroupToggle::kToggle);
    QCoreApplication::processEvents();
  }
  ToggleGroup(f.list, f.ui, group, GroupToggle::kExpand);
}
BENCHMARK(BM_RebuildAfterGroupToggle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
