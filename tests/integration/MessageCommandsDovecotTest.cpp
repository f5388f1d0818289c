// The main window's commands on messages against the real test Dovecot (scripts/dovecot-test-server):
// user bob holds the messages of tests/data/mail, less what other tests have deleted from him.
#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "windows/TX_MsgBox.h"
#include "windows/TX_Source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "TestServers.h"

namespace {

std::vector<std::string> IDs(const TMailBox& Box)
{
  std::vector<std::string> ids;
  for (int i = 0; i < Box.Count(); ++i) ids.push_back(Box.Items(i).GetMessageID());
  return ids;
}

}  // namespace

TEST(MessageCommandsDovecot, OpenOneDeleteTwoAndTheServerHoldsTheRest)
{
  const std::string port = DovecotPort();
  ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
  const auto fixtures = Fixtures();

  FakeTrayShell tray;
  QuietShell shell;
  TTarvexFormParts parts = DovecotWindowParts(tray, shell, "bob");
  parts.Options->MessageBox = false;
  TTarvexForm form(std::move(parts));

  // What bob holds now: another test may have deleted from him already.
  ASSERT_TRUE(form.CheckMail(false));
  const int before = form.MailBox().Count();
  ASSERT_GE(before, 2) << "bob needs two messages to delete";
  const std::vector<std::string> ids = IDs(form.MailBox());

  // Opening retrieves the whole message, dot-stuffing undone, exactly as it was delivered.
  ASSERT_TRUE(form.OpenMessage(1));
  const TMailMessage& opened = form.MailBox().Items(0);
  EXPECT_TRUE(opened.Retrieved());
  EXPECT_NE(std::find(fixtures.begin(), fixtures.end(), opened.Text()), fixtures.end());
  ASSERT_EQ(SourceForms().size(), 1u);
  EXPECT_EQ(SourceForms()[0]->Text(), opened.Text());
  EXPECT_EQ(form.StatusText(), "Messages: " + std::to_string(before));

  // Delete the last two; the rest keep their order and are numbered 1.. as the server now has them.
  MsgBoxTestHook::AnswerNext(IDYES);
  EXPECT_TRUE(form.DeleteMessages({before - 1, before}));
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().size() == 1u);
  const std::vector<std::string> rest(ids.begin(), ids.end() - 2);
  EXPECT_EQ(IDs(form.MailBox()), rest);
  for (int i = 0; i < form.MailBox().Count(); ++i) EXPECT_EQ(form.MailBox().Items(i).Number(), i + 1);
  EXPECT_EQ(form.StatusText(), "Messages: " + std::to_string(before - 2));

  // A fresh look at the server: the two are gone, the rest are there, and an opened message that
  // stayed keeps its text.
  ASSERT_TRUE(form.CheckMail(false));
  EXPECT_EQ(IDs(form.MailBox()), rest);
  if (!rest.empty()) {
    EXPECT_TRUE(form.MailBox().Items(0).Retrieved());
  }

  for (TSourceForm* source : SourceForms()) source->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  MsgBoxTestHook::Reset();
}
