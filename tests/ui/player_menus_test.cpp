// The control panel's menus under the pointer, with mouse input going the way a user's does
// (through the window system layer, so that Qt makes its context-menu events itself).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "ui/player_ui.h"
#include "ui_app.h"

namespace kvelo {
namespace {

class PlayerMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    ui_ = std::make_unique<PlayerUi>();
    ui_->state().docked = true;
    ui_->state().videoWidth = 480;
    ui_->state().videoHeight = 270;
    ui_->RestoreLayout();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui_->mainWindow()));
  }

  void TearDown() override {
    for (QMenu* menu : {ui_->mainMenu(), ui_->panelMenu()}) menu->close();
    ui_.reset();
  }

  // The menus of the player that are open now, by object name, blank-separated.
  std::string OpenMenus() const {
    QStringList open;
    for (QMenu* menu : {ui_->mainMenu(), ui_->panelMenu()}) {
      if (menu->isVisible()) open << menu->objectName();
    }
    return open.join(' ').toStdString();
  }

  // A press and release of the button over the widget's point, through the window it is in.
  static void Click(QWidget* widget, Qt::MouseButton button, QPoint at) {
    QWindow* window = widget->window()->windowHandle();
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    QTest::mousePress(window, button, Qt::NoModifier, inWindow);
    QTest::mouseRelease(window, button, Qt::NoModifier, inWindow);
    QTest::qWait(200);
  }

  std::unique_ptr<PlayerUi> ui_;
};

// A right click on the title strip opens the strip's own menu and nothing else; a choice in it
// leaves no menu open.
TEST_F(PlayerMenusTest, RightClickOnTheTitleStripOpensOnlyItsMenu) {
  QLabel* title = ui_->mainWindow()->titleLabel();
  Click(title, Qt::RightButton, QPoint(10, title->height() / 2));
  EXPECT_EQ(OpenMenus(), "panelMenu");
  test::GrabScreen().save(
      QString::fromStdString((test::ArtifactDir() / "title-strip-menu.png").string()));

  QMenu* panel = ui_->panelMenu();
  QAction* frame = panel->actions()[1];  // "Обрамление окна", shown while docked
  ASSERT_TRUE(frame->isVisible());
  const bool frameBefore = ui_->state().panelBorder;
  Click(panel, Qt::LeftButton, panel->actionGeometry(frame).center());
  EXPECT_NE(ui_->state().panelBorder, frameBefore) << "the choice did not arrive";
  EXPECT_EQ(OpenMenus(), "");
}

// A left click on the title opens the main menu alone, and a choice in it closes it.
TEST_F(PlayerMenusTest, LeftClickOnTheTitleOpensOnlyTheMainMenu) {
  QLabel* title = ui_->mainWindow()->titleLabel();
  Click(title, Qt::LeftButton, QPoint(10, title->height() / 2));
  EXPECT_EQ(OpenMenus(), "mainMenu");
  QMenu* menu = ui_->mainMenu();
  QAction* onTop = ui_->menuAction(4);  // video window on top: a plain toggle
  ASSERT_NE(onTop, nullptr);
  const bool before = ui_->state().videoOnTop;
  Click(menu, Qt::LeftButton, menu->actionGeometry(onTop).center());
  EXPECT_NE(ui_->state().videoOnTop, before) << "the choice did not arrive";
  EXPECT_EQ(OpenMenus(), "");
}

}  // namespace
}  // namespace kvelo
