// Finding the settings from an address in the Options dialog, as a user does it: type the address,
// press Find settings (or Enter), and read what the dialog filled in and says. The built-in table
// answers without network; the rest runs against the search tests' own world of servers.
#include "settings/TX_OptionsForm.h"

#include "account/SearchWorld.h"
#include "platform/QtSocket.h"
#include "settings/TX_Options.h"
#include "windows/TX_MsgBox.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

template <class T>
T* Control(TOptionsForm& form, const char* name)
{
  T* control = form.findChild<T*>(name);
  if (!control) ADD_FAILURE() << "no control " << name;
  return control;
}
QLineEdit* Edit(TOptionsForm& form, const char* name) { return Control<QLineEdit>(form, name); }
QString LabelText(TOptionsForm& form, const char* name) { return Control<QLabel>(form, name)->text(); }
bool Shown(TOptionsForm& form, const char* name) { return Control<QWidget>(form, name)->isVisible(); }

void TypeInto(QLineEdit* edit, const QString& text)
{
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// Waits for the dialog's search to end (it ends within 12 s by itself); answers how long it took.
qint64 WaitForSearch(TOptionsForm& form)
{
  QElapsedTimer clock;
  clock.start();
  while (form.Searching() && clock.elapsed() < 15000) QTest::qWait(20);
  EXPECT_FALSE(form.Searching()) << "the search did not end";
  return clock.elapsed();
}

bool RunDialog(TOptions& options, const std::function<void(TOptionsForm&)>& user)
{
  bool ran = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        ran = true;
        ASSERT_NE(OptionsForm, nullptr);
        TOptionsForm& form = *OptionsForm;
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        user(form);
        if (form.isVisible()) form.reject();
      },
      Qt::QueuedConnection);
  const bool result = options.Execute();
  EXPECT_TRUE(ran);
  return result;
}

void Find(TOptionsForm& form, const char* address)
{
  TypeInto(Edit(form, "AddressEdit"), QString::fromUtf8(address));
  QTest::mouseClick(Control<QPushButton>(form, "FindButton"), Qt::LeftButton);
  WaitForSearch(form);
}

class FindSettingsFormTest : public testing::Test {
protected:
  void SetUp() override
  {
    // The world's DNS server and authority, when it runs (the table needs neither).
    if (!search_world::Prefix().isEmpty()) {
      qputenv("TARVEX_TEST_DNS", search_world::Nameserver().toString().toLatin1());
      TQtSocket::TrustAuthoritiesFrom(search_world::Authority());
    }
  }
  void TearDown() override
  {
    MsgBoxTestHook::Reset();
    qunsetenv("TARVEX_TEST_DNS");
    TQtSocket::TrustAuthoritiesFrom("");
  }
};

// A first run starts at the address; WEB.DE's settings come from the table, with the part before
// the @ as user name and the 15 minutes it asks for; a shorter interval is warned about.
TEST_F(FindSettingsFormTest, FirstRunFindsWebDeAndWarnsOfAShortInterval)
{
  TOptions options;
  options.Checking = true;
  options.CheckInterval = 5;
  const bool ok = RunDialog(options, [](TOptionsForm& form) {
    EXPECT_EQ(form.focusWidget(), Edit(form, "AddressEdit")) << "a first run starts at the address";
    // Enter in the address field searches; it does not close the dialog.
    TypeInto(Edit(form, "AddressEdit"), QStringLiteral("max.muster@web.de"));
    MsgBoxTestHook::AnswerNext(IDOK);  // were OK pressed, the empty server would be complained of
    QTest::keyClick(Edit(form, "AddressEdit"), Qt::Key_Return);
    WaitForSearch(form);
    EXPECT_EQ(MsgBoxTestHook::Pending(), 1) << "Enter in the address field must not press OK";
    MsgBoxTestHook::Reset();
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(Edit(form, "HostEdit")->text(), QStringLiteral("pop3.web.de"));
    EXPECT_EQ(Edit(form, "PortEdit")->text(), QStringLiteral("995"));
    EXPECT_EQ(Control<QComboBox>(form, "SecurityCombo")->currentIndex(), 3);
    EXPECT_EQ(Edit(form, "UserEdit")->text(), QStringLiteral("max.muster"));
    EXPECT_EQ(Edit(form, "IntervalEdit")->text(), QStringLiteral("15")) << "the provider's interval is proposed";
    const QString said = LabelText(form, "FindLabel");
    EXPECT_TRUE(said.contains(QStringLiteral("built-in list of providers (WEB.DE)"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("TLS from the start"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("https://hilfe.web.de/pop-imap/einschalten.html"))) << said.toStdString();
    EXPECT_FALSE(Shown(form, "SecurityWarning"));
    EXPECT_FALSE(Shown(form, "IntervalWarning"));

    // Everything stays editable; a shorter interval is warned about, not refused.
    TypeInto(Edit(form, "IntervalEdit"), QStringLiteral("5"));
    EXPECT_TRUE(Shown(form, "IntervalWarning"));
    EXPECT_EQ(LabelText(form, "IntervalWarning"), QStringLiteral("WEB.DE refuses logins more often than every 15 minutes."));
    TypeInto(Edit(form, "IntervalEdit"), QStringLiteral("20"));
    EXPECT_FALSE(Shown(form, "IntervalWarning"));
    TypeInto(Edit(form, "PasswordEdit"), QStringLiteral("secret"));
    TypeInto(Edit(form, "HostEdit"), QStringLiteral("pop3.web.de "));
    QTest::mouseClick(Control<QPushButton>(form, "OKButton"), Qt::LeftButton);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(options.Host, "pop3.web.de ");
  EXPECT_EQ(options.Port, "995");
  EXPECT_EQ(options.Security, 3);
  EXPECT_EQ(options.UserName, "max.muster");
  EXPECT_EQ(options.CheckInterval, 20);
}

TEST_F(FindSettingsFormTest, AppPasswordNoPop3AndTheSecurityWarning)
{
  TOptions options;
  options.Host = "pop.example.org";
  options.UserName = "ann@gmail.com";
  options.Security = 2;
  RunDialog(options, [](TOptionsForm& form) {
    EXPECT_EQ(Edit(form, "AddressEdit")->text(), QStringLiteral("ann@gmail.com")) << "the user name is the address";
    EXPECT_FALSE(Shown(form, "SecurityWarning"));
    QComboBox* security = Control<QComboBox>(form, "SecurityCombo");
    for (const auto& [index, warned] : {std::pair{0, true}, {1, true}, {2, false}, {3, false}}) {
      security->setCurrentIndex(index);
      EXPECT_EQ(Shown(form, "SecurityWarning"), warned) << index;
      if (warned) {
        EXPECT_TRUE(LabelText(form, "SecurityWarning").contains(QStringLiteral("clear text")));
      }
    }

    Find(form, "ann@gmail.com");
    EXPECT_EQ(Edit(form, "HostEdit")->text(), QStringLiteral("pop.gmail.com"));
    const QString said = LabelText(form, "FindLabel");
    EXPECT_TRUE(said.contains(QStringLiteral("Gmail needs an app password"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("https://support.google.com/accounts/answer/185833")));

    // A provider without POP3 changes nothing and says so.
    Find(form, "ann@icloud.com");
    EXPECT_EQ(LabelText(form, "FindLabel"), QStringLiteral("iCloud offers no POP3 access"));
    EXPECT_EQ(Edit(form, "HostEdit")->text(), QStringLiteral("pop.gmail.com"));
    EXPECT_EQ(Edit(form, "UserEdit")->text(), QStringLiteral("ann@gmail.com"));
  });
}

// A provider whose server belongs to an issuer gets the browser sign-in offered; where it takes
// nothing else, the sign-in is chosen and the password field goes out of use.
TEST_F(FindSettingsFormTest, TheBrowserSignInIsProposedForAnIssuersServer)
{
  TOptions options;
  options.Host = "pop.example.org";
  options.UserName = "ann";
  options.Password = "secret";
  RunDialog(options, [](TOptionsForm& form) {
    QComboBox* login = Control<QComboBox>(form, "LoginCombo");
    const struct {
      const char* Address;
      const char* Host;
      bool Offered, Chosen;
      const char* Said;
    } rows[] = {
      {"ann@outlook.com", "outlook.office365.com", true, true,
       "Outlook.com accepts only a sign-in through the browser: chosen below as the login method."},
      {"ann@gmail.com", "pop.gmail.com", true, false,
       "Gmail also accepts a sign-in through the browser: choose it as the login method below."},
      {"max.muster@web.de", "pop3.web.de", false, false, nullptr},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.Address);
      Find(form, row.Address);
      EXPECT_EQ(Edit(form, "HostEdit")->text(), QString::fromLatin1(row.Host));
      EXPECT_EQ(login->isVisible(), row.Offered);
      EXPECT_EQ(login->currentIndex(), row.Chosen ? 1 : 0);
      EXPECT_EQ(Edit(form, "PasswordEdit")->isEnabled(), !row.Chosen);
      EXPECT_EQ(Shown(form, "SignInButton"), row.Chosen);
      const QString said = LabelText(form, "FindLabel");
      if (row.Said) {
        EXPECT_TRUE(said.contains(QString::fromUtf8(row.Said))) << said.toStdString();
      } else {
        EXPECT_FALSE(said.contains(QStringLiteral("sign-in"))) << said.toStdString();
      }
    }
  });
}

// A server without TLS is taken only once the user agreed to clear text.
TEST_F(FindSettingsFormTest, ServerWithoutTlsOnlyAfterTheUserAgrees)
{
  ASSERT_FALSE(search_world::Prefix().isEmpty()) << "the search test servers are not running";
  TOptions options;
  options.Host = "pop.example.org";
  RunDialog(options, [](TOptionsForm& form) {
    QString asked;
    MsgBoxTestHook::AnswerNext([&asked](QDialog& box) {
      for (QLabel* label : box.findChildren<QLabel*>()) asked += label->text();
      return IDNO;
    });
    Find(form, "ann@plain.test");
    EXPECT_TRUE(asked.contains(QStringLiteral("clear text"))) << asked.toStdString();
    EXPECT_EQ(Edit(form, "HostEdit")->text(), QStringLiteral("pop.example.org")) << "refused: nothing changes";
    EXPECT_TRUE(LabelText(form, "FindLabel").contains(QStringLiteral("was not taken")));

    MsgBoxTestHook::AnswerNext(IDYES);
    Find(form, "ann@plain.test");
    EXPECT_EQ(Edit(form, "HostEdit")->text(), QStringLiteral("pop3.plain.test"));
    EXPECT_EQ(Edit(form, "PortEdit")->text(), QStringLiteral("110"));
    EXPECT_EQ(Control<QComboBox>(form, "SecurityCombo")->currentIndex(), 0);
    EXPECT_TRUE(Shown(form, "SecurityWarning"));
    EXPECT_TRUE(LabelText(form, "FindLabel").contains(QStringLiteral("clear text")));

    // A certificate for another name is never taken; the dialog says why nothing was found.
    Find(form, "ann@wrongname.test");
    EXPECT_EQ(Edit(form, "HostEdit")->text(), QStringLiteral("pop3.plain.test"));
    const QString said = LabelText(form, "FindLabel");
    EXPECT_TRUE(said.contains(QStringLiteral("No POP3 server was found for wrongname.test."))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("certificate is not valid for this name"))) << said.toStdString();
  });
}

// The search does not hold the dialog: it stays usable while servers keep silent, and Stop ends
// the search at once.
TEST_F(FindSettingsFormTest, SearchKeepsTheDialogUsableAndStops)
{
  ASSERT_FALSE(search_world::Prefix().isEmpty()) << "the search test servers are not running";
  TOptions options;
  options.Host = "pop.example.org";
  RunDialog(options, [](TOptionsForm& form) {
    TypeInto(Edit(form, "AddressEdit"), QStringLiteral("ann@silent.test"));
    QPushButton* find = Control<QPushButton>(form, "FindButton");
    QTest::mouseClick(find, Qt::LeftButton);
    QTest::qWait(700);
    ASSERT_TRUE(form.Searching());
    EXPECT_EQ(find->text(), QStringLiteral("Stop"));
    const QString busy = LabelText(form, "FindLabel");
    EXPECT_TRUE(busy.contains(QStringLiteral("Looking for the settings of ann@silent.test"))) << busy.toStdString();
    EXPECT_TRUE(busy.contains(QStringLiteral("Trying pop.silent.test"))) << busy.toStdString();
    // The rest of the dialog answers meanwhile.
    TypeInto(Edit(form, "PortEdit"), QStringLiteral("1995"));
    EXPECT_EQ(Edit(form, "PortEdit")->text(), QStringLiteral("1995"));
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(find, Qt::LeftButton);
    EXPECT_FALSE(form.Searching());
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(find->text(), QStringLiteral("&Find settings"));
    EXPECT_EQ(LabelText(form, "FindLabel"), QStringLiteral("The search was stopped."));
    EXPECT_EQ(Edit(form, "HostEdit")->text(), QStringLiteral("pop.example.org"));
  });
}

}  // namespace
