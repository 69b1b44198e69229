/*
 * Builds the sign-in form from a CredentialsRequest and hands back what the user typed.
 * PromptCredentials runs the dialog on the stack and reads Answer after an accepted exec, while
 * the fields still exist. Contact text passes through ContactTextToHtml, which cuts out the
 * anchors and leaves the stretches between them to PlainToHtml. Both make a link only where
 * AllowedLink agrees, and OpenLink puts the clicked address through the same test before the
 * system gets it.
 */
#include "ui/credentials_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "app/translation.h"

namespace kvelo {
namespace {

constexpr const char* kUserLabel = "Пользователь:";
constexpr const char* kPasswordLabel = "Пароль:";
constexpr const char* kSaveLabel = "Сохранить пароль";
constexpr const char* kOkText = "OK";
constexpr const char* kCancelText = "Отмена";

constexpr int kBannerWidth = 320;
constexpr int kBannerHeight = 60;
constexpr int kBannerIconSize = 48;
// The text spans x = 8 to 268 and the icon starts at 320 - 48 - 2 = 270, so two pixels stay free
// between them. Widening the text or the icon means redoing this sum.
constexpr int kConnectLineWidth = 260;
constexpr int kBannerTextLeft = 8;

// Only addresses a browser opens for the user: web pages and mail.
bool AllowedLink(const QString& address) {
  // Strict parsing refuses a malformed address instead of repairing it, so the address that was
  // tested is the one that gets opened.
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  // A mailto address has no host; its recipient is the path, so a bare "mailto:" is refused here
  // and the host test below is left to web addresses.
  if (scheme == "mailto") return !url.path().isEmpty();
  return (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

QString Link(const QString& address, const QString& label) {
  // Both parts are escaped because a quote in the address would otherwise end the href attribute,
  // and a "<" in the label would start a tag.
  return "<a href=\"" + address.toHtmlEscaped() + "\">" + label.toHtmlEscaped() + "</a>";
}

// Plain text: escaped, bare web addresses made links, line breaks kept.
QString PlainToHtml(const QString& text) {
  // The search runs on the raw text and escaping follows piece by piece. Escaping first would turn
  // "&" in a query into "&amp;" inside the matched address, and Link would then escape it a second
  // time.
  const QRegularExpression bare(R"re(https?://[^\s<>"']+)re",
                                QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype position = 0;
  for (auto match = bare.globalMatch(text); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    QString address = found.captured(0);
    // Punctuation that ends a sentence is not part of the address.
    while (!address.isEmpty() && QString(".,;:!?)").contains(address.back())) address.chop(1);
    out += text.mid(position, found.capturedStart(0) - position).toHtmlEscaped();
    out += AllowedLink(address) ? Link(address, address) : address.toHtmlEscaped();
    // Continues after the shortened address, not after the whole match, so punctuation that was
    // cut off is still printed. A 20-character match ending in ")." is linked as 18 characters,
    // and the last two come out with the next stretch of plain text.
    position = found.capturedStart(0) + address.size();
  }
  out += text.mid(position).toHtmlEscaped();
  // Breaks are inserted after escaping, or the tags themselves would be shown as text. The pair
  // "\r\n" has to go first; otherwise a single Windows line end would become two breaks.
  out.replace("\r\n", "<br>");
  out.replace("\n", "<br>");
  out.replace("\r", "<br>");
  return out;
}

}  // namespace

QString ContactTextToHtml(const std::string& text) {
  const QString source = QString::fromStdString(text);
  // Groups 1 to 3 hold the address in double quotes, single quotes or no quotes, and group 4 holds
  // the label. The label match is lazy, so two anchors in a row stay separate, and it may run over
  // line ends.
  const QRegularExpression anchor(
      R"re(<a\s[^>]*?href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>(.*?)</a\s*>)re",
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpression tags("<[^>]*>");
  QString out;
  qsizetype position = 0;
  for (auto match = anchor.globalMatch(source); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    out += PlainToHtml(source.mid(position, found.capturedStart(0) - position));
    // Only one of the three alternatives can take part in a match; the others are empty, so
    // joining them yields the address whichever quoting was used.
    QString address = found.captured(1) + found.captured(2) + found.captured(3);
    address = address.trimmed();
    QString label = found.captured(4);
    // Tags inside the label are dropped before it is escaped: "<b>Help</b>" becomes "Help". A
    // label with nothing left, such as one holding just an image, falls back to the address.
    label.remove(tags);
    label = label.trimmed();
    if (label.isEmpty()) label = address;
    // An anchor with a refused address keeps its label as ordinary text, so the sentence around it
    // still reads whole.
    out += AllowedLink(address) ? Link(address, label) : label.toHtmlEscaped();
    position = found.capturedEnd(0);
  }
  out += PlainToHtml(source.mid(position));
  return out;
}

QPixmap CredentialsDialog::Banner(const QIcon& icon, const QString& instruction,
                                  const QString& connectLine, const QFont& font) {
  QPixmap banner(kBannerWidth, kBannerHeight);
  banner.fill(QColor(0xf4, 0xf6, 0xfa));
  QPainter painter(&banner);
  painter.setPen(QColor(0xc8, 0xcf, 0xdb));
  painter.drawLine(0, kBannerHeight - 1, kBannerWidth, kBannerHeight - 1);
  icon.paint(&painter,
             QRect(kBannerWidth - kBannerIconSize - 2, (kBannerHeight - kBannerIconSize) / 2,
                   kBannerIconSize, kBannerIconSize));
  // Both lines end before the icon: the connect line is cut at 260 pixels.
  QFont bold = font;
  bold.setBold(true);
  // Each line is measured with the font it is drawn in, since bold text is usually wider and would
  // be cut at the wrong place by the regular metrics.
  const QFontMetrics boldMetrics(bold);
  const QFontMetrics metrics(font);
  const int top = (kBannerHeight - boldMetrics.height() - metrics.height() - 4) / 2;
  painter.setPen(QColor(0x1f, 0x2a, 0x3c));
  painter.setFont(bold);
  painter.drawText(QRect(kBannerTextLeft, top, kConnectLineWidth, boldMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   boldMetrics.elidedText(instruction, Qt::ElideRight, kConnectLineWidth));
  painter.setFont(font);
  painter.drawText(
      QRect(kBannerTextLeft, top + boldMetrics.height() + 4, kConnectLineWidth, metrics.height()),
      Qt::AlignLeft | Qt::AlignVCenter,
      metrics.elidedText(connectLine, Qt::ElideRight, kConnectLineWidth));
  return banner;
}

CredentialsDialog::CredentialsDialog(const CredentialsRequest& request, QWidget* parent)
    : QDialog(parent), translationFile_(request.translationFile) {
  setWindowTitle(request.caption);
  const QIcon icon =
      request.icon.isNull() ? style()->standardIcon(QStyle::SP_MediaPlay) : request.icon;
  setWindowIcon(icon);

  auto* banner = new QLabel(this);
  banner->setObjectName("banner");
  banner->setPixmap(Banner(icon, request.instruction, request.connectLine, font()));
  banner->setFixedSize(kBannerWidth, kBannerHeight);

  auto* message = new QLabel(request.message, this);
  message->setObjectName("message");
  message->setWordWrap(true);
  message->setTextFormat(Qt::PlainText);
  message->setVisible(!request.message.isEmpty());

  user_ = new QLineEdit(QString::fromStdString(request.user), this);
  user_->setObjectName("user");
  password_ = new QLineEdit(QString::fromStdString(request.password), this);
  password_->setObjectName("password");
  password_->setEchoMode(QLineEdit::Password);
  save_ = new QCheckBox(Tr(kSaveLabel), this);
  save_->setObjectName("save");
  // Without an offer the hidden box stays unchecked, so Answer reports save as false even if the
  // request left its own save at true.
  save_->setChecked(request.save && request.offerSave);

  auto* contact = new QLabel(this);
  contact->setObjectName("contact");
  // The format is fixed because automatic detection could take text without tags for plain text
  // and show its escapes literally.
  contact->setTextFormat(Qt::RichText);
  contact->setText(ContactTextToHtml(request.contactText));
  contact->setWordWrap(true);
  // Keeps the label from opening links by itself; a click arrives as linkActivated and has to pass
  // OpenLink.
  contact->setOpenExternalLinks(false);
  contact->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  contact->setVisible(!request.contactText.empty());
  connect(contact, &QLabel::linkActivated, this, &CredentialsDialog::OpenLink);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Tr(kOkText), QDialogButtonBox::AcceptRole);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  buttons->addButton(Tr(kCancelText), QDialogButtonBox::RejectRole)->setObjectName("cancelButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* fields = new QFormLayout;
  fields->addRow(Tr(kUserLabel), user_);
  fields->addRow(Tr(kPasswordLabel), password_);
  fields->addRow(QString(), save_);
  // Hides the whole form row, and can do so only once addRow has placed the box in the form.
  fields->setRowVisible(save_, request.offerSave);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 10);
  layout->setSpacing(8);
  layout->addWidget(banner);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(12, 0, 12, 0);
  body->setSpacing(8);
  body->addWidget(message);
  body->addLayout(fields);
  body->addWidget(contact);
  body->addWidget(buttons);
  layout->addLayout(body);
  // Ties the dialog to its size hint: the user cannot resize it, and hidden rows leave no gap.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  (request.user.empty() ? user_ : password_)->setFocus();
}

// The constructor body already calls this, so translationFile_ has to be set in the initialiser
// list.
QString CredentialsDialog::Tr(const char* text) const {
  return QString::fromStdString(TranslateText(text, translationFile_));
}

CredentialsAnswer CredentialsDialog::Answer() const {
  return {user_->text().toStdString(), password_->text().toStdString(), save_->isChecked()};
}

void CredentialsDialog::OpenLink(const QString& address) {
  if (!AllowedLink(address)) return;
  QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
  emit LinkOpened(address);
}

std::optional<CredentialsAnswer> PromptCredentials(const CredentialsRequest& request,
                                                   QWidget* owner) {
  CredentialsDialog dialog(request, owner);
  // Cancel, Escape and closing the window all end here with nullopt, which differs from OK with
  // empty fields: that returns an answer holding empty strings.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Answer();
}

}  // namespace kvelo
