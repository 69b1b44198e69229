// Channel logos: bounded decoding of pictures from outside, the generic and external logo
// pictures found by name, the bounded disk cache, and the loader thread fetching logos from
// a real local HTTP server, hostile answers included (a truncated PNG, a 20000 x 20000
// picture, an HTML page, an error page, an oversized body, a server that stalls).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <array>
#include <filesystem>
#include <memory>

#include "channel_widgets_support.h"
#include "channels/channel.h"
#include "channels/channel_menu.h"
#include "channels/logo_lookup.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "ui/channel_list_model.h"
#include "ui/channel_list_view.h"
#include "ui/channel_row_painter.h"
#include "ui/logo_disk_cache.h"
#include "ui/logo_library.h"
#include "ui/logo_loader.h"
#include "ui/logo_picture.h"
#include "ui_app.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

std::uint32_t Crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Chunk(const std::string& type, const std::string& data) {
  return BigEndian(static_cast<std::uint32_t>(data.size())) + type + data +
         BigEndian(Crc32(type + data));
}

// A well-formed PNG header stating a width x height RGB picture, with a token of pixel data:
// what a decompression bomb looks like before its pixels are read.
std::string PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  const std::string header =
      BigEndian(width) + BigEndian(height) + std::string("\x08\x02\0\0\0", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) +
         Chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + Chunk("IEND", "");
}

std::string Str(const QByteArray& bytes) { return std::string(bytes.constData(), bytes.size()); }

constexpr char kSvg[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">"
    "<rect width=\"48\" height=\"48\" fill=\"#00ff00\"/></svg>";

// Pictures are fitted into the square with their aspect kept; anything that is not a
// picture, is cut short or states a size beyond the limits gives no image.
TEST(LogoPicture, DecodesPicturesAndRefusesTheRest) {
  ASSERT_NE(test::UiApp(), nullptr);
  const QByteArray wide = test::PngBytes(64, 32, QColor(255, 0, 0));
  const QImage image = DecodeLogo(wide, 24);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(24, 24));
  EXPECT_EQ(image.pixelColor(12, 12), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(12, 1).alpha(), 0) << "the wide picture was stretched";
  EXPECT_FALSE(DecodeLogo(QByteArray(kSvg), 34).isNull());
  EXPECT_EQ(DecodeLogo(QByteArray(kSvg), 34).pixelColor(17, 17), QColor(0, 255, 0));

  const struct {
    const char* what;
    QByteArray bytes;
  } refused[] = {
      {"empty", QByteArray()},
      {"HTML page", QByteArray("<!DOCTYPE html><html><body>Not found</body></html>")},
      {"truncated PNG", wide.left(wide.size() / 2)},
      {"20000 x 20000 PNG", QByteArray::fromStdString(PngHeaderOnly(20000, 20000))},
      {"5000 x 10 PNG", QByteArray::fromStdString(PngHeaderOnly(5000, 10))},
      {"garbage", QByteArray(4096, '\x55')},
  };
  for (const auto& c : refused) EXPECT_TRUE(DecodeLogo(c.bytes, 24).isNull()) << c.what;
}

// The generic entries are pictures 0...3; the files of a logo folder join the names (the
// generic names keep theirs), and a channel title finds them through the suffix rules; a file
// that is not a picture leaves the square empty.
TEST(LogoLibrary, GenericEntriesAndExternalFiles) {
  ASSERT_NE(test::UiApp(), nullptr);
  LogoLibrary library;
  ASSERT_EQ(library.size(), 4);
  for (auto [name, picture] :
       {std::pair{kLogoTv, 0}, {kLogoRadio, 1}, {kLogoMedia, 2}, {kLogoUrl, 3}}) {
    EXPECT_EQ(library.names().Find(name), picture) << name;
    const QImage generic = library.Picture(picture, 34);
    ASSERT_FALSE(generic.isNull()) << name;
    EXPECT_EQ(generic.size(), QSize(34, 34));
    EXPECT_GT(generic.pixelColor(17, 17).alpha(), 200) << name << " is blank";
  }

  test::ScratchDir dir("logo-library");
  fs::create_directories(dir / "Logos");
  test::WriteFile(dir / "Logos" / "Первый канал.png", Str(test::PngBytes(30, 30, Qt::blue)));
  test::WriteFile(dir / "Logos" / "Спорт.SVG", kSvg);
  test::WriteFile(dir / "Logos" / "Broken.png", "<html>not a picture</html>");
  test::WriteFile(dir / "Logos" / "-TV.png", Str(test::PngBytes(30, 30, Qt::yellow)));
  test::WriteFile(dir / "Logos" / "notes.txt", "not a logo");
  EXPECT_EQ(library.AddFolder((dir / "Logos").string()), 3);
  EXPECT_EQ(library.AddFolder((dir / "missing").string()), 0);
  EXPECT_EQ(library.names().Find(kLogoTv), 0) << "a file took the generic entry's name";

  const int first = ResolveLogoPicture(library.names(), "", "Первый канал HD", true);
  ASSERT_GE(first, 4);
  EXPECT_EQ(library.Picture(first, 24).pixelColor(12, 12), QColor(Qt::blue));
  const int sport = ResolveLogoPicture(library.names(), "", "Спорт (резерв)", false);
  ASSERT_GE(sport, 4);
  EXPECT_EQ(library.Picture(sport, 24).pixelColor(12, 12), QColor(0, 255, 0));
  const int broken = library.names().Find("broken");
  ASSERT_GE(broken, 4);
  EXPECT_TRUE(library.Picture(broken, 24).isNull());
  EXPECT_TRUE(library.Picture(99, 24).isNull());
}

// How many files a folder holds.
std::size_t DirectoryEntries(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

// The disk cache keeps at most its count and bytes, removing the oldest files first, and
// says when a file is older than its freshness.
TEST(LogoDiskCache, BoundedByCountAndBytesOldestFirst) {
  test::ScratchDir dir("logo-cache");
  const auto now = fs::file_time_type::clock::now();
  LogoDiskCache::Limits limits;
  limits.maxFiles = 3;
  limits.maxBytes = 1 << 20;
  LogoDiskCache byCount((dir / "count").string(), limits);
  for (int i = 0; i < 5; ++i) {
    const std::string address = "http://logos.example/" + std::to_string(i) + ".png";
    ASSERT_TRUE(byCount.Write(address, "picture " + std::to_string(i)));
    fs::last_write_time(byCount.PathFor(address), now - std::chrono::minutes(10 - i));
  }
  for (int i = 0; i < 5; ++i) {
    const std::string address = "http://logos.example/" + std::to_string(i) + ".png";
    EXPECT_EQ(byCount.Read(address).has_value(), i >= 2) << i;
  }
  EXPECT_EQ(byCount.Read("http://logos.example/4.png")->bytes, "picture 4");
  EXPECT_TRUE(byCount.Read("http://logos.example/4.png")->fresh);
  fs::last_write_time(byCount.PathFor("http://logos.example/4.png"), now - std::chrono::hours(200));
  EXPECT_FALSE(byCount.Read("http://logos.example/4.png")->fresh);

  limits.maxFiles = 100;
  limits.maxBytes = 1000;
  LogoDiskCache byBytes((dir / "bytes").string(), limits);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(byBytes.Write("a" + std::to_string(i), std::string(400, 'x')));
    fs::last_write_time(byBytes.PathFor("a" + std::to_string(i)),
                        now - std::chrono::minutes(10 - i));
  }
  EXPECT_FALSE(byBytes.Read("a0"));
  EXPECT_FALSE(byBytes.Read("a1"));
  EXPECT_TRUE(byBytes.Read("a2"));
  EXPECT_TRUE(byBytes.Read("a3"));
  EXPECT_EQ(DirectoryEntries(dir / "bytes"), 2u);
}

std::string Response(const std::string& status, const std::string& type, const std::string& body,
                     std::size_t announced) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n\r\n" +
         body;
}

std::string PathOf(const std::string& request) {
  const size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

class LogoLoaderNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    good_ = Str(test::PngBytes(48, 48, QColor(255, 0, 0)));
    server_ = std::make_unique<test::ScriptedHttpServer>(
        [this](test::ScriptedHttpServer& server, int fd, const std::string& request) {
          Serve(server, fd, PathOf(request));
        });
  }

  void Serve(test::ScriptedHttpServer& server, int fd, const std::string& path) {
    using Server = test::ScriptedHttpServer;
    if (path == "/good.png") {
      Server::Send(fd, Response("200 OK", "image/png", good_, good_.size()));
    } else if (path == "/cut.png") {  // the connection breaks half-way
      Server::Send(
          fd, Response("200 OK", "image/png", good_.substr(0, good_.size() / 2), good_.size()));
    } else if (path == "/half.png") {  // a complete answer holding half a picture
      const std::string half = good_.substr(0, good_.size() / 2);
      Server::Send(fd, Response("200 OK", "image/png", half, half.size()));
    } else if (path == "/huge.png") {
      const std::string bomb = PngHeaderOnly(20000, 20000);
      Server::Send(fd, Response("200 OK", "image/png", bomb, bomb.size()));
    } else if (path == "/page.png") {
      const std::string page = "<html><body>Welcome to our portal</body></html>";
      Server::Send(fd, Response("200 OK", "text/html", page, page.size()));
    } else if (path == "/error.png") {  // an error page that happens to be a picture
      Server::Send(fd, Response("404 Not Found", "image/png", good_, good_.size()));
    } else if (path == "/big.png") {
      const std::string big(3 * 1024 * 1024, 'x');
      Server::Send(fd, Response("200 OK", "image/png", big, big.size()));
    } else if (path == "/stall.png") {
      Server::Send(fd,
                   "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5000\r\n\r\n");
      stalled_ = true;
      server.Sleep(std::chrono::seconds(60));
    }
  }

  std::string Url(const std::string& path) const { return server_->Url(path); }

  std::string good_;
  std::atomic<bool> stalled_{false};
  std::unique_ptr<test::ScriptedHttpServer> server_;
  test::ScratchDir dir_{"logo-loader"};
};

// Good logos arrive (on the user-interface thread's side, through a queued signal) and go to
// the disk cache; hostile answers leave no picture; a stalled server does not hold up the
// user interface or the stop; a second loader finds the good logo on disk without network.
TEST_F(LogoLoaderNetworkTest, GoodLogosArriveHostileOnesLeaveNothing) {
  const std::string cache = (dir_ / "Logos cache").string();
  const std::string goodUrl = Url("/good.png");
  LogoLoader loader(cache);
  LogoLoader::Limits limits;
  limits.inactivitySeconds = 120;  // the stall is ended by Stop, not by the time-out
  loader.SetLimits(limits);
  int arrivals = 0;
  bool arrivedOnUiThread = true;
  QObject::connect(&loader, &LogoLoader::picturesArrived, qApp, [&] {
    ++arrivals;
    arrivedOnUiThread = arrivedOnUiThread && QThread::currentThread() == qApp->thread();
  });
  const std::vector<std::string> hostile = {Url("/cut.png"),  Url("/half.png"),  Url("/huge.png"),
                                            Url("/page.png"), Url("/error.png"), Url("/big.png")};
  std::vector<std::string> addresses = hostile;
  addresses.insert(addresses.begin() + 2, Url("/good.png"));
  addresses.push_back(Url("/stall.png"));
  loader.Start(addresses, 24);
  EXPECT_TRUE(loader.Busy());

  // The user-interface thread keeps running while the worker waits on the stalled server.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(20);
  ASSERT_TRUE(test::PumpUntil([&] { return stalled_.load(); }, 20000))
      << "the loader never reached the stalled address";
  test::PumpEvents(300);
  EXPECT_GT(ticks, 5);
  EXPECT_TRUE(loader.Busy());
  QElapsedTimer stopping;
  stopping.start();
  loader.Stop();
  EXPECT_LT(stopping.elapsed(), 3000) << "Stop waited for the stalled download";
  EXPECT_FALSE(loader.Busy());
  test::PumpEvents(100);

  const QImage good = loader.Find(QString::fromStdString(Url("/good.png")));
  ASSERT_FALSE(good.isNull());
  EXPECT_EQ(good.size(), QSize(24, 24));
  EXPECT_EQ(good.pixelColor(12, 12), QColor(255, 0, 0));
  EXPECT_GE(arrivals, 1);
  EXPECT_TRUE(arrivedOnUiThread) << "a signal reached the user-interface side directly";
  LogoDiskCache disk(cache);
  EXPECT_EQ(disk.Read(Url("/good.png"))->bytes, good_);
  for (const std::string& address : hostile) {
    EXPECT_TRUE(loader.Find(QString::fromStdString(address)).isNull()) << address;
    EXPECT_FALSE(disk.Read(address)) << address << " was cached";
  }

  // A row whose picture failed shows what the name look-up gives: the generic entry, or,
  // without the generic pictures, an empty square.
  ChannelList list;
  test::LoadM3u(list, "#EXTM3U\n#EXTINF:-1 tvg-logo=\"" + Url("/good.png") +
                          "\",Один\nhttp://h/1\n#EXTINF:-1 tvg-logo=\"" + Url("/huge.png") +
                          "\",Два\nhttp://h/2\n");
  ChannelListModel model(list);
  model.ListChanged();  // the views learn of a list through its change notification
  ChannelRowPainter painter(&model);
  painter.SetOptions({100, true});
  painter.RebuildRows();
  LogoLibrary library;
  painter.SetLogoSources(&library, &loader);
  EXPECT_EQ(painter.RowLogo(0).pixelColor(12, 12), QColor(255, 0, 0));
  EXPECT_EQ(painter.RowLogo(1), library.Picture(0, 24));
  painter.SetLogoSources(nullptr, &loader);
  EXPECT_TRUE(painter.RowLogo(1).isNull());
  QImage row(260, 45, QImage::Format_ARGB32_Premultiplied);
  QPainter canvas(&row);
  painter.PaintRow(&canvas, 1, row.rect(), false);
  canvas.end();
  const QRect square(4, 5, 22, 22);
  EXPECT_EQ(test::CountPixels(row, square, row.pixelColor(1, 1), 2), 22 * 22)
      << "the hostile logo's square is not empty";

  // A new loader (a restart) takes the good logo from the disk, without the server.
  server_.reset();
  LogoLoader again(cache);
  bool finished = false;
  QObject::connect(&again, &LogoLoader::finished, qApp, [&] { finished = true; });
  again.Start({goodUrl}, 34);
  ASSERT_TRUE(test::PumpUntil([&] { return finished; }, 10000));
  const QImage cached = again.Find(QString::fromStdString(goodUrl));
  ASSERT_FALSE(cached.isNull());
  EXPECT_EQ(cached.size(), QSize(34, 34));
}

// A panel shown before its logos arrive repaints them when they do: the screen shows the
// downloaded picture in the row's square.
TEST_F(LogoLoaderNetworkTest, ShownPanelRepaintsWhenLogosArrive) {
  ChannelList list;
  test::LoadM3u(list,
                "#EXTM3U\n#EXTINF:-1 tvg-logo=\"" + Url("/good.png") + "\",Один\nhttp://h/1\n");
  ChannelListModel model(list);
  test::ModelUi ui;
  ui.SetModel(&model);
  ui.ChannelListChanged(list);
  LogoLibrary library;
  LogoLoader loader((dir_ / "Logos cache").string());
  ChannelListView view(&model, list, ui);
  view.SetLogoSources(&library, &loader);
  view.SetLayoutOptions({100, true});
  view.resize(260, 200);
  view.show();
  ASSERT_TRUE(test::PumpUntil([&] { return view.isVisible(); }, 2000));
  test::PumpEvents(200);
  // The logo square of row 0, below its band, on the screen.
  const QRect square(view.viewport()->mapToGlobal(QPoint(8, 26 + 8)), QSize(14, 14));
  const QColor red(255, 0, 0);
  EXPECT_EQ(test::CountPixels(test::GrabScreen(), square, red, 10), 0);
  bool finished = false;
  QObject::connect(&loader, &LogoLoader::finished, qApp, [&] { finished = true; });
  loader.Start(ChannelLogoAddresses(list), 24);
  ASSERT_TRUE(test::PumpUntil([&] { return finished; }, 10000));
  EXPECT_TRUE(test::PumpUntil(
      [&] { return test::CountPixels(test::GrabScreen(), square, red, 10) == 14 * 14; }, 3000))
      << "the downloaded logo did not reach the screen";
}

}  // namespace
}  // namespace kvelo
