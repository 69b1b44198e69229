/*
 * Builds the about page and connects its few actions. Controls backed by a setting come from the
 * window's binder, while the labels and the update button are created here. The keyed controls
 * must exist before their actions and links are connected, because both are looked up by key.
 * Later calls adjust what is shown: the engine text, the update button and the update box. The
 * update button and both links hide the settings window before they act.
 */
#include "ui/settings_about_page.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "app/message_table.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/translation.h"
#include "ui/settings_binder.h"
#include "ui/settings_widgets.h"
#include "ui/settings_window.h"
#include "util/text.h"

namespace kvelo {
namespace {

constexpr char kProductName[] = "Kvelo Player";
constexpr char kCopyright[] = "© Разработчики Kvelo Player";

// The program's version with two components ("1.4.2" gives "1.4").
QString ShortVersion() {
  // mid() takes what is there, so a version of one component such as "2" comes back as "2".
  const QStringList parts = QString(KVELO_VERSION).split('.');
  return parts.mid(0, 2).join('.');
}

}  // namespace

SettingsAboutPage::SettingsAboutPage(SettingsWindow& window, QWidget* parent)
    : QWidget(parent), window_(window) {
  SettingsBinder& b = window_.binder();
  icon_ = new QLabel(this);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_MediaPlay).pixmap(48, 48));
  icon_->setFixedSize(48, 48);
  version_ = new QLabel(QString(kProductName) + " " + ShortVersion(), this);
  QFont bold = version_->font();
  bold.setBold(true);
  version_->setFont(bold);
  copyright_ = new QLabel(QString::fromUtf8(kCopyright), this);
  engine_ = new QLabel(this);
  // Shows the bare prefix until an engine reports its version.
  EngineReady({});
  b.Create("update-check", this);
  update_ = new QPushButton(QString::fromUtf8("Обновить"), this);
  update_->hide();
  b.Create("home-url", this);
  b.Create("support-url", this);
  std::string help = ReplaceText(HelpText(), "\r\n", "\n");
  help_ = new QLabel(QString::fromStdString(help), this);
  // With the default format QLabel guesses, and help text that looks like markup would be drawn as
  // rich text.
  help_->setTextFormat(Qt::PlainText);
  help_->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  b.OnChange("update-check", [this] { window_.RestartForSetting(RestartControl::kUpdateCheck); });
  connect(update_, &QPushButton::clicked, this, [this] {
    // The hides come first and the pending events are handled, so the window and the button can
    // leave the screen before the request goes out.
    window_.HideSettings();
    update_->hide();
    QCoreApplication::processEvents();
    // The store may be null; the mark is then not written, but the update is still requested.
    if (const SettingsStore* store = window_.binder().holders().store) {
      store->WriteInt("update-notify", 1);
    }
    emit window_.updateRequested();
  });
  connect(b.ControlAs<LinkLabel>("home-url"), &LinkLabel::clicked, this,
          [this] { OpenAddress("home-url"); });
  connect(b.ControlAs<LinkLabel>("support-url"), &LinkLabel::clicked, this,
          [this] { OpenAddress("support-url"); });

  auto* page = new QVBoxLayout(this);
  page->setSpacing(4);
  auto* head = new QGridLayout;
  head->setHorizontalSpacing(10);
  head->setVerticalSpacing(1);
  head->addWidget(icon_, 0, 0, 3, 1, Qt::AlignTop);
  head->addWidget(version_, 0, 1);
  head->addWidget(copyright_, 1, 1);
  head->addWidget(engine_, 2, 1);
  head->setColumnStretch(1, 1);
  page->addLayout(head);
  page->addSpacing(4);
  auto* update = new QHBoxLayout;
  update->addWidget(b.Control("update-check"));
  update->addStretch(1);
  update->addWidget(update_);
  page->addLayout(update);
  auto* links = new QHBoxLayout;
  links->addWidget(b.Control("home-url"));
  links->addSpacing(16);
  links->addWidget(b.Control("support-url"));
  links->addStretch(1);
  page->addLayout(links);
  page->addSpacing(4);
  page->addWidget(help_, 1);
  // Takes the room of the help text when the compact layout hides it.
  page->addStretch(0);
}

void SettingsAboutPage::ApplyCompactLayout() { help_->hide(); }

void SettingsAboutPage::EngineReady(const std::string& versionText) {
  QString text = QString::fromStdString(TranslateText("Движок: "));
  if (!versionText.empty()) text += "VideoLAN VLC " + QString::fromStdString(versionText);
  engine_->setText(text);
}

// Change stores "0" and refreshes the box without running its change action, so no restart is
// asked for here. A later call with false shows the box again and leaves the value at "0".
void SettingsAboutPage::ApplyUpdatePlugin(bool present) {
  pluginPresent_ = present;
  QWidget* box = window_.binder().Control("update-check");
  if (present) window_.binder().Change("update-check", "0");
  box->setVisible(!present);
}

// Tests the stored flag and not the box's visibility, which is also false while the settings
// window is hidden.
bool SettingsAboutPage::updateCheckOffered() const {
  QWidget* box = window_.binder().Control("update-check");
  return !pluginPresent_ && box->isEnabled();
}

void SettingsAboutPage::SetUpdateAvailable(bool available) { update_->setVisible(available); }

void SettingsAboutPage::OpenAddress(const char* key) {
  window_.HideSettings();
  QCoreApplication::processEvents();
  const std::string address = NormalizeHomeUrl(window_.binder().Value(key));
  QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

}  // namespace kvelo
