// The main window's mail check against the real test Dovecot (scripts/dovecot-test-server),
// whose user alice holds the messages of tests/data/mail.
#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "windows/TX_MsgBox.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTreeView>
#include <gtest/gtest.h>

#include "TestServers.h"

#include <algorithm>

TEST(MainWindowDovecot, CheckFillsTheListWithTheSeededMessages)
{
  const std::string port = DovecotPort();
  ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
  const auto fixtures = Fixtures();
  ASSERT_EQ(fixtures.size(), 3u);

  FakeTrayShell tray;
  QuietShell shell;
  TTarvexFormParts parts = DovecotWindowParts(tray, shell, "alice");
  TTarvexForm form(std::move(parts));

  MsgBoxTestHook::AnswerNext(IDOK);
  ASSERT_TRUE(form.CheckMail(false));
  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("You have new mail."));
  EXPECT_EQ(shell.Beeps, 1);
  EXPECT_EQ(form.StatusText(), "Messages: 3");
  EXPECT_EQ(form.StateIcon(), "MBOX3");

  // Each message holds its header text and the size the server counts (CR LF line ends).
  ASSERT_EQ(form.MailBox().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TMailMessage& message = form.MailBox().Items(i);
    const std::string& fixture = fixtures[i];
    EXPECT_EQ(message.Number(), i + 1);
    EXPECT_EQ(message.Text(), fixture.substr(0, fixture.find("\r\n\r\n") + 4)) << i;
    EXPECT_EQ(message.Size(), static_cast<int>(fixture.size())) << i;
    EXPECT_FALSE(message.Retrieved());
  }

  // The rows, sorted by sender descending (the undecoded KOI8-R sender reads as "ðÒÉ×ÅÔ", which
  // sorts after "Carol"): decoded words shown, the date as it stands, the size.
  const auto* view = form.findChild<QTreeView*>(QStringLiteral("MailView"));
  const auto text = [view](int Row, int Column) { return view->model()->index(Row, Column).data().toString(); };
  ASSERT_EQ(view->model()->rowCount(), 3);
  std::vector<std::string> subjects, senders;
  for (int row = 0; row < 3; ++row) {
    senders.push_back(text(row, 0).toStdString());
    subjects.push_back(text(row, 1).toStdString());
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"Grüße", "Dots", "Plain hello"}));
  EXPECT_EQ(senders[2], "Alice Example <alice@example.org>");
  EXPECT_EQ(text(2, 2), QStringLiteral("Mon, 14 Dec 2026 09:00:00 +0000"));
  EXPECT_EQ(text(2, 3).toStdString(), std::to_string(fixtures[0].size()) + " byte");

  // The KOI8-R sender reads in Cyrillic once the list reads KOI8-R.
  form.SetCharSet(2);
  const auto rows = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("Привет"), -1,
                                         Qt::MatchStartsWith);
  EXPECT_EQ(rows.size(), 1);

  // A second check of the same mailbox brings nothing new.
  form.Options().MessageBox = false;
  EXPECT_TRUE(form.CheckMail(false));
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  EXPECT_EQ(shell.Beeps, 1);
  EXPECT_EQ(form.MailBox().Count(), 3);
  MsgBoxTestHook::Reset();
}

TEST(MainWindowDovecot, AWrongPasswordKeepsTheList)
{
  const std::string port = DovecotPort();
  ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
  FakeTrayShell tray;
  QuietShell shell;
  TTarvexFormParts parts = DovecotWindowParts(tray, shell, "alice", "not-the-password");
  TTarvexForm form(std::move(parts));
  MsgBoxTestHook::AnswerNext(IDOK);
  EXPECT_FALSE(form.CheckMail(true));
  EXPECT_EQ(MsgBoxTestHook::Pending(), 1);  // no box, even for a manual check
  EXPECT_EQ(form.StatusText(), "Authorization failed: the server said: Authentication failed.");
  EXPECT_EQ(form.StateIcon(), "MBOX0E");
  MsgBoxTestHook::Reset();
}
