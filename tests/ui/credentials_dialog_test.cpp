// The credentials dialog of the account sign-in on a real display: pre-filled fields, the
// answer, the banner, and the provider's contact text, of which only safe links survive.
#include "ui/credentials_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "support/test_support.h"
#include "ui_app.h"

namespace kvelo {
namespace {

CredentialsRequest Request() {
  CredentialsRequest request;
  request.caption = "Kvelo Player";
  request.message = "Ошибка авторизации";
  request.instruction = "Введите имя пользователя и пароль";
  request.connectLine =
      "Подключение к very-long-provider-host-name.example-television-network.example";
  request.user = "viewer";
  request.password = "secret";
  request.save = false;
  request.contactText =
      "Поддержка: <a href=\"https://help.example/support?a=1&b=2\">help.example</a>\n"
      "или почта <a href='mailto:help@example.org'>help@example.org</a>";
  return request;
}

// The fields start with the request's user name, hidden password and save choice; OK hands
// back what the user changed, Cancel gives nothing.
TEST(CredentialsDialogTest, PrefilledFieldsAndAnswer) {
  ASSERT_NE(test::UiApp(), nullptr);
  CredentialsDialog dialog(Request());
  dialog.show();
  test::PumpEvents(50);
  auto* user = dialog.findChild<QLineEdit*>("user");
  auto* password = dialog.findChild<QLineEdit*>("password");
  auto* save = dialog.findChild<QCheckBox*>("save");
  ASSERT_TRUE(user && password && save);
  EXPECT_EQ(dialog.windowTitle(), "Kvelo Player");
  EXPECT_EQ(user->text(), "viewer");
  EXPECT_EQ(password->text(), "secret");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(save->isChecked());
  EXPECT_EQ(dialog.findChild<QLabel*>("message")->text(), "Ошибка авторизации");

  const QImage image = dialog.grab().toImage();
  image.save(QString::fromStdString((test::ArtifactDir() / "credentials-dialog.png").string()));
  EXPECT_EQ(dialog.findChild<QLabel*>("banner")->pixmap().size(), QSize(320, 60));

  user->setText("other");
  password->setText("p@ss word");
  save->setChecked(true);
  dialog.findChild<QPushButton*>("okButton")->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  const CredentialsAnswer answer = dialog.Answer();
  EXPECT_EQ(answer.user, "other");
  EXPECT_EQ(answer.password, "p@ss word");
  EXPECT_TRUE(answer.save);

  // The modal form: Cancel gives nothing.
  QTimer::singleShot(100, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* shown = qobject_cast<CredentialsDialog*>(widget); shown && shown->isVisible())
        shown->findChild<QPushButton*>("cancelButton")->click();
    }
  });
  EXPECT_EQ(PromptCredentials(Request(), nullptr), std::nullopt);
}

// Only http, https and mailto links become links (markup, scripts, images and other schemes
// are shown as text); bare web addresses become links without the sentence's full stop; line
// breaks are kept.
TEST(CredentialsDialogTest, ContactTextKeepsOnlySafeLinks) {
  struct Case {
    std::string text;
    QString html;
  } cases[] = {
      {"Call <a href=\"https://help.example/x?a=1&b=2\">support</a> now",
       "Call <a href=\"https://help.example/x?a=1&amp;b=2\">support</a> now"},
      {"<A HREF='mailto:help@example.org'><b>mail</b></A>",
       "<a href=\"mailto:help@example.org\">mail</a>"},
      {"<a href=\"javascript:alert(1)\">click</a>", "click"},
      {"<a href=\"file:///etc/passwd\">file</a>", "file"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"<img src=\"/etc/passwd\">", "&lt;img src=&quot;/etc/passwd&quot;&gt;"},
      {"See http://help.example/page.",
       "See <a href=\"http://help.example/page\">"
       "http://help.example/page</a>."},
      {"a\nb\r\nc", "a<br>b<br>c"},
      {"5 < 6 & \"q\"", "5 &lt; 6 &amp; &quot;q&quot;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContactTextToHtml(c.text), c.html) << c.text;
  }
}

// The banner is 320 × 60 and cuts the connect line instead of running under the icon.
TEST(CredentialsDialogTest, BannerCutsTheConnectLine) {
  ASSERT_NE(test::UiApp(), nullptr);
  const QFont font = QApplication::font();
  const QPixmap banner = CredentialsDialog::Banner(QIcon(), "Введите имя пользователя и пароль",
                                                   QString(200, 'W'), font);
  EXPECT_EQ(banner.size(), QSize(320, 60));
  const QImage image = banner.toImage();
  // The right part under the (missing) icon stays background: the text was cut at 260 pixels.
  const QRgb background = image.pixel(319, 30);
  for (int x = 275; x < 318; ++x) {
    for (int y = 30; y < 58; ++y) ASSERT_EQ(image.pixel(x, y), background) << x << "," << y;
  }
}

}  // namespace
}  // namespace kvelo
