// The provider-list commands on real menus: the "Списки" submenu of the main menu and of the
// channel list's menu keeps its commands while the lists are refilled from the settings file,
// and switching, adding and deleting a list write "prefix" and hand the restart to the host.
#include "ui/provider_list_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <optional>

#include "support/test_support.h"
#include "ui/channel_list_menu.h"
#include "ui_app.h"
#include "util/ini_file.h"

namespace kvelo {
namespace {

QStringList Texts(const QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions())
    texts << (action->isSeparator() ? "-" : action->text());
  return texts;
}

class ProviderListCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    test::WriteFile(file_,
                    "[Settings]\r\nurl-m3u=/lists/a.m3u\r\nprefix=abc\r\n"
                    "abc_url-m3u=http://b.example/?x=1&y=2\r\nxyz_url-m3u=\r\n");
  }
  void TearDown() override { IniForgetCache(); }

  std::unique_ptr<ProviderListCommands> Commands(const std::string& profileName) {
    ProviderListCommands::Host host;
    host.act = [this](const ProfileChange& change) { changes_.push_back(change); };
    host.chooseProvider = [this] { ++chosen_; };
    return std::make_unique<ProviderListCommands>(SettingsStore(file_, "", profileName), nullptr,
                                                  "Kvelo Player", host);
  }
  std::string Read(const std::string& key) {
    IniForgetCache();
    return IniReadText(file_, "Settings", key, "(absent)");
  }

  test::ScratchDir dir_{"provider-list-commands"};
  std::string file_ = (dir_ / "kvelo-player.User.ini").string();
  std::vector<ProfileChange> changes_;
  int chosen_ = 0;
};

// The submenu holds its three commands and a separator, then one item per list in file
// order with the current one checked; refilling it (each time it opens) replaces the list
// items only, and follows what the file says now.
TEST_F(ProviderListCommandsTest, SubmenuKeepsItsCommandsWhenRefilled) {
  QMenu mainMenu;
  QAction* settings = mainMenu.addAction("Настройки");
  const ProviderListsItems items = AddProviderListsSubmenu(&mainMenu, settings);
  ASSERT_EQ(mainMenu.actions().size(), 2);
  EXPECT_EQ(mainMenu.actions()[0]->menu(), items.lists);
  EXPECT_EQ(items.lists->title(), "Списки");
  auto commands = Commands("abc");
  commands->Attach(items);
  const QStringList expected = {"Добавить", "Удалить",      "Выбрать провайдера",
                                "-",        "/lists/a.m3u", "http://b.example/?x=1&&y=2",
                                "<None>"};
  EXPECT_EQ(Texts(*items.lists), expected);
  EXPECT_TRUE(items.lists->actions()[5]->isChecked());
  EXPECT_FALSE(items.lists->actions()[4]->isChecked());
  EXPECT_TRUE(items.remove->isEnabled());

  // Opening the menu reads the file again.
  ASSERT_TRUE(IniEraseKey(file_, "Settings", "xyz_url-m3u"));
  IniForgetCache();
  emit items.lists->aboutToShow();
  EXPECT_EQ(Texts(*items.lists), expected.mid(0, 6));
  emit items.lists->aboutToShow();
  EXPECT_EQ(Texts(*items.lists), expected.mid(0, 6));

  // "Выбрать провайдера" is the host's.
  items.chooseProvider->trigger();
  EXPECT_EQ(chosen_, 1);
  EXPECT_TRUE(changes_.empty());
}

// The channel list's menu: items 21-24 (disabled until the provider lists are attached) are
// enabled, the lists follow its separator (item 25), and its other items are untouched.
TEST_F(ProviderListCommandsTest, AttachesToTheChannelListMenu) {
  QWidget panel;
  ChannelListMenu menu(&panel);
  ASSERT_FALSE(menu.action(kListAddList)->isEnabled());
  const int topLevelItems = static_cast<int>(menu.menu()->actions().size());
  auto commands = Commands("");
  commands->Attach({menu.providerListsMenu(), menu.action(kListAddList),
                    menu.action(kListDeleteList), menu.action(kListChooseProvider)});
  EXPECT_TRUE(menu.action(kListProviderLists)->isEnabled());
  EXPECT_TRUE(menu.action(kListAddList)->isEnabled());
  EXPECT_TRUE(menu.action(kListChooseProvider)->isEnabled());
  // The default profile "-" is current: it cannot be deleted.
  EXPECT_FALSE(menu.action(kListDeleteList)->isEnabled());
  emit menu.providerListsMenu()->aboutToShow();
  const QList<QAction*> items = menu.providerListsMenu()->actions();
  ASSERT_EQ(items.size(), 7);
  EXPECT_EQ(items[0], menu.action(kListAddList));
  EXPECT_EQ(items[3], menu.action(25));
  EXPECT_EQ(items[4]->text(), "/lists/a.m3u");
  EXPECT_TRUE(items[4]->isChecked());
  EXPECT_EQ(static_cast<int>(menu.menu()->actions().size()), topLevelItems);
}

// Choosing another list writes its name as "prefix" and restarts plainly; choosing the
// current one does nothing.
TEST_F(ProviderListCommandsTest, SwitchWritesThePrefixAndRestarts) {
  QMenu mainMenu;
  const ProviderListsItems items = AddProviderListsSubmenu(&mainMenu, nullptr);
  auto commands = Commands("abc");
  commands->Attach(items);
  items.lists->actions()[5]->trigger();  // "abc", the current list
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(Read("prefix"), "abc");
  items.lists->actions()[6]->trigger();  // "xyz"
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].restartArgs, " ");
  EXPECT_FALSE(changes_[0].removeProfileAtShutdown);
  EXPECT_EQ(Read("prefix"), "xyz");
  items.lists->actions()[4]->trigger();  // the default list
  ASSERT_EQ(changes_.size(), 2u);
  EXPECT_EQ(Read("prefix"), "-");
}

// "Добавить" makes a new profile name and restarts into the provider dialog.
TEST_F(ProviderListCommandsTest, AddStartsANewProfileWithTheProviderDialog) {
  QMenu mainMenu;
  const ProviderListsItems items = AddProviderListsSubmenu(&mainMenu, nullptr);
  auto commands = Commands("abc");
  commands->Attach(items);
  items.add->trigger();
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].restartArgs, "/preconf");
  const std::string name = Read("prefix");
  EXPECT_EQ(name.size(), 8u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
}

// "Удалить" asks with the item's caption and the list's address; No changes nothing, Yes
// goes back to the default list and asks for the profile's removal at shutdown.
TEST_F(ProviderListCommandsTest, DeleteAsksThenRemovesAtShutdown) {
  QMenu mainMenu;
  const ProviderListsItems items = AddProviderListsSubmenu(&mainMenu, nullptr);
  auto commands = Commands("abc");
  commands->Attach(items);
  {
    test::MessageBoxAnswer answer(QMessageBox::No);
    items.remove->trigger();
    EXPECT_EQ(answer.text(), "Удалить\"http://b.example/?x=1&y=2\" ?");
  }
  EXPECT_TRUE(changes_.empty());
  EXPECT_EQ(Read("prefix"), "abc");
  {
    test::MessageBoxAnswer answer(QMessageBox::Yes);
    items.remove->trigger();
  }
  ASSERT_EQ(changes_.size(), 1u);
  EXPECT_EQ(changes_[0].restartArgs, " ");
  EXPECT_TRUE(changes_[0].removeProfileAtShutdown);
  EXPECT_EQ(Read("prefix"), "-");
}

}  // namespace
}  // namespace kvelo
