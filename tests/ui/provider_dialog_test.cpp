// The provider dialog on a real display: directories served by nginx walked through a
// sub-directory and a provider record to the applied address, the preset directory and
// "auto-ok", the address choice, failures, and a Cancel or close while a fetch stalls; the
// provider-list menu.
#include "ui/provider_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <memory>

#include "app/settings_store.h"
#include "app/translation.h"
#include "channels/provider_fetch.h"
#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "ui/provider_lists_menu.h"
#include "ui_app.h"
#include "util/ini_file.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::PumpEvents;
using test::PumpUntil;
using test::ReadFile;
using test::WriteFile;

std::string Record(const std::string& address) {
  std::string text = "?Globals";
  for (int i = 1; i <= 26; ++i) text += "|" + (i == 24 ? address : "f" + std::to_string(i));
  return text + "|\n";
}

template <typename T>
T* Find(QWidget& dialog, const char* name) {
  T* widget = dialog.findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

class ProviderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    fs::create_directories(dir_ / "profile");
  }
  void TearDown() override { IniForgetCache(); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string UserFile() const { return Path("profile/kvelo-player.User.ini"); }

  ProviderDialogInputs Inputs() const {
    ProviderDialogInputs inputs;
    inputs.caption = "Kvelo Player";
    inputs.translationFile = Path("profile/kvelo-player.lng");  // none
    inputs.sources.listFile = Path("profile/kvelo-player.ProvList.ini");
    inputs.sources.presetFile = Path("profile/Provider.ini");
    inputs.store = SettingsStore(UserFile(), inputs.sources.presetFile, "");
    inputs.playlistCacheFile = Path("profile/kvelo-player.m3u");
    return inputs;
  }

  // Saves what the dialog shows (for a person to look at) under the test artifacts.
  static void Screenshot(QWidget& dialog, const std::string& name) {
    const QImage image = dialog.grab().toImage();
    EXPECT_GE(image.width(), 393);
    EXPECT_GE(image.height(), 187);
    image.save(QString::fromStdString((test::ArtifactDir() / name).string()));
  }

  test::ScratchDir dir_{"provider-dialog"};
};

// Without any directory the dialog opens on the address choice; Enter applies the typed
// address ("url-m3u" written, "url-tvg" erased) and Escape on another dialog closes it
// without applying.
TEST_F(ProviderDialogTest, AddressChoiceWithoutDirectory) {
  WriteFile(UserFile(), "[Settings]\nurl-tvg=http://old/tv.xml\n");
  {
    ProviderDialog dialog(Inputs());
    int finished = 0;
    QObject::connect(&dialog, &ProviderDialog::Finished, [&](int) { ++finished; });
    dialog.show();
    PumpEvents(50);
    auto* providerRadio = Find<QRadioButton>(dialog, "providerRadio");
    auto* addressRadio = Find<QRadioButton>(dialog, "addressRadio");
    auto* field = Find<QLineEdit>(dialog, "addressField");
    EXPECT_TRUE(addressRadio->isChecked());
    EXPECT_FALSE(providerRadio->isEnabled());
    EXPECT_FALSE(dialog.Fetching());
    EXPECT_EQ(field->placeholderText(), "http://...");
    EXPECT_TRUE(field->isEnabled());
    field->setText("/home/user/tv.m3u");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_EQ(dialog.Result(), kProviderDialogApplied);
    EXPECT_EQ(finished, 1);
  }
  IniForgetCache();
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "url-m3u", "?"), "/home/user/tv.m3u");
  EXPECT_FALSE(IniKeyExists(UserFile(), "Settings", "url-tvg"));

  ProviderDialog again(Inputs());
  again.show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&again, &escape);
  EXPECT_EQ(again.Result(), kProviderDialogClosed);
  IniForgetCache();
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "url-m3u", "?"), "/home/user/tv.m3u");
}

// A choice that cannot be written is not reported as applied: a warning, and the dialog
// stays open.
TEST_F(ProviderDialogTest, UnwritableSettingsKeepTheDialogOpen) {
  ProviderDialogInputs inputs = Inputs();
  inputs.store = SettingsStore(Path("no-such-folder/kvelo-player.User.ini"), "", "");
  ProviderDialog dialog(inputs);
  dialog.show();
  Find<QLineEdit>(dialog, "addressField")->setText("http://tv.example/list.m3u");
  test::MessageBoxAnswer answer(QMessageBox::Ok);
  Find<QPushButton>(dialog, "okButton")->click();
  EXPECT_EQ(answer.text(), "Не удаётся сохранить настройки!");
  EXPECT_EQ(dialog.Result(), kProviderDialogOpen);
  EXPECT_TRUE(Find<QPushButton>(dialog, "okButton")->isEnabled());
  Find<QPushButton>(dialog, "cancelButton")->click();
  EXPECT_EQ(dialog.Result(), kProviderDialogClosed);
}

// The start-up step writes a named profile's "url-m3u" back before the dialog, waits until
// the dialog closes and returns its result.
TEST_F(ProviderDialogTest, StartupStepWaitsForTheResult) {
  WriteFile(UserFile(), "[Settings]\nprefix=abc\n");
  ProviderDialogInputs inputs = Inputs();
  inputs.store = SettingsStore(UserFile(), inputs.sources.presetFile, "abc");
  QTimer::singleShot(200, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<ProviderDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      // A named profile opens on the address choice.
      EXPECT_TRUE(dialog->findChild<QRadioButton*>("addressRadio")->isChecked());
      dialog->findChild<QLineEdit*>("addressField")->setText("http://abc.example/list.m3u");
      dialog->findChild<QPushButton*>("okButton")->click();
    }
  });
  EXPECT_EQ(RunProviderDialog(inputs), kProviderDialogApplied);
  IniForgetCache();
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "abc_url-m3u", "?"), "http://abc.example/list.m3u");

  QTimer::singleShot(200, [this] {
    IniForgetCache();
    EXPECT_TRUE(IniKeyExists(UserFile(), "Settings", "abc_url-m3u"));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<ProviderDialog*>(widget);
      if (dialog && dialog->isVisible()) dialog->close();
    }
  });
  ASSERT_TRUE(IniEraseKey(UserFile(), "Settings", "abc_url-m3u"));
  EXPECT_EQ(RunProviderDialog(inputs), kProviderDialogClosed);
}

// A preset file with "count" = 3 is the directory: its entries appear with entry 0 selected,
// nothing is downloaded, and OK applies the selected entry's "um3u". The texts follow the
// translation file (which with a preset does not turn the dialog to the address choice).
TEST_F(ProviderDialogTest, PresetDirectory) {
  ProviderDialogInputs inputs = Inputs();
  WriteFile(inputs.translationFile, TranslationKey("Выберите провайдера") + "=Choose a provider\n" +
                                        TranslationKey("Отмена") + "=Cancel\n");
  inputs.sources.builtInAddresses[0] = "http://127.0.0.1:9/never.ini";
  WriteFile(inputs.sources.presetFile,
            "[List]\ncount=3\n1name=Первый\n1um3u=http://one/list.m3u\n2name=Второй\n"
            "2um3u=http://two/list.m3u\n3name=Третий\n3um3u=http://three/list.m3u\n");
  ProviderDialog dialog(inputs);
  dialog.show();
  EXPECT_EQ(Find<QRadioButton>(dialog, "providerRadio")->text(), "Choose a provider");
  EXPECT_EQ(Find<QPushButton>(dialog, "cancelButton")->text(), "Cancel");
  auto* list = Find<QComboBox>(dialog, "providerList");
  ASSERT_TRUE(PumpUntil([&] { return list->count() == 3 && list->isEnabled(); }, 10000));
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(list->itemText(1), "Второй");
  auto* count = Find<QLabel>(dialog, "countLabel");
  EXPECT_TRUE(count->isVisible());
  EXPECT_EQ(count->text(), "(3)");
  EXPECT_NE(ReadFile(inputs.sources.listFile).find("3name=Третий"), std::string::npos);
  PumpEvents(700);  // the list drops down by itself after 500 ms
  EXPECT_TRUE(list->view()->isVisible());
  list->hidePopup();
  list->setCurrentIndex(2);
  Find<QPushButton>(dialog, "okButton")->click();
  EXPECT_EQ(dialog.Result(), kProviderDialogApplied);
  EXPECT_EQ(dialog.AppliedAddress(), "http://three/list.m3u");
  EXPECT_FALSE(fs::exists(inputs.sources.listFile));
}

class ProviderDialogNetworkTest : public ProviderDialogTest {
 protected:
  static void SetUpTestSuite() {
    if (!test::RequireProgram("nginx", "nginx")) return;
    scratch_ = new test::ScratchDir("provider-dialog-nginx");
    server_ = new test::NginxServer(scratch_->path());
    std::string error;
    started_ = server_->Start(&error);
    startError_ = error;
    if (!started_) return;
    WriteFile(server_->docroot() / "dir.ini",
              "[List]\nCount=3\n1name=Региональные провайдеры\n1ulst=" + server_->Url("/sub.ini") +
                  "\n2name=Прямой список\n2um3u=http://direct.example/list.m3u\n"
                  "3name=Без адреса\n3uini=" +
                  server_->Url("/records/broken.txt") + "\n");
    WriteFile(server_->docroot() / "sub.ini",
              "[List]\nCount=2\n1name=Другой\n1um3u=http://other.example/\n"
              "2name=Пример ТВ\n2uini=" +
                  server_->Url("/records/example.txt") + "\n");
    WriteFile(server_->docroot() / "records/example.txt",
              Record("http://tv.example/playlist.m3u8"));
    WriteFile(server_->docroot() / "records/broken.txt", Record("file:///etc/passwd"));
    WriteFile(server_->docroot() / "one.ini",
              "[List]\nCount=1\nauto-ok=1\n1name=Only\n1um3u=http://only/list.m3u\n");
  }
  static void TearDownTestSuite() {
    delete server_;
    delete scratch_;
    server_ = nullptr;
    scratch_ = nullptr;
  }
  void SetUp() override {
    ProviderDialogTest::SetUp();
    ASSERT_TRUE(started_) << startError_;
  }

  static test::ScratchDir* scratch_;
  static test::NginxServer* server_;
  static bool started_;
  static std::string startError_;
};

test::ScratchDir* ProviderDialogNetworkTest::scratch_ = nullptr;
test::NginxServer* ProviderDialogNetworkTest::server_ = nullptr;
bool ProviderDialogNetworkTest::started_ = false;
std::string ProviderDialogNetworkTest::startError_;

// A lone entry of a directory with "auto-ok" = 1 is applied without a click when the program had no
// arguments; with arguments the dialog waits.
TEST_F(ProviderDialogNetworkTest, AutoConfirmsALoneEntry) {
  for (bool withoutArguments : {true, false}) {
    SCOPED_TRACE(withoutArguments);
    ProviderDialogInputs inputs = Inputs();
    inputs.startedWithoutArguments = withoutArguments;
    inputs.sources.builtInAddresses[0] = server_->Url("/one.ini");
    ProviderDialog dialog(inputs);
    dialog.show();
    auto* list = Find<QComboBox>(dialog, "providerList");
    ASSERT_TRUE(PumpUntil([&] { return list->count() == 1 || dialog.Result() != 0; }, 10000));
    PumpEvents(50);
    if (withoutArguments) {
      EXPECT_EQ(dialog.Result(), kProviderDialogApplied);
      EXPECT_EQ(dialog.AppliedAddress(), "http://only/list.m3u");
    } else {
      EXPECT_EQ(dialog.Result(), kProviderDialogOpen);
      EXPECT_EQ(list->currentIndex(), -1);
    }
  }
}

// The built-in directory is fetched; choosing its sub-directory entry loads the sub-directory
// into the same list, and choosing the record entry there applies the record's address.
TEST_F(ProviderDialogNetworkTest, WalksToTheRecordsAddress) {
  ProviderDialogInputs inputs = Inputs();
  inputs.sources.builtInAddresses[0] = server_->Url("/dir.ini");
  ProviderDialog dialog(inputs);
  int finished = 0;
  QObject::connect(&dialog, &ProviderDialog::Finished, [&](int) { ++finished; });
  dialog.show();
  auto* list = Find<QComboBox>(dialog, "providerList");
  auto* ok = Find<QPushButton>(dialog, "okButton");
  EXPECT_TRUE(Find<QRadioButton>(dialog, "providerRadio")->isChecked());
  ASSERT_TRUE(PumpUntil([&] { return list->count() == 3 && list->isEnabled(); }, 15000));
  EXPECT_EQ(list->currentIndex(), -1);  // a built-in directory: the user picks
  EXPECT_FALSE(Find<QLineEdit>(dialog, "addressField")->isEnabled());
  PumpEvents(700);
  list->hidePopup();
  list->setCurrentIndex(0);
  Screenshot(dialog, "provider-dialog.png");

  ok->click();
  EXPECT_TRUE(dialog.Fetching());
  ASSERT_TRUE(PumpUntil(
      [&] { return list->count() == 2 && list->itemText(1) == "Пример ТВ" && ok->isEnabled(); },
      15000));
  EXPECT_EQ(list->currentIndex(), 0);  // a sub-directory: entry 0 is selected
  EXPECT_EQ(Find<QLabel>(dialog, "countLabel")->text(), "(2)");
  EXPECT_EQ(dialog.Result(), kProviderDialogOpen);
  PumpEvents(700);
  list->hidePopup();
  list->setCurrentIndex(1);
  ok->click();
  ASSERT_TRUE(PumpUntil([&] { return dialog.Result() != kProviderDialogOpen; }, 15000));
  EXPECT_EQ(dialog.Result(), kProviderDialogApplied);
  EXPECT_EQ(dialog.AppliedAddress(), "http://tv.example/playlist.m3u8");
  EXPECT_EQ(finished, 1);
  IniForgetCache();
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "url-m3u", "?"), "http://tv.example/playlist.m3u8");
  EXPECT_FALSE(fs::exists(inputs.sources.listFile));
}

// A record whose field 24 is not an http, https or ftp address shows "Адрес списка каналов не
// найден!" and the dialog stays open with its list.
TEST_F(ProviderDialogNetworkTest, RecordWithoutAddressKeepsTheDialogOpen) {
  ProviderDialogInputs inputs = Inputs();
  inputs.sources.builtInAddresses[0] = server_->Url("/dir.ini");
  ProviderDialog dialog(inputs);
  dialog.show();
  auto* list = Find<QComboBox>(dialog, "providerList");
  ASSERT_TRUE(PumpUntil([&] { return list->count() == 3 && list->isEnabled(); }, 15000));
  PumpEvents(700);
  list->hidePopup();
  list->setCurrentIndex(2);
  test::MessageBoxAnswer answer(QMessageBox::Ok);
  Find<QPushButton>(dialog, "okButton")->click();
  ASSERT_TRUE(PumpUntil([&] { return !answer.text().empty(); }, 15000));
  PumpEvents(50);
  EXPECT_EQ(answer.text(), "Адрес списка каналов не найден!");
  EXPECT_EQ(dialog.Result(), kProviderDialogOpen);
  EXPECT_TRUE(Find<QPushButton>(dialog, "okButton")->isEnabled());
  EXPECT_EQ(list->count(), 3);
  IniForgetCache();
  EXPECT_FALSE(IniKeyExists(UserFile(), "Settings", "url-m3u"));
}

// When neither built-in address gives a directory the retry question comes; No leaves the
// address choice with the provider choice disabled.
TEST_F(ProviderDialogNetworkTest, NothingLoadedAsksToRetry) {
  ProviderDialogInputs inputs = Inputs();
  inputs.sources.builtInAddresses[0] = server_->Url("/missing-1.ini");
  inputs.sources.builtInAddresses[1] = server_->Url("/missing-2.ini");
  test::MessageBoxAnswer answer(QMessageBox::No);
  ProviderDialog dialog(inputs);
  dialog.show();
  ASSERT_TRUE(PumpUntil([&] { return !answer.text().empty(); }, 15000));
  PumpEvents(50);
  EXPECT_EQ(answer.text(), "Cписок не загружен! Повторить попытку?");
  EXPECT_TRUE(Find<QRadioButton>(dialog, "addressRadio")->isChecked());
  EXPECT_FALSE(Find<QRadioButton>(dialog, "providerRadio")->isEnabled());
  EXPECT_TRUE(Find<QLineEdit>(dialog, "addressField")->isEnabled());
  EXPECT_EQ(dialog.Result(), kProviderDialogOpen);
}

// Cancel while the directory fetch stalls abandons it at once (address choice, provider
// choice disabled, no progress bar), a second Cancel closes the dialog, and closing the
// window during a stalled fetch closes it at once too; the abandoned threads end by
// themselves and nothing reaches the destroyed dialogs.
TEST_F(ProviderDialogNetworkTest, CancelDuringAStalledFetch) {
  std::atomic<bool> released{false};
  test::ScriptedHttpServer stalling(
      [&](test::ScriptedHttpServer& server, int fd, const std::string&) {
        while (!released.load() && server.Sleep(std::chrono::milliseconds(20))) {
        }
        test::ScriptedHttpServer::Send(fd,
                                       "HTTP/1.1 200 OK\r\nContent-Length: 34\r\n\r\n"
                                       "[List]\nCount=1\n1name=Late\n1um3u=x\n");
      });
  ProviderDialogInputs inputs = Inputs();
  inputs.sources.builtInAddresses[0] = stalling.Url("/slow.ini");
  {
    auto dialog = std::make_unique<ProviderDialog>(inputs);
    dialog->show();
    ASSERT_TRUE(PumpUntil([&] { return stalling.Requests().size() == 1; }, 10000));
    EXPECT_TRUE(dialog->Fetching());
    auto* place = Find<QStackedWidget>(*dialog, "listPlace");
    auto* progress = Find<QProgressBar>(*dialog, "progress");
    EXPECT_EQ(place->currentWidget(), progress);
    EXPECT_FALSE(Find<QPushButton>(*dialog, "okButton")->isEnabled());
    auto* cancel = Find<QPushButton>(*dialog, "cancelButton");
    ASSERT_TRUE(cancel->isEnabled());

    PumpEvents(100);
    Screenshot(*dialog, "provider-dialog-fetching.png");
    cancel->click();
    EXPECT_FALSE(dialog->Fetching());
    EXPECT_EQ(dialog->Result(), kProviderDialogOpen);
    EXPECT_NE(place->currentWidget(), progress);
    EXPECT_TRUE(Find<QRadioButton>(*dialog, "addressRadio")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>(*dialog, "providerRadio")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(*dialog, "addressField")->isEnabled());
    PumpEvents(50);
    Screenshot(*dialog, "provider-dialog-cancelled.png");
    cancel->click();
    EXPECT_EQ(dialog->Result(), kProviderDialogClosed);
  }

  // Closed through the window while the fetch still waits, and destroyed at once.
  {
    ProviderDialog dialog(inputs);
    dialog.show();
    ASSERT_TRUE(PumpUntil([&] { return stalling.Requests().size() == 2; }, 10000));
    ASSERT_TRUE(dialog.Fetching());
    dialog.close();
    EXPECT_EQ(dialog.Result(), kProviderDialogClosed);
  }
  released.store(true);
  ASSERT_TRUE(PumpUntil([] { return RunningProviderFetches() == 0; }, 10000));
  PumpEvents(100);
  EXPECT_FALSE(fs::exists(inputs.sources.listFile));
  IniForgetCache();
  EXPECT_EQ(IniReadText(UserFile(), "Settings", "url-m3u", "?"), "");
}

// The provider-list submenu shows one checkable item per list, the current one checked, and
// chooses by index; "Удалить" is enabled only for a named profile.
TEST_F(ProviderDialogTest, ProviderListsMenu) {
  QMenu lists;
  QAction remove("Удалить", nullptr);
  ProviderLists model{{{"-", ""}, {"abc", "http://a/?x=1&y=2"}}, "abc"};
  std::vector<int> chosen;
  FillProviderListsMenu(&lists, &remove, model, [&](int k) { chosen.push_back(k); });
  ASSERT_EQ(lists.actions().size(), 2);
  EXPECT_EQ(lists.actions()[0]->text(), "<None>");
  EXPECT_EQ(lists.actions()[1]->text(), "http://a/?x=1&&y=2");
  EXPECT_FALSE(lists.actions()[0]->isChecked());
  EXPECT_TRUE(lists.actions()[1]->isChecked());
  EXPECT_TRUE(remove.isEnabled());
  lists.actions()[0]->trigger();
  EXPECT_EQ(chosen, std::vector<int>{0});

  model.currentName = "-";
  FillProviderListsMenu(&lists, &remove, model, [](int) {});
  EXPECT_EQ(lists.actions().size(), 2);  // rebuilt, not appended
  EXPECT_TRUE(lists.actions()[0]->isChecked());
  EXPECT_FALSE(remove.isEnabled());
}

}  // namespace
}  // namespace kvelo
