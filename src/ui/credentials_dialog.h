#pragma once
// The credentials dialog of the provider account sign-in: caption, an optional message (an
// error of the previous attempt or a hint), a banner with the program icon, the instruction
// and the "connecting to" line, the user name, the password, the choice to save it, and the
// provider's contact text with clickable links. The sign-in (scripting) fills the request
// and reads the answer; nothing is stored here.
//
// The contact text comes from a provider's script module: it is shown as plain text in which
// only links survive (an <a href> with an http, https or mailto address, and bare http and
// https addresses); any other markup is shown as text. A click opens the link in the system's
// browser.
//
// User-interface thread only.
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace kvelo {

struct CredentialsRequest {
  QString caption;  // the window caption (the account link's text or the main caption)
  QString message;  // shown above the fields; empty: none
  QString instruction;  // first banner line ("Введите имя пользователя и пароль")
  QString connectLine;  // second banner line ("Подключение к <host>"), cut to 260 pixels
  QIcon icon;           // the program icon; null: a standard one
  std::string translationFile;  // for the dialog's own labels; may not exist
  std::string user;
  std::string password;
  bool save = true;         // the save box starts in this state
  bool offerSave = true;    // false: no save box (the caller keeps nothing)
  std::string contactText;  // the provider's contact text; empty: none
};

struct CredentialsAnswer {
  std::string user;
  std::string password;
  bool save = true;
};

class CredentialsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit CredentialsDialog(const CredentialsRequest& request, QWidget* parent = nullptr);

  // What the fields hold now.
  CredentialsAnswer Answer() const;

  // The 320 × 60 banner: the instruction and the connect line (cut with an ellipsis to 260
  // pixels) at the left, the icon at 48 × 48 on the right.
  static QPixmap Banner(const QIcon& icon, const QString& instruction, const QString& connectLine,
                        const QFont& font);

 signals:
  // A link of the contact text was clicked (and handed to the system's browser).
  void LinkOpened(const QString& address);

 private:
  QString Tr(const char* text) const;
  void OpenLink(const QString& address);

  std::string translationFile_;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* save_ = nullptr;
};

// The contact text as rich text: everything escaped, line breaks kept, and only the links
// described above made clickable.
QString ContactTextToHtml(const std::string& text);

// Shows the dialog modally over owner; the answer when OK was pressed, nullopt when it was
// cancelled.
std::optional<CredentialsAnswer> PromptCredentials(const CredentialsRequest& request,
                                                   QWidget* owner);

}  // namespace kvelo
