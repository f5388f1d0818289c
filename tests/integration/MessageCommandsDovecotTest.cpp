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

#include <pwd.h>
#include <unistd.h>

#include <map>

#include "TestServers.h"

namespace {

std::vector<std::string> IDs(const TMailBox& Box)
{
  std::vector<std::string> ids;
  for (int i = 0; i < Box.Count(); ++i) ids.push_back(Box.Items(i).GetMessageID());
  return ids;
}

// Subjects of the mailbox, in the server's order.
std::vector<std::string> Subjects(const TMailBox& Box)
{
  std::vector<std::string> subjects;
  for (int i = 0; i < Box.Count(); ++i) subjects.push_back(Box.Items(i).GetSubject());
  return subjects;
}

}  // namespace

// Another mail program takes messages off and puts new ones on between the check and the
// commands: each command acts on the message chosen, under the number it has now, or says that
// it is gone; nothing else on the server is touched.
TEST(MessageCommandsDovecot, CommandsAfterTheMailboxChangedActOnTheChosenMessage)
{
  const std::string port = DovecotPort();
  ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
  MoverMaildir maildir;
  for (const char* name : {"A", "B", "C", "D", "E"}) maildir.Put(name);

  FakeTrayShell tray;
  QuietShell shell;
  TTarvexFormParts parts = DovecotWindowParts(tray, shell, "mover");
  parts.Options->MessageBox = false;
  TTarvexForm form(std::move(parts));
  const auto numberOf = [&form](const std::string& Subject) {
    for (int i = 0; i < form.MailBox().Count(); ++i)
      if (form.MailBox().Items(i).GetSubject() == Subject) return form.MailBox().Items(i).Number();
    return -1;
  };
  ASSERT_TRUE(form.CheckMail(false));
  ASSERT_EQ(Subjects(form.MailBox()),
            (std::vector<std::string>{"About A", "About B", "About C", "About D", "About E"}));
  EXPECT_FALSE(form.MailBox().Items(0).Uidl().empty());

  // A, before C, goes: C (number 3 in the list) is message 2 on the server now.
  maildir.Take("A");
  ASSERT_TRUE(form.OpenMessage(numberOf("About C")));
  ASSERT_EQ(SourceForms().size(), 1u);
  EXPECT_NE(SourceForms()[0]->Text().find("Body of C\r\n"), std::string::npos) << SourceForms()[0]->Text();

  // C itself goes, and two arrive: deleting it deletes nothing and says so; the row goes.
  maildir.Take("C");
  maildir.Put("F");
  maildir.Put("G");
  MsgBoxTestHook::AnswerNext(IDYES);
  MsgBoxTestHook::AnswerNext(IDOK);
  EXPECT_FALSE(form.DeleteMessages({numberOf("About C")}));
  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].Text, QStringLiteral("The message is no longer on the server."));
  EXPECT_EQ(numberOf("About C"), -1);

  // D and E, both moved up by one: exactly those two go.
  MsgBoxTestHook::AnswerNext(IDYES);
  EXPECT_TRUE(form.DeleteMessages({numberOf("About D"), numberOf("About E")}));
  EXPECT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);
  ASSERT_TRUE(form.CheckMail(false));
  EXPECT_EQ(Subjects(form.MailBox()), (std::vector<std::string>{"About B", "About F", "About G"}));

  // Opening after all that: each message shows its own text.
  ASSERT_TRUE(form.OpenMessage(numberOf("About F")));
  EXPECT_NE(SourceForms().back()->Text().find("Body of F\r\n"), std::string::npos);

  for (TSourceForm* source : SourceForms()) source->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  MsgBoxTestHook::Reset();
}

TEST(MessageCommandsDovecot, OpenOneDeleteTwoAndTheServerHoldsTheRest)
{
  const std::string port = DovecotPort();
  ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
  const auto fixtures = Fixtures();
  SeedMaildir("bob");

  FakeTrayShell tray;
  QuietShell shell;
  TTarvexFormParts parts = DovecotWindowParts(tray, shell, "bob");
  parts.Options->MessageBox = false;
  TTarvexForm form(std::move(parts));

  // What bob holds: the seeded messages.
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
