// The main window's check against the real test Dovecot through a proxy of the tests' own that
// cuts connections on which the program sends commands together: a cut now and then is a
// passing fault of the network, a cut every time a server to check one command at a time, for
// a while. The proxy adds 10 ms to every round trip, as a distant or mobile network does.
#include "app/TX_Form.h"
#include "fakes/CuttingProxy.h"
#include "fakes/FakeTrayShell.h"
#include "mail/TX_Mail.h"
#include "windows/TX_MsgBox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "TestServers.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

class PassingFaults : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_FALSE(DovecotPort().empty()) << "the test Dovecot is not running (run through ctest)";
    MsgBoxTestHook::Reset();
    Proxy = std::make_unique<CuttingProxy>(std::stoi(DovecotPort()), std::chrono::milliseconds(10));
    ASSERT_NE(Proxy->Port(), "0");
    OpenWindow();
  }
  void TearDown() override
  {
    Form.reset();
    MsgBoxTestHook::Reset();
  }

  // The window as the program starts it: the settings as the last one left them.
  void OpenWindow()
  {
    Form.reset();
    TTarvexFormParts parts = DovecotWindowParts(Tray, Shell, "mover");
    parts.Options->Port = Proxy->Port();
    parts.Options->MessageBox = false;
    parts.Options->MessageBeep = false;
    parts.Options->ShowNotification = false;
    parts.FetchWay = TFetchWay::Fastest;  // the program's own way
    Form = std::make_unique<TTarvexForm>(std::move(parts));
  }

  // The commands of the proxy's connections from the given command on.
  std::vector<std::string> CommandsFrom(std::size_t First) const
  {
    const std::vector<std::string> all = Proxy->Commands();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(First, all.size())), all.end()};
  }
  static long Count(const std::vector<std::string>& Commands, const std::string& Word)
  {
    return std::count_if(Commands.begin(), Commands.end(),
                         [&](const std::string& c) { return c.substr(0, c.find(' ')) == Word; });
  }
  std::string Slow() const { return Form->StatusAnswer().value(QStringLiteral("slow")).toString().toStdString(); }

  // Puts messages First..Last into mover's mailbox, numbered in that order by the server.
  void AddToMover(int First, int Last)
  {
    for (int n = First; n <= Last; ++n) Mover.Put(std::to_string(n));
  }

  MoverMaildir Mover;  // emptied for each test
  FakeTrayShell Tray;
  QuietShell Shell;
  std::unique_ptr<CuttingProxy> Proxy;
  std::unique_ptr<TTarvexForm> Form;
};

}  // namespace

TEST_F(PassingFaults, OneCutIsAskedAgainTheQuickWayAndNotRemembered)
{
  AddToMover(1, 6);
  Proxy->SetCuts(1);
  ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
  EXPECT_EQ(Proxy->Cut(), 1);
  EXPECT_EQ(Proxy->Connections(), 2);   // the cut one, and one more the same way
  EXPECT_EQ(Proxy->Bursts(), 2);
  EXPECT_EQ(Form->StatusText(), "Messages: 6");
  EXPECT_EQ(Form->MailBox().Count(), 6);
  EXPECT_EQ(Form->Options().ServerQuirkList, "");
  EXPECT_EQ(Slow(), "");

  // The next check, with three new messages, is pipelined and by unique ids again.
  AddToMover(7, 9);
  const std::size_t before = Proxy->Commands().size();
  ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
  EXPECT_EQ(Proxy->Connections(), 3);
  EXPECT_EQ(Proxy->Bursts(), 3);
  const std::vector<std::string> commands = CommandsFrom(before);
  EXPECT_EQ(Count(commands, "CAPA"), 1);
  EXPECT_EQ(Count(commands, "UIDL"), 1);
  EXPECT_EQ(Count(commands, "TOP"), 3);  // the new ones alone
  EXPECT_EQ(Form->StatusText(), "Messages: 9");
  EXPECT_EQ(Form->Options().ServerQuirkList, "");
}

TEST_F(PassingFaults, CutsEveryTimeAreRememberedToldAndTriedAgainOnceExpired)
{
  const std::string slow = "the server closed the connection on commands sent together";
  AddToMover(1, 5);
  Proxy->SetCuts(-1);
  ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
  // Twice the quick way, both cut; then one command at a time, which the proxy lets through.
  EXPECT_EQ(Proxy->Cut(), 2);
  EXPECT_EQ(Proxy->Connections(), 3);
  EXPECT_EQ(Form->MailBox().Count(), 5);
  EXPECT_EQ(Form->Options().ServerQuirks("127.0.0.1", Proxy->Port()),
            TOptions::QuirkOneAtATime | TOptions::QuirkBurstClosed);
  EXPECT_EQ(Form->StatusText(), "Messages: 5 (checked one command at a time: " + slow + ")");
  EXPECT_EQ(Slow(), slow);

  // Again after a restart: one command at a time at once, still by unique ids, only the new
  // message's header asked for.
  OpenWindow();
  AddToMover(6, 6);
  std::size_t before = Proxy->Commands().size();
  ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
  EXPECT_EQ(Proxy->Connections(), 4);
  EXPECT_EQ(Proxy->Bursts(), 2);
  std::vector<std::string> commands = CommandsFrom(before);
  EXPECT_EQ(Count(commands, "UIDL"), 1);
  EXPECT_EQ(Count(commands, "TOP"), 6);  // a restarted window knows no message yet
  EXPECT_EQ(Form->StatusText(), "Messages: 6 (checked one command at a time: " + slow + ")");
  ASSERT_TRUE(Form->CheckMail(false));
  EXPECT_EQ(Count(CommandsFrom(before), "TOP"), 6);  // nothing new: no TOP at all

  // A week later the quick way is tried again; the proxy lets bursts through by now.
  Proxy->SetCuts(0);
  std::string entry = Form->Options().ServerQuirkList;
  const long long weekAgo = QDateTime::currentSecsSinceEpoch() - TOptions::QuirkSeconds - 1;
  entry = entry.substr(0, entry.find(',') + 1) + std::to_string(weekAgo) + ",3";
  Form->Options().ServerQuirkList = entry;
  AddToMover(7, 8);
  before = Proxy->Commands().size();
  ASSERT_TRUE(Form->CheckMail(false)) << Form->StatusText();
  EXPECT_EQ(Proxy->Bursts(), 3);
  commands = CommandsFrom(before);
  EXPECT_EQ(Count(commands, "TOP"), 2);
  EXPECT_EQ(Form->Options().ServerQuirkList, "");
  EXPECT_EQ(Form->StatusText(), "Messages: 8");
  EXPECT_EQ(Slow(), "");
}
