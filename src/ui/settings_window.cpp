/*
 * Drives the settings window from construction to shutdown. Four tab pages and a keyed binder are
 * created together, LoadSettings fills them from the settings holders at start-up, and a 100 ms
 * timer then shows the holders again while the window is open. Changes travel the other way
 * through the binder, whose changed signal makes UpdateOffered mark afresh which keys count as
 * offered. Settings that need a restart go through a plan that either flips the box back or hides
 * the window and restarts the player. Closing only hides the window, and the binder has to outlive
 * the pages.
 */
#include "ui/settings_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/profile.h"
#include "app/settings_state.h"
#include "app/settings_store.h"
#include "app/translation.h"
#include "channels/playlist_loader.h"
#include "maintenance/statistics_opt_out.h"
#include "ui/settings_about_page.h"
#include "ui/settings_advanced_page.h"
#include "ui/settings_binder.h"
#include "ui/settings_channel_page.h"
#include "ui/settings_general_page.h"
#include "ui/settings_widgets.h"
#include "ui/translate_window.h"
#include "util/net_helpers.h"
#include "util/text.h"

namespace kvelo {
namespace {

// The length is passed on because a string_view need not end in a zero byte; the bytes are read as
// UTF-8, which the Russian texts need.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// The key a restart control holds; null for "Выбрать провайдера".
const char* RestartKey(RestartControl control) {
  switch (control) {
    case RestartControl::kEngineSwitch:
      return "usedshow";
    case RestartControl::kAllSettings:
      return "expertmode";
    case RestartControl::kRewind:
      return "rec-delay";
    case RestartControl::kCompactPanel:
      return "panel-mini";
    case RestartControl::kUpdateCheck:
      return "update-check";
    case RestartControl::kRemoteControl:
      return "rcserv";
    case RestartControl::kPreprocessor:
      return "hlsget";
    case RestartControl::kNone:
    case RestartControl::kChooseProvider:
      break;
  }
  return nullptr;
}

// Processes events for about ms milliseconds.
void PumpEventsFor(int ms) {
  // With nothing pending processEvents returns at once, so the loop spins until the time is up.
  // The 10 limits one call to about 10 ms, which keeps the overshoot small unless a single handler
  // takes longer.
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kQuestion:
      return QMessageBox::Question;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString MenuCaption(int command) {
  const MenuItemTemplate* item = FindMenuItem(command);
  // A command without a menu item gives an empty caption.
  if (!item) return {};
  std::string caption = TranslateText(item->caption);
  // The key name follows a tab: "Play\tF5" becomes "Play". Without a tab, find returns npos and
  // substr keeps the whole caption.
  return Q(caption.substr(0, caption.find('\t')));
}

// The binder is built from inputs_, as the parameter has already been moved from by then. This
// depends on inputs_ being declared before binder_ in the class, since members are initialised in
// declaration order.
SettingsWindow::SettingsWindow(SettingsWindowInputs inputs, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      inputs_(std::move(inputs)),
      binder_(std::make_unique<SettingsBinder>(inputs_.table, inputs_.holders)) {
  // Registered by full name so that signals carrying these types also work over queued
  // connections, which look the type up at run time.
  qRegisterMetaType<kvelo::Sender>("kvelo::Sender");
  qRegisterMetaType<kvelo::CommonSetting>("kvelo::CommonSetting");
  setWindowTitle(Caption());
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  // Building comes first: the wiring needs close_ and the "expertmode" control to exist.
  BuildWindow();
  WireWindowControls();
  // Only the interval is set here; ShowSettings starts the timer and HideSettings stops it, so a
  // hidden window costs no polling.
  visibilityTimer_.setInterval(100);
  connect(&visibilityTimer_, &QTimer::timeout, this, [this] {
    RefreshControls();
    UpdateSettingsVisibility();
  });
  // Visibility is settled before adjustSize, so that hidden controls do not count towards the
  // first size.
  UpdateSettingsVisibility();
  adjustSize();
}

SettingsWindow::~SettingsWindow() {
  // Posted steps no longer run; the worker stops waiting for them and ends.
  *alive_ = false;
  stopMatcher_ = true;
  // A std::thread destroyed while still joinable ends the program, so the join must stay. It also
  // ensures that the worker has finished before the members it uses go away.
  if (matcher_.joinable()) matcher_.join();
  // The pages go while the binder they write through is still there; taking them down
  // changes nothing the window shows (the page control's change is not a user's).
  visibilityTimer_.stop();
  pages_->blockSignals(true);
  // Left to the QWidget destructor, the pages would be deleted only after binder_, which is
  // destroyed with the other members.
  delete pages_;
}

void SettingsWindow::BuildWindow() {
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(5, 5, 5, 5);
  window->setSpacing(5);
  pages_ = new QTabWidget(this);
  general_ = new SettingsGeneralPage(*this);
  advanced_ = new SettingsAdvancedPage(*this);
  channel_ = new SettingsChannelPage(*this);
  about_ = new SettingsAboutPage(*this);
  // The order of the tabs fixes the page numbers ShowSettings takes: 0 for "Общие" up to 3 for "О
  // программе".
  pages_->addTab(general_, QString::fromUtf8("Общие"));
  pages_->addTab(advanced_, QString::fromUtf8("Дополнительно"));
  pages_->addTab(channel_, QString::fromUtf8("Канал"));
  pages_->addTab(about_, QString::fromUtf8("О программе"));
  binder_->Adopt("cfgpage", pages_);
  window->addWidget(pages_, 1);
  auto* bottom = new QHBoxLayout;
  // The cast is unchecked, so the table has to keep "expertmode" as a check box.
  allSettings_ = static_cast<QCheckBox*>(binder_->Create("expertmode", this));
  close_ = new QPushButton(QString::fromUtf8("Закрыть"), this);
  close_->setMinimumWidth(75);
  bottom->addWidget(allSettings_);
  bottom->addStretch(1);
  bottom->addWidget(close_);
  window->addLayout(bottom);
}

void SettingsWindow::WireWindowControls() {
  connect(close_, &QPushButton::clicked, this, [this] { HideSettings(); });
  // This restart box stands in the window's own bottom row, outside the pages, so it is wired
  // here.
  binder_->OnChange("expertmode", [this] { RestartForSetting(RestartControl::kAllSettings); });
  // What is written "only while its control is offered and off" follows every change at once
  // (a restart control's change goes straight into the shutdown).
  connect(binder_.get(), &SettingsBinder::changed, this, [this] { UpdateOffered(); });
}

QWidget* SettingsWindow::ControlFor(std::string_view key) const { return binder_->Control(key); }

QString SettingsWindow::Caption() const { return MenuCaption(kCmdSettings); }

MessageAnswer SettingsWindow::Ask(std::string_view text, MessageIcon icon, MessageButtons buttons,
                                  const QString& caption) {
  // A supplied showMessage replaces the box entirely; it gets no caption, so the caption argument
  // has no effect then.
  if (inputs_.showMessage) return inputs_.showMessage(text, icon, buttons);
  QMessageBox::StandardButtons shown = QMessageBox::Ok;
  if (buttons == MessageButtons::kOkCancel) shown = QMessageBox::Ok | QMessageBox::Cancel;
  if (buttons == MessageButtons::kYesNo) shown = QMessageBox::Yes | QMessageBox::No;
  if (buttons == MessageButtons::kYesNoCancel) {
    shown = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  // The box gets this window as parent only while it is visible. RestartForSetting may hide the
  // window before its address message, and that box then stands on its own.
  QMessageBox box(BoxIcon(icon), caption.isEmpty() ? Caption() : caption, Q(text), shown,
                  isVisible() ? this : nullptr);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageAnswer::kYes;
    case QMessageBox::No:
      return MessageAnswer::kNo;
    case QMessageBox::Cancel:
      return MessageAnswer::kCancel;
    default:
      return MessageAnswer::kOk;
  }
}

// ---- start-up ----------------------------------------------------------------------------

void SettingsWindow::EngineReady(int generation, const std::string& versionText) {
  // The generation is kept because LoadSettings applies the limits a second time, after the stored
  // values have arrived.
  engineGeneration_ = generation;
  about_->EngineReady(versionText);
  ApplyEngineLimits();
}

void SettingsWindow::ApplyEngineLimits() {
  general_->EngineReady(engineGeneration_);
  advanced_->EngineReady(engineGeneration_);
  channel_->EngineReady(engineGeneration_);
  UpdateOffered();
}

void SettingsWindow::LoadSettings() {
  // The list is filled first, because its entries are what the stored interface is checked against
  // below.
  general_->FillInterfaces();
  // A stored interface that is not there any more (or the default "?") gives way to the
  // interface of the provider's subnet, else "Auto".
  auto* interfaces = binder_->ControlAs<QComboBox>("miff");
  std::vector<std::string> entries;
  for (int i = 0; i < interfaces->count(); ++i) {
    entries.push_back(interfaces->itemText(i).toStdString());
  }
  // Without a store the subnet is empty, and the choice rests on the stored value and the entries
  // alone.
  const std::string subnet =
      inputs_.holders.store ? inputs_.holders.store->Read("lansubnet") : std::string();
  const std::string miff = binder_->Value("miff");
  const std::string chosen = MulticastInterfaceChoice(miff, entries, subnet);
  // Written only when the choice differs, so a stored interface that is still valid causes no
  // change.
  if (chosen != miff) binder_->Change("miff", chosen);
  if (auto* devices = binder_->ControlAs<RefillingComboBox>("audio-card")) devices->Refill();
  const std::string executable =
      inputs_.executablePath.empty() ? Profile().executablePath : inputs_.executablePath;
  about_->ApplyUpdatePlugin(UpdatePluginPresent(executable));
  advanced_->LoadStartWithSystem();
  // What the engine cannot do stays off, whatever the file said.
  ApplyEngineLimits();
  binder_->ShowAll();
  binder_->Show("cfgpage");
  channel_->Refresh();
  // With false nothing is asked: addresses the user has already opted out of are cleared, and the
  // button is shown or hidden to match.
  StatisticsOptOut(false);
  UpdateSettingsVisibility();
}

void SettingsWindow::CompactSettingsLayout() {
  // The guard makes a second call harmless; otherwise the pages would be rearranged and the window
  // moved again.
  if (compact_) return;
  compact_ = true;
  // Taken before the pages shrink, for the move at the end.
  const int before = height();
  general_->ApplyCompactLayout();
  advanced_->ApplyCompactLayout();
  channel_->ApplyCompactLayout();
  about_->ApplyCompactLayout();
  UpdateSettingsVisibility();
  // The pages' new layouts decide the window's size; the window keeps its lower edge.
  for (QWidget* page : {static_cast<QWidget*>(general_), static_cast<QWidget*>(advanced_),
                        static_cast<QWidget*>(channel_), static_cast<QWidget*>(about_)}) {
    page->layout()->activate();
    page->updateGeometry();
  }
  pages_->updateGeometry();
  // The inner layouts were activated first, since the window's own size hint is computed from
  // theirs; in the other order resize would use stale sizes.
  layout()->invalidate();
  layout()->activate();
  resize(sizeHint());
  // If the height falls from 600 to 450, the window moves down by 150 and its lower edge stays in
  // place.
  move(pos() + QPoint(0, before - height()));
}

// ---- showing and hiding --------------------------------------------------------------------

QPoint SettingsWindow::CentredPosition(const QRect& reference, const QSize& size,
                                       const QRect& screen) {
  // For a reference at left 100 and 800 wide, a window 400 wide gets 100 + 400 / 2 = 300.
  int left = reference.left() + (reference.width() - size.width()) / 2;
  int top = reference.top() + (reference.height() - size.height()) / 2;
  // The right edge is limited first and the left edge last, so the left wins when the window is
  // too wide. On a screen from 0 to 1000, a window 1200 wide is first put at −200 or further left,
  // then at 0, which keeps its title and upper left corner reachable.
  left = std::max(std::min(left, screen.left() + screen.width() - size.width()), screen.left());
  top = std::max(std::min(top, screen.top() + screen.height() - size.height()), screen.top());
  return {left, top};
}

void SettingsWindow::ShowSettings(int page) {
  QWidget* reference = inputs_.referenceWindow ? inputs_.referenceWindow() : nullptr;
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect virtualScreen = screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
  // A missing or hidden reference window gives way to the usable area of the primary screen, and
  // without any screen to a fixed 1024 × 768 rectangle.
  const QRect around = reference && reference->isVisible() ? reference->frameGeometry()
                       : screen                            ? screen->availableGeometry()
                                                           : virtualScreen;
  setEnabled(true);
  general_->FillInterfaces();
  // The contents are brought up to date before the window appears, as the timer was not running
  // while it was hidden.
  RefreshControls();
  UpdateSettingsVisibility();
  // Any number outside the pages, including the default −1, leaves the current page open.
  if (page >= 0 && page < kSettingsPageCount) pages_->setCurrentIndex(page);
  // Before the window is shown its frame may not be known yet, so the size without the title bar
  // has to do.
  const QSize frame = isVisible() ? frameGeometry().size() : size();
  move(CentredPosition(around, frame, virtualScreen));
  if (!isVisible()) {
    // The pages appear at once, not control by control.
    pages_->hide();
    show();
    pages_->show();
  }
  raise();
  activateWindow();
  visibilityTimer_.start();
}

void SettingsWindow::HideSettings() {
  // Also reached from the close box, Escape and RestartForSetting, so whatever must happen on
  // closing belongs in this method.
  if (inputs_.focusMainWindow) inputs_.focusMainWindow();
  hide();
  visibilityTimer_.stop();
  if (inputs_.previewReturn) inputs_.previewReturn();
  emit refreshProviderEntries();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
  // The window's own close box hides it (it lives until the shutdown).
  event->ignore();
  HideSettings();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    HideSettings();
    return;
  }
  // Keys arrive here only when the focused control has not used them. Both Enter keys apply the
  // channel page; on the other pages they go on to the default handling.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      pages_->currentWidget() == channel_) {
    channel_->applyButton()->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- actions -----------------------------------------------------------------------------

void SettingsWindow::RestartForSetting(RestartControl control) {
  const char* key = RestartKey(control);
  // The box has already changed when this runs, so this is its new state. Controls without a key,
  // such as kChooseProvider, count as off.
  const bool switchedOn =
      key && CheckedFromSetting(SettingControlKind::kCheck, binder_->Value(key));
  const bool recording = inputs_.foregroundRecording && inputs_.foregroundRecording();
  // The two are opposites: "usedshow" off means that the engine is in use.
  const bool usingEngine =
      !CheckedFromSetting(SettingControlKind::kCheck, binder_->Value("usedshow"));
  const RestartPlan plan = PlanRestartForSetting(control, switchedOn, recording, isVisible(),
                                                 binder_->Value("cache"), usingEngine);
  if (plan.flipBack) {
    // The box goes back to where it was; the player keeps running.
    if (key) binder_->Change(key, SettingFromChecked(SettingControlKind::kCheck, !switchedOn));
    return;
  }
  if (!plan.restart) return;
  if (plan.hideWindow) HideSettings();
  // Written straight to the store, whereas the cache value below goes through the binder. Both are
  // optional: an empty one leaves the setting alone.
  if (plan.useDirectShow && inputs_.holders.store) {
    inputs_.holders.store->WriteBool("usedshow", *plan.useDirectShow);
  }
  if (plan.cache) binder_->Change("cache", *plan.cache);
  // Events are handled during the pause instead of sleeping, so that the hiding is drawn and
  // pending work gets done. Other handlers can therefore run in the middle of this method.
  QCoreApplication::processEvents();
  PumpEventsFor(400);
  if (plan.showRemoteAddresses) {
    // A supplied function has the last word even if it returns no address; the machine is queried
    // only when there is no such function.
    std::vector<std::string> addresses =
        inputs_.interfaceAddresses ? inputs_.interfaceAddresses() : std::vector<std::string>();
    if (!inputs_.interfaceAddresses) LocalIpAddresses(&addresses, true, '|');
    Ask(MessageBoxText(36, RemoteControlAddresses(addresses, binder_->Value("rcserv-port"))),
        MessageIcon::kInformation, MessageButtons::kOk);
  }
  // Comes last, so the address message has been closed and all values are written before the
  // restart is requested.
  if (inputs_.restart) inputs_.restart(plan.restartArgs);
}

void SettingsWindow::StatisticsOptOut(bool ask) {
  PlaylistOptions* addresses = inputs_.holders.playlist;
  // Without playlist options there is no address to opt out of, so the button has no use.
  if (!addresses) {
    general_->SetStatisticsButtonVisible(false);
    return;
  }
  if (ask) {
    const std::string text = MessageText(39) + "\n\n" + addresses->statisticsAddress + "\n" +
                             addresses->logReportAddress;
    // Any answer but Yes leaves the list, the addresses and the running player as they were.
    if (Ask(text, MessageIcon::kQuestion, MessageButtons::kYesNo) != MessageAnswer::kYes) return;
    const std::string list = OptOutList(binder_->Value("sroff"), addresses->statisticsAddress,
                                        addresses->logReportAddress);
    // "sroff" is written at once, not by the shutdown.
    if (inputs_.holders.store) inputs_.holders.store->WriteTextPrefixed("sroff", list);
    binder_->Change("sroff", list);
    // The second pass, with ask false, finds both addresses in the new list, clears them in memory
    // and updates the button before the restart is requested.
    StatisticsOptOut(false);
    if (inputs_.restart) inputs_.restart("/cfg");
    return;
  }
  const std::string list = binder_->Value("sroff");
  // Each address is tested on its own: with only the statistics address in the list, the log
  // address survives and the button stays visible.
  if (OptedOut(list, addresses->statisticsAddress)) addresses->statisticsAddress.clear();
  if (OptedOut(list, addresses->logReportAddress)) addresses->logReportAddress.clear();
  general_->SetStatisticsButtonVisible(!addresses->statisticsAddress.empty() ||
                                       !addresses->logReportAddress.empty());
}

void SettingsWindow::ProposeGuideName() {
  // During a matching run the choice made for that run decides whether logos are proposed too;
  // otherwise it depends on whether the channel page has its logos filled.
  channel_->ProposeNames(matcherRunning_ ? matchingLogos_ : channel_->logosFilled());
}

// ---- what the rest of the program tells the window -----------------------------------------

void SettingsWindow::RefreshControls() {
  // Keys no holder keeps change only through the window itself.
  binder_->ShowHeld();
  channel_->Refresh();
}

void SettingsWindow::UpdateSettingsVisibility() {
  general_->UpdateVisibility();
  advanced_->UpdateVisibility();
  channel_->UpdateVisibility();
  UpdateOffered();
}

void SettingsWindow::UpdateOffered() {
  SettingsState* state = inputs_.holders.state;
  // Without a settings state there is nowhere to keep the marks.
  if (!state) return;
  // The compact layout hides the preprocessor box: its stored value then stays as it is.
  state->SetOffered("hlsget", binder_->Control("hlsget")->isEnabled() && !compact_);
  const bool updateOffered = about_->updateCheckOffered();
  state->SetOffered("update-check", updateOffered);
  // "update-silent" = 0 goes with an update box that is offered and off.
  const bool silentOff = updateOffered && !CheckedFromSetting(SettingControlKind::kCheck,
                                                              binder_->Value("update-check"));
  // Offered and off marks "update-silent" and sets it to "0"; offered and on, or not offered at
  // all, takes the mark away and leaves its value alone.
  state->SetOffered("update-silent", silentOff);
  if (silentOff) state->Set("update-silent", "0");
}

void SettingsWindow::SetGuideNames(const std::vector<std::string>& names) {
  channel_->SetGuideNames(names);
}

void SettingsWindow::GuideUpdateFinished() {
  general_->guideUpdateButton()->setEnabled(true);
  general_->guideProgress()->hide();
}

QProgressBar* SettingsWindow::guideProgress() const { return general_->guideProgress(); }

void SettingsWindow::SetAccountLinkVisible(bool visible) {
  general_->accountLink()->setVisible(visible);
}

void SettingsWindow::SetUpdateAvailable(bool available) { about_->SetUpdateAvailable(available); }

void SettingsWindow::TranslateTexts(const std::string& file) {
  // The caption comes from the menu table and is translated afresh on each call, so it is simply
  // set again.
  setWindowTitle(Caption());
  TranslateWindow(pages_, nullptr, file);
  for (QWidget* page : {static_cast<QWidget*>(general_), static_cast<QWidget*>(advanced_),
                        static_cast<QWidget*>(channel_), static_cast<QWidget*>(about_)}) {
    TranslateWindow(page, nullptr, file);
  }
  TranslateWindow(this, nullptr, file);
}

}  // namespace kvelo
