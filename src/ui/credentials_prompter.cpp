#include "ui/credentials_prompter.h"

#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <mutex>

#include "app/message_table.h"
#include "util/url_parts.h"

namespace kvelo {
namespace {

constexpr int kInstructionMessage = 24;  // "Введите имя пользователя и пароль"
constexpr int kConnectingMessage = 25;  // "Подключение к %s"

std::string HostOf(const std::string& url) {
  const std::optional<UrlParts> parts = SplitUrl(url);
  return parts ? parts->host : url;
}

// One request handed to the user-interface thread; guarded by Shared::lock.
struct Pending {
  bool done = false;
  InteractiveErrorAnswer answer;
};

}  // namespace

struct CredentialsPrompter::Shared {
  std::mutex lock;
  std::condition_variable changed;
  // guarded by lock: while stopped is false, prompter is alive (its destructor sets stopped
  // first), so posting to it under the lock is safe.
  bool stopped = false;
  CredentialsPrompter* prompter = nullptr;

  InteractiveErrorAnswer Ask(const std::shared_ptr<Shared>& self,
                             const InteractiveErrorRequest& request) {
    std::unique_lock<std::mutex> guard(lock);
    if (stopped) return {};
    if (QThread::currentThread() == prompter->thread()) {
      CredentialsPrompter* here = prompter;
      guard.unlock();
      return here->AskHere(request);
    }
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        prompter,
        [self, pending, request] {
          CredentialsPrompter* here = nullptr;
          {
            std::lock_guard<std::mutex> check(self->lock);
            if (self->stopped) return;
            here = self->prompter;
          }
          const InteractiveErrorAnswer answer = here->AskHere(request);
          std::lock_guard<std::mutex> done(self->lock);
          pending->answer = answer;
          pending->done = true;
          self->changed.notify_all();
        },
        Qt::QueuedConnection);
    changed.wait(guard, [&] { return pending->done || stopped; });
    return pending->done ? pending->answer : InteractiveErrorAnswer{};
  }
};

CredentialsPrompter::CredentialsPrompter(QWidget* owner, Texts texts, QObject* parent)
    : QObject(parent),
      owner_(owner),
      texts_(std::move(texts)),
      prompt_(&PromptCredentials),
      shared_(std::make_shared<Shared>()) {
  shared_->prompter = this;
}

CredentialsPrompter::~CredentialsPrompter() { Shutdown(); }

void CredentialsPrompter::Install() {
  std::shared_ptr<Shared> shared = shared_;
  SetInteractiveErrorHandler(
      [shared](const InteractiveErrorRequest& request) { return shared->Ask(shared, request); });
}

void CredentialsPrompter::Shutdown() {
  {
    std::lock_guard<std::mutex> guard(shared_->lock);
    if (shared_->stopped) return;
    shared_->stopped = true;
    shared_->changed.notify_all();
  }
  SetInteractiveErrorHandler(nullptr);
}

InteractiveErrorAnswer CredentialsPrompter::Ask(const InteractiveErrorRequest& request) {
  return shared_->Ask(shared_, request);
}

CredentialsRequest CredentialsPrompter::RequestFor(const InteractiveErrorRequest& request,
                                                   const Texts& texts,
                                                   const std::string& lastUser) {
  CredentialsRequest dialog;
  dialog.caption = texts.caption;
  dialog.icon = texts.icon;
  dialog.translationFile = texts.translationFile;
  dialog.instruction = QString::fromStdString(MessageText(kInstructionMessage));
  dialog.connectLine =
      QString::fromStdString(MessageBoxText(kConnectingMessage, HostOf(request.url)));
  dialog.user = lastUser;
  // The answer serves this one request; nothing is kept, so nothing is offered to be saved.
  dialog.save = false;
  dialog.offerSave = false;
  return dialog;
}

InteractiveErrorAnswer CredentialsPrompter::AskHere(const InteractiveErrorRequest& request) {
  const std::string host = HostOf(request.url);
  const CredentialsRequest dialog = RequestFor(request, texts_, lastUser_[host]);
  // The dialog runs its own event loop, in which this object may be destroyed: nothing of it
  // is touched afterwards unless it still exists.
  QPointer<CredentialsPrompter> self(this);
  const Prompt prompt = prompt_;
  const std::optional<CredentialsAnswer> answer = prompt(dialog, owner_.data());
  if (!answer) return {};
  if (self) lastUser_[host] = answer->user;
  return {true, answer->user, answer->password};
}

}  // namespace kvelo
