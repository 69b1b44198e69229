/*
 * Asks the user for the address of the channel list, either as an entry of a provider directory
 * fetched from the network or as a typed or picked address, and stores it in the settings.
 * Checking a radio starts the directory load; each fetch runs on its own thread and comes back
 * through Deliver to DirectoryLoaded or RecordLoaded on the dialog's thread. accept turns the
 * state of the controls into an applied address, another directory load or a record fetch. While
 * work is under way windowEnabled_ holds back further confirmation, and fetching_ tells reject
 * what it would abandon. Close is the common way out: it sets the result and emits Finished, for
 * which RunProviderDialog waits in an event loop of its own.
 */
#include "ui/provider_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "app/app_log.h"
#include "app/profile.h"
#include "app/translation.h"

namespace kvelo {
namespace {

// The texts of the dialog (translated when shown).
constexpr const char* kProviderRadioText = "Выберите провайдера";
constexpr const char* kAddressRadioText = "Адрес списка каналов (файл M3U)";
constexpr const char* kAddressHint = "http://...";
constexpr const char* kOkText = "OK";
constexpr const char* kCancelText = "Отмена";
// The first letter is a Latin "C", as the text has always been written: translation files
// key on the exact bytes.
constexpr const char* kRetryQuestion = "Cписок не загружен! Повторить попытку?";
constexpr const char* kAddressNotFound = "Адрес списка каналов не найден!";
constexpr const char* kSettingsNotSaved = "Не удаётся сохранить настройки!";
constexpr const char* kPlaylistPattern = "*.m3u;*.m3u8";

// Window size (the client area, at least) and the icon's size.
constexpr int kClientWidth = 393;
constexpr int kClientHeight = 187;
constexpr int kIconSize = 48;
// The drop-down opens by itself this long after a list of several entries arrived; OK is
// pressed this long after a file was picked.
constexpr int kDropDownDelayMs = 500;
constexpr int kPressOkAfterBrowseMs = 600;

}  // namespace

// Collects what the dialog needs from the running profile, so that the dialog works from its
// inputs and does not look these paths and settings up itself.
ProviderDialogInputs ProfileProviderDialogInputs(const SettingsStore& store,
                                                 bool startedWithoutArguments) {
  ProviderDialogInputs inputs;
  inputs.caption = QString::fromStdString(AppTitle());
  inputs.icon = QApplication::windowIcon();
  inputs.translationFile = FilePathNoCreate(AppFile::kTranslation);
  inputs.sources = ProviderSourcesFromSettings(store);
  inputs.store = store;
  inputs.playlistCacheFile = FilePathNoCreate(AppFile::kPlaylistCache);
  inputs.startedWithoutArguments = startedWithoutArguments;
  return inputs;
}

ProviderDialog::ProviderDialog(ProviderDialogInputs inputs, QWidget* parent)
    : QDialog(parent), inputs_(std::move(inputs)) {
  std::error_code ignored;
  // The form of exists that takes an error code does not throw: a file that cannot be examined
  // simply counts as no translation.
  const bool translated = std::filesystem::exists(inputs_.translationFile, ignored);
  start_ = PrepareProviderDialog(inputs_.sources, !inputs_.store.ProfileName().empty(), translated);
  directoryAddress_ = start_.directoryAddress;
  // Must be set before a radio is checked below, since ProviderRadioChosen reads it to decide
  // whether to load.
  providerAllowed_ = start_.directoryAvailable;
  setWindowTitle(inputs_.caption);
  BuildControls();
  // Checking a radio runs its handler: the provider radio starts the directory load.
  (start_.addressRadio ? addressRadio_ : providerRadio_)->setChecked(true);
  // Needed when the provider radio is checked with no directory available: then neither the
  // address handler nor a load has set the states.
  UpdateStates();
}

ProviderDialog::~ProviderDialog() {
  // First of all: after this no fetch completion can post to the dialog any more.
  fetch_.Abandon();
  // A dialog destroyed without passing through Close removes the list file itself. The error code
  // keeps a missing file from throwing out of the destructor.
  if (!closed_) {
    std::error_code ignored;
    std::filesystem::remove(inputs_.sources.listFile, ignored);
  }
}

QString ProviderDialog::Tr(const char* text) const {
  return QString::fromStdString(TranslateText(text, inputs_.translationFile));
}

void ProviderDialog::BuildControls() {
  auto* icon = new QLabel(this);
  const QIcon programIcon =
      inputs_.icon.isNull() ? style()->standardIcon(QStyle::SP_MediaPlay) : inputs_.icon;
  setWindowIcon(programIcon);
  icon->setPixmap(programIcon.pixmap(kIconSize, kIconSize));
  icon->setFixedSize(kIconSize, kIconSize);

  providerRadio_ = new QRadioButton(Tr(kProviderRadioText), this);
  providerRadio_->setObjectName("providerRadio");
  countLabel_ = new QLabel(this);
  countLabel_->setObjectName("countLabel");
  countLabel_->hide();
  providerList_ = new QComboBox(this);
  providerList_->setObjectName("providerList");
  providerList_->setMaxVisibleItems(20);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
  progress_->setRange(0, 0);  // marquee
  progress_->setTextVisible(false);
  // The list and the progress bar take turns in one place of fixed height, so the window does not
  // shift when a fetch starts or ends.
  listPlace_ = new QStackedWidget(this);
  listPlace_->setObjectName("listPlace");
  listPlace_->addWidget(providerList_);
  listPlace_->addWidget(progress_);
  listPlace_->setFixedHeight(providerList_->sizeHint().height());

  addressRadio_ = new QRadioButton(Tr(kAddressRadioText), this);
  addressRadio_->setObjectName("addressRadio");
  addressField_ = new QLineEdit(this);
  addressField_->setObjectName("addressField");
  addressField_->setPlaceholderText(Tr(kAddressHint));
  // Completes typed text against the file system, so the field takes a local path as well as a web
  // address. The model belongs to the completer and goes with it.
  auto* completer = new QCompleter(this);
  auto* files = new QFileSystemModel(completer);
  files->setRootPath(QString());
  completer->setModel(files);
  addressField_->setCompleter(completer);
  browseButton_ = new QToolButton(this);
  browseButton_->setObjectName("browseButton");
  browseButton_->setText("…");
  browseButton_->setFixedHeight(addressField_->sizeHint().height());

  okButton_ = new QPushButton(Tr(kOkText), this);
  okButton_->setObjectName("okButton");
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(Tr(kCancelText), this);
  cancelButton_->setObjectName("cancelButton");
  // An auto-default button takes over Enter when it has the focus; this keeps Enter on OK.
  cancelButton_->setAutoDefault(false);

  auto* providerRow = new QHBoxLayout;
  providerRow->addWidget(providerRadio_);
  providerRow->addWidget(countLabel_);
  providerRow->addStretch();
  auto* addressRow = new QHBoxLayout;
  addressRow->addWidget(addressField_, 1);
  addressRow->addWidget(browseButton_);
  // The fields sit under their radio's text, indented by the width of the radio's mark.
  const int indent = style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                     style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
  auto* choices = new QVBoxLayout;
  choices->setSpacing(4);
  choices->addLayout(providerRow);
  auto* listRow = new QHBoxLayout;
  listRow->addSpacing(indent);
  listRow->addWidget(listPlace_, 1);
  choices->addLayout(listRow);
  choices->addSpacing(8);
  choices->addWidget(addressRadio_);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addSpacing(indent);
  fieldRow->addLayout(addressRow, 1);
  choices->addLayout(fieldRow);
  choices->addStretch();

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 12, 10);
  grid->setHorizontalSpacing(14);
  grid->addWidget(icon, 0, 0, Qt::AlignTop);
  grid->addLayout(choices, 0, 1);
  grid->addLayout(buttons, 1, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  // The window keeps its classic size unless the fonts need more.
  setFixedSize(sizeHint().expandedTo(QSize(kClientWidth, kClientHeight)));

  // Connected only after the controls are built and before the constructor checks a radio, so that
  // this first check already runs the handler. Later, each return to this radio loads the
  // directory afresh unless a fetch is running; the address radio going off refreshes the states.
  connect(providerRadio_, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    providerList_->setFocus();
    if (!fetch_.Busy()) ProviderRadioChosen();
  });
  connect(addressRadio_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) addressField_->setFocus();
    UpdateStates();
  });
  connect(browseButton_, &QToolButton::clicked, this, &ProviderDialog::Browse);
  connect(okButton_, &QPushButton::clicked, this, &ProviderDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &ProviderDialog::reject);
}

void ProviderDialog::ProviderRadioChosen() {
  if (!providerAllowed_) return;
  StartDirectoryLoad();
}

// Empties the old list, locks the window except for cancelling, and fetches the directory at
// directoryAddress_. That address is the starting one at first and the chosen sub-directory after
// a step down.
void ProviderDialog::StartDirectoryLoad() {
  if (fetch_.Busy()) return;
  directory_ = {};
  providerList_->clear();
  countLabel_->hide();
  ShowFetching(true);
  SetWindowEnabled(false);
  fetching_ = FetchKind::kDirectory;
  const bool started = fetch_.StartDirectory(inputs_.sources, directoryAddress_,
                                             Deliver(&ProviderDialog::DirectoryLoaded));
  // A fetch that could not start is treated as one that brought nothing, so both cases reach the
  // same retry question.
  if (!started) DirectoryLoaded({});
}

// Wraps either result handler as a completion for the fetch. Each call takes a new serial number,
// so making a completion also outdates all earlier ones: if number 3 is queued and reject raises
// the counter to 4, result 3 is dropped on arrival.
template <typename Value>
std::function<void(Value)> ProviderDialog::Deliver(void (ProviderDialog::*handler)(Value)) {
  // The completion runs on the fetch thread, and only while the dialog is alive (the
  // destructor abandons the fetch first); it queues the result for this thread, tagged with
  // the fetch's serial number so that a result queued just before an abandonment is dropped.
  const int serial = ++fetchSerial_;
  return [this, serial, handler](Value result) {
    QMetaObject::invokeMethod(
        this,
        [this, serial, handler, result = std::move(result)]() mutable {
          // Compared on the dialog's thread, where the counter is also changed, so no lock is
          // needed. The lambda is mutable so that the result can be moved on to the handler.
          if (serial == fetchSerial_) (this->*handler)(std::move(result));
        },
        Qt::QueuedConnection);
  };
}

void ProviderDialog::DirectoryLoaded(ProviderDirectory directory) {
  fetching_ = FetchKind::kNone;
  if (closed_ || !providerRadio_->isChecked()) return;
  if (directory.entries.empty()) {
    // Both attempts gave nothing: ask whether to start over.
    ShowFetching(false);
    // The box runs its own event loop, in which the dialog can be closed; hence the second look at
    // closed_ right after it.
    const auto answer = QMessageBox::warning(this, inputs_.caption, Tr(kRetryQuestion),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (closed_) return;
    if (answer == QMessageBox::Yes) {
      StartDirectoryLoad();
      return;
    }
    SetWindowEnabled(true);
    GiveUpProviderChoice();
    return;
  }
  directory_ = std::move(directory);
  // Rows are added in the order of the entries, so a row's index is also the entry's index; accept
  // passes it on in that sense. Sorting the box would break this.
  for (const ProviderEntry& entry : directory_.entries) {
    providerList_->addItem(QString::fromStdString(entry.name));
  }
  // -1 leaves no row selected, so the user has to pick one.
  providerList_->setCurrentIndex(
      SelectFirstEntryAfterLoad(directory_, start_.preset.exists, directoryAddress_) ? 0 : -1);
  ShowFetching(false);
  countLabel_->setText("(" + QString::number(directory_.entries.size()) + ")");
  countLabel_->show();
  // Has to come before the automatic accept below, which does nothing while the window is
  // disabled.
  SetWindowEnabled(true);
  providerList_->setFocus();
  if (AutoConfirmAfterLoad(directory_, providerList_->currentIndex(),
                           inputs_.startedWithoutArguments)) {
    // The lone entry is the choice (OK with nothing selected would apply nothing).
    providerList_->setCurrentIndex(0);
    accept();
    return;
  }
  if (directory_.entries.size() > 1) {
    QPointer<QComboBox> list = providerList_;
    // In the meantime the dialog may have closed or begun another fetch, which disables the list,
    // so everything is checked again when the timer fires.
    QTimer::singleShot(kDropDownDelayMs, this, [this, list] {
      if (list && !closed_ && list->isEnabled() && isVisible()) list->showPopup();
    });
  }
}

void ProviderDialog::RecordLoaded(std::optional<std::string> address) {
  fetching_ = FetchKind::kNone;
  if (closed_) return;
  ShowFetching(false);
  // With no address found, the list and its selection are kept, so another entry can be tried at
  // once.
  if (!address) {
    SetWindowEnabled(true);
    QMessageBox::information(this, inputs_.caption, Tr(kAddressNotFound));
    return;
  }
  // The window is still disabled from accept; ApplyAddress enables it again only if saving fails.
  ApplyAddress(*address);
}

void ProviderDialog::ShowFetching(bool fetching) {
  listPlace_->setCurrentWidget(fetching ? static_cast<QWidget*>(progress_) : providerList_);
}

// Sets a flag rather than disabling the dialog itself: Cancel must stay usable, and accept tests
// the same flag, so a delayed confirmation is held back as well.
void ProviderDialog::SetWindowEnabled(bool enabled) {
  windowEnabled_ = enabled;
  UpdateStates();
}

void ProviderDialog::UpdateStates() {
  // Отмена stays usable while a fetch runs: it is how a fetch is abandoned.
  const bool address = addressRadio_->isChecked();
  providerRadio_->setEnabled(windowEnabled_ && providerAllowed_);
  addressRadio_->setEnabled(windowEnabled_);
  addressField_->setEnabled(windowEnabled_ && address);
  browseButton_->setEnabled(windowEnabled_ && address);
  // An empty list stays disabled even when the provider radio is chosen.
  providerList_->setEnabled(windowEnabled_ && !address && providerList_->count() > 0);
  okButton_->setEnabled(windowEnabled_);
  cancelButton_->setEnabled(!closed_);
}

// The provider list cannot be had: the address choice remains.
void ProviderDialog::GiveUpProviderChoice() {
  ShowFetching(false);
  providerAllowed_ = false;
  addressRadio_->setChecked(true);
  // By now the field is enabled through the radio's handler and can take the focus. If the radio
  // was already checked its handler did not run, hence the UpdateStates that follows.
  addressField_->setFocus();
  UpdateStates();
}

// Carries out the present choice without calling the base class, because an accepted dialog may
// still have to fetch. It closes only through ApplyAddress, once the address is saved.
void ProviderDialog::accept() {
  if (closed_ || !windowEnabled_) return;
  // Locked before anything else, so a second press cannot act on the same choice; every path below
  // either unlocks the window again or leads to a fetch or to closing.
  SetWindowEnabled(false);
  const ProviderChoice choice = DecideProviderChoice(addressRadio_->isChecked(),
                                                     addressField_->text().trimmed().toStdString(),
                                                     directory_, providerList_->currentIndex());
  switch (choice.action) {
    case ProviderChoiceAction::kApply:
      ApplyAddress(choice.address);
      return;
    case ProviderChoiceAction::kLoadSubDirectory:
      // The new address replaces the old one for good, so a retry or a later reload fetches the
      // sub-directory, not the starting directory.
      directoryAddress_ = choice.directoryAddress;
      providerRadio_->setChecked(true);
      StartDirectoryLoad();
      return;
    case ProviderChoiceAction::kFetchRecord: {
      ShowFetching(true);
      fetching_ = FetchKind::kRecord;
      const bool started =
          fetch_.StartRecord(choice.recordAddress, Deliver(&ProviderDialog::RecordLoaded));
      // Goes the way of a failed fetch: the window is unlocked and the user is told that no
      // address was found.
      if (!started) RecordLoaded(std::nullopt);
      return;
    }
    case ProviderChoiceAction::kNothing:
      SetWindowEnabled(true);
      return;
  }
}

void ProviderDialog::ApplyAddress(const std::string& address) {
  // On a failed write the dialog stays open with the choice intact, so the user can try again or
  // cancel.
  if (!ApplyProviderAddress(inputs_.store, address)) {
    AppLog::Write("provider choice not saved: write failed");
    SetWindowEnabled(true);
    QMessageBox::warning(this, inputs_.caption, Tr(kSettingsNotSaved));
    return;
  }
  // Stored before Close, whose Finished signal may lead a listener to read it.
  appliedAddress_ = address;
  Close(true);
}

// Serves both Cancel and Escape. During a fetch the first press only stops the fetch, and it takes
// another to close the dialog.
void ProviderDialog::reject() {
  if (closed_) return;
  if (fetching_ != FetchKind::kNone) {
    // Abandon the fetch; its result, whenever it comes, is dropped. A directory that could
    // not be waited for leaves the address choice; an abandoned record leaves the list.
    const FetchKind abandoned = fetching_;
    fetching_ = FetchKind::kNone;
    ++fetchSerial_;
    fetch_.Abandon();
    SetWindowEnabled(true);
    if (abandoned == FetchKind::kDirectory) {
      GiveUpProviderChoice();
    } else {
      ShowFetching(false);
    }
    return;
  }
  Close(false);
}

// The window's own close button ends the dialog even during a fetch; the base class would call
// reject, which would only abandon the fetch.
void ProviderDialog::closeEvent(QCloseEvent* event) {
  Close(false);
  event->accept();
}

void ProviderDialog::Browse() {
  const QString pattern = kPlaylistPattern;
  // Builds "*.m3u, *.m3u8 (*.m3u *.m3u8)" from the pattern, followed by an entry for all files; Qt
  // wants the patterns inside the brackets separated by spaces.
  const QString filters = QString(pattern).replace(";", ", ") + " (" +
                          QString(pattern).replace(";", " ") + ");;*.* (*)";
  QFileDialog dialog(this, inputs_.caption, QString(), filters);
  // Also admits a typed name that no file has.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || closed_) return;
  const std::string chosen = dialog.selectedFiles().front().toStdString();
  addressField_->setText(
      QString::fromStdString(AddressFromChosenFile(chosen, inputs_.playlistCacheFile)));
  // The picked address stands in the field for a moment before it is confirmed. If the user has
  // turned to the provider radio by then, nothing is confirmed for them.
  QTimer::singleShot(kPressOkAfterBrowseMs, this, [this] {
    if (!closed_ && addressRadio_->isChecked()) accept();
  });
}

// Runs once. The flag is set before all else, so a call that comes back in while the dialog is
// closing, or a timer that fires later, finds it closed.
void ProviderDialog::Close(bool applied) {
  if (closed_) return;
  closed_ = true;
  SetWindowEnabled(false);
  fetch_.Abandon();
  // The settings are finished and result_ is set before the signal goes out, so a listener finds
  // both in their final state.
  result_ = CloseProviderDialog(inputs_.store, inputs_.sources, applied);
  QDialog::done(result_);
  emit Finished(result_);
}

int RunProviderDialog(ProviderDialogInputs inputs, QWidget* parent) {
  AppLog::Write("begin preconf");
  // Refers into inputs, which is moved into the dialog below, so it may be used only before that
  // point.
  const SettingsStore& store = inputs.store;
  if (!store.ProfileName().empty()) {
    // Writes the address back as it was read, so a setting that was missing is now present as an
    // empty text.
    store.WriteTextPrefixed(kPlaylistAddressKey, store.ReadTextPrefixed(kPlaylistAddressKey, ""));
  }
  ProviderDialog dialog(std::move(inputs), parent);
  // Over a running player the windows behind wait for the choice (their keys would switch
  // channels meanwhile).
  if (parent) dialog.setWindowModality(Qt::ApplicationModal);
  AppLog::Write("preconf form created");
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  AppLog::Write("preconf form shown, waiting");
  // The dialog can already be closed here: a directory load that fails to start asks its question
  // inside the constructor, in a loop of its own. Finished would then have gone out before the
  // connection, and the loop would never end.
  if (dialog.Result() == kProviderDialogOpen) {
    QEventLoop loop;
    QObject::connect(&dialog, &ProviderDialog::Finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const int result = dialog.Result();
  AppLog::Write("preconf done, responce=" + std::to_string(result));
  return result;
}

}  // namespace kvelo
