#pragma once
// The provider dialog of the first start (or of a start with "/preconf"): a provider chosen
// from the provider directory, or a channel-list address (file or URL) typed or picked. The
// choice is written as the profile's "url-m3u" (and "url-tvg" erased) when OK is accepted.
// The decisions live in channels/provider_directory.h; the downloads run on ProviderFetch
// threads, whose results are posted to this dialog's thread, and a Cancel or a close while
// one runs abandons it (it never reaches the dialog afterwards).
//
// User-interface thread only.
#include <QDialog>
#include <QIcon>
#include <QString>
#include <functional>
#include <string>

#include "app/settings_store.h"
#include "channels/provider_directory.h"
#include "channels/provider_fetch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace kvelo {

// Everything the dialog reads; nothing else is looked up.
struct ProviderDialogInputs {
  QString caption;                       // window and message-box caption (AppTitle)
  QIcon icon;                            // the program icon; null: a standard one
  std::string translationFile;           // the ".lng" file (may not exist)
  ProviderSources sources;               // where directories come from
  SettingsStore store;                   // where the choice is written
  std::string playlistCacheFile;         // the "…" button refuses this file
  bool startedWithoutArguments = false;  // "auto-ok" applies only then
};

// The inputs of the current profile (AppTitle, FilePath 1/5/7/10, the built-in addresses of
// the settings).
ProviderDialogInputs ProfileProviderDialogInputs(const SettingsStore& store,
                                                 bool startedWithoutArguments);

class ProviderDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ProviderDialog(ProviderDialogInputs inputs, QWidget* parent = nullptr);
  ~ProviderDialog() override;

  // 0 while open, 1 closed without applying, 2 applied (ProviderDialogResult).
  int Result() const { return result_; }
  // The channel-list address written when the result is 2.
  const std::string& AppliedAddress() const { return appliedAddress_; }
  // A directory or record fetch is running (and has not been abandoned).
  bool Fetching() const { return fetching_ != FetchKind::kNone; }

 signals:
  // Emitted once, when the dialog closes (any way), with Result().
  void Finished(int result);

 protected:
  void accept() override;  // OK and Enter: ApplyProviderChoice
  void reject() override;  // Отмена and Escape
  void closeEvent(QCloseEvent* event) override;

 private:
  QString Tr(const char* text) const;
  void BuildControls();
  void ProviderRadioChosen();
  void StartDirectoryLoad();
  template <typename Value>
  std::function<void(Value)> Deliver(void (ProviderDialog::*handler)(Value));
  void DirectoryLoaded(ProviderDirectory directory);
  void RecordLoaded(std::optional<std::string> address);
  void ShowFetching(bool fetching);
  void SetWindowEnabled(bool enabled);
  void UpdateStates();
  void GiveUpProviderChoice();
  void ApplyAddress(const std::string& address);
  void Browse();
  void Close(bool applied);

  enum class FetchKind { kNone, kDirectory, kRecord };

  ProviderDialogInputs inputs_;
  ProviderDialogStart start_;
  std::string directoryAddress_;  // "list-url", or the "ulst" chosen last
  ProviderDirectory directory_;   // the entries in the list
  bool windowEnabled_ = true;
  bool providerAllowed_ = true;  // false once loading gave nothing (or nothing can be loaded)
  bool closed_ = false;
  FetchKind fetching_ = FetchKind::kNone;  // what the running fetch is for
  int fetchSerial_ = 0;  // of the latest fetch; the results of earlier ones are dropped
  int result_ = kProviderDialogOpen;
  std::string appliedAddress_;
  ProviderFetch fetch_;

  QRadioButton* providerRadio_ = nullptr;
  QLabel* countLabel_ = nullptr;
  QStackedWidget* listPlace_ = nullptr;
  QComboBox* providerList_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QRadioButton* addressRadio_ = nullptr;
  QLineEdit* addressField_ = nullptr;
  QToolButton* browseButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
};

// The start-up's provider step: logs "begin preconf"; with a profile name writes the prefixed
// "url-m3u" back (so the settings file holds it); creates the dialog (log "preconf form
// created"), shows it (log "preconf form shown, waiting"), runs the event loop until it
// closes, logs "preconf done, responce=" + the result and returns it (2 = ProviderApplied).
// parent: the window the dialog belongs to (the main window once it is shown; none during the
// start-up); the dialog comes to the front above it.
int RunProviderDialog(ProviderDialogInputs inputs, QWidget* parent = nullptr);

}  // namespace kvelo
