#pragma once
// The player's answer to an HTTP request that needs the user (401 from the server, 407 from a
// proxy, while the client's interactive errors are on): the credentials dialog over the owner
// window, on the user-interface thread. The HTTP client calls the handler on the thread that
// sent the request (the list download's worker, typically); the request is handed to the
// user-interface thread and the calling thread waits for the user's answer.
//
// The wait ends early, with "do not retry", once Shutdown has run, so that a shutdown can join
// the threads that may be waiting here (a blocking queued call would hold them until the
// user-interface thread answered, which it cannot while it joins them). Nothing is stored: the
// answer goes to that one request; only the user name is remembered per host for the next
// prompt of the run.
//
// The object lives on the user-interface thread and is created and destroyed there; Ask may
// be called from any thread.
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ui/credentials_dialog.h"
#include "util/http_client.h"

namespace kvelo {

class CredentialsPrompter : public QObject {
  Q_OBJECT

 public:
  struct Texts {
    QString caption;              // the dialog's caption (AppTitle)
    QIcon icon;                   // the program icon; null: a standard one
    std::string translationFile;  // may not exist
  };
  // Shows the dialog and returns the answer (nullopt when cancelled). Replaceable for tests of
  // the hand-over; by default PromptCredentials over the owner.
  using Prompt =
      std::function<std::optional<CredentialsAnswer>(const CredentialsRequest&, QWidget* owner)>;

  // owner: the dialogs' parent (the main window); may be null or go away before this object.
  CredentialsPrompter(QWidget* owner, Texts texts, QObject* parent = nullptr);
  ~CredentialsPrompter() override;  // Shutdown

  void SetPrompt(Prompt prompt) { prompt_ = std::move(prompt); }

  // Makes this the HTTP client's interactive error handler (SetInteractiveErrorHandler).
  void Install();
  // Removes the handler and answers every waiting and every later request "do not retry" at
  // once; a dialog not shown yet is never shown. Idempotent.
  void Shutdown();

  // The answer for one request. On the user-interface thread the dialog is shown at once;
  // from another thread the request is queued to the user-interface thread and this waits
  // until the user answered or Shutdown ran. Thread-safe.
  InteractiveErrorAnswer Ask(const InteractiveErrorRequest& request);

  // The dialog's request for an HTTP request: caption, icon, the instruction (message 24) and
  // "connecting to" line (message 25 with the host), the user name of the last answer for
  // that host. Pure apart from the message table's translation.
  static CredentialsRequest RequestFor(const InteractiveErrorRequest& request, const Texts& texts,
                                       const std::string& lastUser);

 private:
  struct Shared;
  InteractiveErrorAnswer AskHere(const InteractiveErrorRequest& request);

  QPointer<QWidget> owner_;
  Texts texts_;
  Prompt prompt_;
  // Shared with the installed handler and the queued requests, which may outlive this object.
  std::shared_ptr<Shared> shared_;
  std::map<std::string, std::string> lastUser_;  // host → user name; user-interface thread only
};

}  // namespace kvelo
