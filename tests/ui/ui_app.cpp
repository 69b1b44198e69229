/*
 * Keeps one Qt application per process on an X server of its own and reads back what that screen
 * shows. UiApp starts the server and the runtime folder, points Qt at the display and only then
 * creates the application; later calls hand out the same one if the size fits. GrabScreenWhenLit
 * alternates PumpEvents and GrabScreen, judging each picture with NonBlackShare.
 */
#include "ui_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <memory>

#include "support/private_runtime_dir.h"
#include "support/test_support.h"
#include "support/xvfb_display.h"

namespace kvelo::test {
namespace {

// Process-wide test fixtures: the X server and the runtime folder outlive every test of the
// process; the application is never deleted (its X connection would outlive the server).
struct UiEnvironment {
  std::unique_ptr<XvfbDisplay> display;
  std::unique_ptr<PrivateRuntimeDir> runtime;
  QApplication* app = nullptr;
};

UiEnvironment& Environment() {
  static UiEnvironment environment;
  return environment;
}

}  // namespace

QApplication* UiApp() { return UiApp(1280, 800); }

QApplication* UiApp(int width, int height) {
  UiEnvironment& env = Environment();
  if (env.app) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (screen != QSize(width, height)) {
      ADD_FAILURE() << "this test needs a " << width << "x" << height << " screen, the display of "
                    << "this process has " << screen.width() << "x" << screen.height()
                    << ": run it on its own (as CTest does)";
      return nullptr;
    }
    return env.app;
  }
  env.display = std::make_unique<XvfbDisplay>(width, height);
  if (!env.display->Running()) return nullptr;
  env.runtime = std::make_unique<PrivateRuntimeDir>();
  // Qt picks its platform and display while QApplication is constructed, so both variables must be
  // set before that.
  setenv("DISPLAY", env.display->Name().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // QApplication keeps references to argc and argv, which must live as long as it does; hence the
  // statics.
  static int argc = 1;
  static char name[] = "ui_tests";
  static char* argv[] = {name, nullptr};
  env.app = new QApplication(argc, argv);
  env.app->setQuitOnLastWindowClosed(false);
  return env.app;
}

void PumpEvents(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

QImage GrabScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return screen->grabWindow(0).toImage();
}

double NonBlackShare(const QImage& image, const QRect& area) {
  const QRect rect = area.intersected(image.rect());
  if (rect.isEmpty()) return 0;
  long long bright = 0;
  long long total = 0;
  // Samples every second row and column: a 100x100 area costs 2500 reads.
  for (int y = rect.top(); y <= rect.bottom(); y += 2) {
    for (int x = rect.left(); x <= rect.right(); x += 2) {
      const QRgb pixel = image.pixel(x, y);
      // A channel sum of 60 still counts as black: (20, 20, 20) is dark, (21, 20, 20) is lit.
      if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 60) ++bright;
      ++total;
    }
  }
  return total ? static_cast<double>(bright) / static_cast<double>(total) : 0;
}

QImage GrabScreenWhenLit(const QRect& area, double share, int timeoutMs) {
  QImage screen = GrabScreen();
  // Counts the pumped time, not the time the grabs take: a timeout of 250 allows three more grabs,
  // after 100, 200 and 300 ms.
  for (int waited = 0; NonBlackShare(screen, area) <= share && waited < timeoutMs; waited += 100) {
    PumpEvents(100);
    screen = GrabScreen();
  }
  return screen;
}

std::filesystem::path ArtifactDir() {
  std::filesystem::path dir = BinaryDir() / "test-artifacts" / "ui";
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace kvelo::test
