// Destroying the player's windows in each layout. Events raised while the windows go
// (children removed, windows hidden, focus moving on) must not reach code that uses a window
// already freed; an AddressSanitizer build of these tests reports any such use.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "app/menu_commands.h"
#include "ui/player_commands.h"
#include "ui/player_ui.h"
#include "ui/window_layout.h"
#include "ui_app.h"

namespace kvelo {
namespace {

// The player's windows and menus that still exist.
QStringList PlayerWidgetsLeft() {
  QStringList left;
  for (QWidget* widget : QApplication::allWidgets()) {
    const QString name = widget->objectName();
    if (name == "frmMain" || name == "frmVideo" || name == "mainMenu" || name == "panelMenu") {
      left << name;
    }
  }
  return left;
}

// The player goes without a trace from the docked and the undocked layout, in full screen,
// with the control panel hidden, and when it was never shown at all.
TEST(PlayerTeardown, WindowsGoInEveryLayout) {
  ASSERT_NE(test::UiApp(), nullptr);
  struct Case {
    const char* name;
    bool shown;
    bool docked;
    bool fullScreen;
    bool panelHidden;
  } cases[] = {
      {"never shown", false, true, false, false},
      {"docked", true, true, false, false},
      {"undocked", true, false, false, false},
      {"full screen from docked", true, true, true, false},
      {"full screen from undocked", true, false, true, false},
      {"undocked, panel hidden", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      PlayerUi ui;
      ui.state().docked = c.docked;
      ui.state().videoWidth = 320;
      ui.state().videoHeight = 180;
      if (c.shown) {
        ui.RestoreLayout();
        ui.SetFormCreated(true);
        ui.StartTimers();
        test::PumpEvents(200);
      }
      if (c.fullScreen) {
        ui.commands().ExecuteMenuCommand(kCmdFullScreen);
        ASSERT_TRUE(test::PumpUntil([&] { return ui.layout().fullScreen(); }, 5000));
      }
      if (c.panelHidden) {
        ui.commands().ExecuteMenuCommand(kCmdControlPanel);
        ASSERT_FALSE(ui.mainWindow()->isVisible());
      }
      ASSERT_FALSE(PlayerWidgetsLeft().isEmpty());
    }
    // Whatever the deletion posted is delivered now, with every window gone.
    test::PumpEvents(100);
    EXPECT_EQ(PlayerWidgetsLeft().join(' ').toStdString(), "");
  }
}

}  // namespace
}  // namespace kvelo
