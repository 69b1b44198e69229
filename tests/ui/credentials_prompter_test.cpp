// The player's sign-in prompt for HTTP answers 401: a download on a worker thread against a
// real nginx with basic authentication asks through the credentials dialog on the
// user-interface thread and is sent again with what the user typed; Cancel ends it; a
// shutdown releases a waiting download at once and nothing is asked afterwards.
#include "ui/credentials_prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "support/nginx_server.h"
#include "support/test_support.h"
#include "ui/credentials_dialog.h"
#include "ui_app.h"

namespace kvelo {
namespace {

constexpr const char* kListText = "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1/one.ts\n";

// The visible credentials dialog, or null.
CredentialsDialog* ShownDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<CredentialsDialog*>(widget);
    if (dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// A download on its own thread, with the client's interactive errors on (as the list
// download has them).
class Download {
 public:
  explicit Download(std::string url) {
    thread_ = std::thread([this, url = std::move(url)] {
      HttpRequestOptions options;
      options.info = &info_;
      body_ =
          HttpRequest(url, "", "", kProcessDefaultProxy, kProcessDefaultAccess, 10, "", options);
      done_ = true;
    });
  }
  ~Download() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  bool done() const { return done_; }
  const std::string& body() const { return body_; }
  long status() const { return info_.status; }

 private:
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::string body_;
  HttpResponseInfo info_;
};

class CredentialsPrompterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    std::filesystem::create_directories(nginx_.docroot() / "secret");
    test::WriteFile(nginx_.docroot() / "secret/list.m3u", kListText);
    test::WriteFile(dir_ / "users", "tester:{PLAIN}s3cret\n");
    nginx_.AddLocation("location /secret/ { auth_basic \"Kvelo test\"; auth_basic_user_file " +
                       (dir_ / "users").string() + "; }");
    std::string error;
    ASSERT_TRUE(nginx_.Start(&error)) << error;
    HttpClientSettings::SetInteractiveErrors(true);
  }
  void TearDown() override {
    HttpClientSettings::SetInteractiveErrors(false);
    SetInteractiveErrorHandler(nullptr);
  }

  CredentialsPrompter::Texts Texts() const { return {"Kvelo Player", QIcon(), ""}; }

  test::ScratchDir dir_{"credentials-prompter"};
  test::NginxServer nginx_{dir_.path()};
};

// Runs `act` on the credentials dialog once it is shown; the dialog is modal, so this runs
// from a timer inside its own event loop.
class DialogAction {
 public:
  explicit DialogAction(std::function<void(CredentialsDialog&)> act) {
    auto* timer = new QTimer(&owner_);
    QObject::connect(timer, &QTimer::timeout, &owner_, [this, act, timer] {
      if (CredentialsDialog* dialog = ShownDialog()) {
        timer->stop();
        act(*dialog);
        acted_ = true;
      }
    });
    timer->start(30);
  }
  bool acted() const { return acted_; }

 private:
  QObject owner_;
  bool acted_ = false;
};

// The dialog comes up over the owner window while the worker waits; OK sends the request
// again with the typed name and password; the next prompt for the host offers the same name,
// and Cancel there ends the download with the server's refusal.
TEST_F(CredentialsPrompterTest, WorkerDownloadAsksOnTheUserInterfaceThread) {
  QWidget owner;
  owner.show();
  CredentialsPrompter prompter(&owner, Texts());
  prompter.Install();

  bool waitedForTheUser = false;
  std::unique_ptr<Download> first;
  DialogAction typeAndConfirm([&](CredentialsDialog& dialog) {
    EXPECT_EQ(dialog.parentWidget(), &owner);
    EXPECT_EQ(dialog.windowTitle(), "Kvelo Player");
    // Nothing is kept, so nothing is offered to be saved.
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("save")->isVisible());
    waitedForTheUser = !first->done();
    dialog.findChild<QLineEdit*>("user")->setText("tester");
    dialog.findChild<QLineEdit*>("password")->setText("s3cret");
    dialog.findChild<QPushButton*>("okButton")->click();
  });
  first = std::make_unique<Download>(nginx_.Url("/secret/list.m3u"));
  ASSERT_TRUE(test::PumpUntil([&] { return first->done(); }, 15000));
  first->Join();
  EXPECT_TRUE(typeAndConfirm.acted());
  EXPECT_TRUE(waitedForTheUser);
  EXPECT_EQ(first->status(), 200);
  EXPECT_EQ(first->body(), kListText);

  std::string offeredUser = "?", offeredPassword = "?";
  DialogAction cancel([&](CredentialsDialog& dialog) {
    offeredUser = dialog.findChild<QLineEdit*>("user")->text().toStdString();
    offeredPassword = dialog.findChild<QLineEdit*>("password")->text().toStdString();
    dialog.findChild<QPushButton*>("cancelButton")->click();
  });
  Download second(nginx_.Url("/secret/list.m3u"));
  ASSERT_TRUE(test::PumpUntil([&] { return second.done(); }, 15000));
  second.Join();
  EXPECT_EQ(offeredUser, "tester");
  EXPECT_EQ(offeredPassword, "");
  EXPECT_EQ(second.status(), 401);
  EXPECT_NE(second.body(), kListText);
}

// The dialog's texts: the instruction, the host without its port, and the name last given
// for that host.
TEST_F(CredentialsPrompterTest, RequestTexts) {
  const CredentialsRequest request = CredentialsPrompter::RequestFor(
      {"http://tv.example:8080/list.m3u?k=1", 401, ""}, Texts(), "ann");
  EXPECT_EQ(request.caption, "Kvelo Player");
  EXPECT_EQ(request.instruction, "Введите имя пользователя и пароль");
  EXPECT_EQ(request.connectLine, "Подключение к tv.example");
  EXPECT_EQ(request.user, "ann");
  EXPECT_EQ(request.password, "");
  EXPECT_FALSE(request.offerSave);
}

// A shutdown while a worker waits for the user's answer releases it at once ("no retry"),
// the queued prompt is never shown, and later requests ask nobody.
TEST_F(CredentialsPrompterTest, ShutdownReleasesAWaitingWorker) {
  int prompts = 0;
  auto prompter = std::make_unique<CredentialsPrompter>(nullptr, Texts());
  prompter->SetPrompt([&prompts](const CredentialsRequest&, QWidget*) {
    ++prompts;
    return std::optional<CredentialsAnswer>(CredentialsAnswer{"tester", "s3cret", false});
  });
  prompter->Install();

  // The user-interface thread does not run its events here, as in a shutdown that joins the
  // worker: the request stays queued until the shutdown releases it.
  Download waiting(nginx_.Url("/secret/list.m3u"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(waiting.done());
  const auto before = std::chrono::steady_clock::now();
  prompter->Shutdown();
  waiting.Join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_EQ(waiting.status(), 401);
  test::PumpEvents(100);
  EXPECT_EQ(prompts, 0);

  // Nothing is asked any more: not through the client, not directly.
  Download later(nginx_.Url("/secret/list.m3u"));
  later.Join();
  EXPECT_EQ(later.status(), 401);
  EXPECT_FALSE(prompter->Ask({nginx_.Url("/secret/list.m3u"), 401, ""}).retry);
  prompter.reset();
  test::PumpEvents(100);
  EXPECT_EQ(prompts, 0);
}

// A prompter destroyed while a worker waits releases it too; the queued prompt goes with it.
TEST_F(CredentialsPrompterTest, DestroyedPrompterReleasesAWaitingWorker) {
  int prompts = 0;
  auto prompter = std::make_unique<CredentialsPrompter>(nullptr, Texts());
  prompter->SetPrompt([&prompts](const CredentialsRequest&, QWidget*) {
    ++prompts;
    return std::optional<CredentialsAnswer>();
  });
  prompter->Install();
  Download waiting(nginx_.Url("/secret/list.m3u"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  prompter.reset();
  waiting.Join();
  EXPECT_EQ(waiting.status(), 401);
  test::PumpEvents(100);
  EXPECT_EQ(prompts, 0);
}

}  // namespace
}  // namespace kvelo
