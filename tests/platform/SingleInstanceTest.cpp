// The single-instance guard with two guards in one process standing for two copies of the
// program: the lock, the restore request, the leftovers of a copy that died, strangers on the
// socket.
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

namespace {

const QString Name = QStringLiteral("POP3 Tarvex");

class SingleInstanceTest : public ::testing::Test {
protected:
  QTemporaryDir Folder;
  QString Path() const { return Folder.path(); }
};

}  // namespace

TEST_F(SingleInstanceTest, TheFirstHoldsTheLockAndALaterCopyAsksItToComeForward)
{
  TSingleInstance running(Name, Path());
  ASSERT_EQ(running.Acquire(), TSingleInstance::TAcquire::First);
  EXPECT_TRUE(running.Holds());
  EXPECT_TRUE(running.Listening());
  EXPECT_TRUE(running.LockFileName().startsWith(Path() + "/POP3_Tarvex-"));
  QSignalSpy requests(&running, &TSingleInstance::Requested);

  for (int copy = 1; copy <= 2; ++copy) {
    TSingleInstance later(Name, Path());
    EXPECT_EQ(later.Acquire(), TSingleInstance::TAcquire::Running) << copy;
    EXPECT_FALSE(later.Holds());
    EXPECT_TRUE(later.SendRequest(1000)) << copy;
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.count() == copy; }, 5000)) << copy;
  }
  // Another name is another guard.
  TSingleInstance other(QStringLiteral("Other"), Path());
  EXPECT_EQ(other.Acquire(), TSingleInstance::TAcquire::First);
}

TEST_F(SingleInstanceTest, ReleasingLetsTheNextCopyTakeOver)
{
  auto first = std::make_unique<TSingleInstance>(Name, Path());
  ASSERT_EQ(first->Acquire(), TSingleInstance::TAcquire::First);
  const QString socket = first->ServerName();
  first.reset();
  EXPECT_FALSE(QFile::exists(socket));

  TSingleInstance next(Name, Path());
  EXPECT_EQ(next.Acquire(), TSingleInstance::TAcquire::First);
  QSignalSpy requests(&next, &TSingleInstance::Requested);
  EXPECT_TRUE(TSingleInstance(Name, Path()).SendRequest(1000));
  EXPECT_TRUE(requests.wait(5000));
}

// A copy that died left its lock file (naming a process that is gone) and its socket file.
TEST_F(SingleInstanceTest, LeftoversOfADeadCopyAreTakenOver)
{
  QProcess gone;
  gone.start(QStringLiteral("true"));
  ASSERT_TRUE(gone.waitForFinished(5000));
  const qint64 deadPid = gone.processId() ? gone.processId() : 999999;

  TSingleInstance probe(Name, Path());
  {
    QFile lock(probe.LockFileName());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(deadPid) + "\ntarvex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    QFile socket(probe.ServerName());
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  }
  // The dead process's number may have been given to a new one meanwhile; the guard then still
  // sees that it is no copy of this program only by its name, which "true" is not.
  TSingleInstance heir(Name, Path());
  ASSERT_EQ(heir.Acquire(), TSingleInstance::TAcquire::First);
  EXPECT_TRUE(heir.Listening());
  QSignalSpy requests(&heir, &TSingleInstance::Requested);
  EXPECT_TRUE(TSingleInstance(Name, Path()).SendRequest(1000));
  EXPECT_TRUE(requests.wait(5000));
}

TEST_F(SingleInstanceTest, OnlyTheGuardsOwnLineIsARequest)
{
  TSingleInstance running(Name, Path());
  ASSERT_EQ(running.Acquire(), TSingleInstance::TAcquire::First);
  QSignalSpy requests(&running, &TSingleInstance::Requested);
  const struct {
    const char* name;
    QByteArray sent;
    int requests;
  } cases[] = {
      {"another line", "hello\n", 0},
      {"the name without its line end", "POP3 Tarvex", 0},
      {"a flood without a line end", QByteArray(4096, 'x'), 0},
      {"the name", "POP3 Tarvex\n", 1},
  };
  for (const auto& c : cases) {
    requests.clear();
    QLocalSocket socket;
    socket.connectToServer(running.ServerName());
    ASSERT_TRUE(socket.waitForConnected(1000)) << c.name;
    socket.write(c.sent);
    ASSERT_TRUE(socket.waitForBytesWritten(1000)) << c.name;
    socket.disconnectFromServer();
    QTest::qWait(100);
    EXPECT_EQ(requests.count(), c.requests) << c.name;
  }
}

TEST_F(SingleInstanceTest, NoRunningCopyMeansTheRequestGoesNowhere)
{
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(TSingleInstance(Name, Path()).SendRequest(200));
  EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(SingleInstanceTest, AFolderThatCannotHoldTheLockLeavesTheCopyUnguarded)
{
  TSingleInstance guard(Name, Path() + "/missing/folder");
  EXPECT_EQ(guard.Acquire(), TSingleInstance::TAcquire::Unguarded);
  EXPECT_FALSE(guard.Holds());
}

TEST_F(SingleInstanceTest, TheDefaultFolderIsTheUsersRuntimeFolder)
{
  TSingleInstance guard(Name);
  EXPECT_EQ(QFileInfo(guard.LockFileName()).absolutePath(),
            QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).absoluteFilePath());
}

// The commands of a later copy: each answered with one line, the check also signalled; a command
// the running copy does not answer (as a copy of an older version would not) is no answer; a
// stranger's line after the name is nothing.
TEST_F(SingleInstanceTest, CommandsAreAnsweredWithOneLine)
{
  TSingleInstance running(Name, Path());
  ASSERT_EQ(running.Acquire(), TSingleInstance::TAcquire::First);
  QSignalSpy restores(&running, &TSingleInstance::Requested);
  QSignalSpy checks(&running, &TSingleInstance::CheckRequested);
  const TSingleInstance later(Name, Path());

  // The asking side blocks while it waits, as the asking program does: here it runs on a thread
  // of its own, so that this thread's event loop can answer.
  const auto ask = [&later](const char* Command, QByteArray& Answer) {
    TSingleInstance::TAsk result = TSingleInstance::TAsk::NoAnswer;
    const std::unique_ptr<QThread> thread(QThread::create([&] { result = later.Ask(Command, Answer, 3000); }));
    thread->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread->isFinished(); }, 10000)) << Command;
    thread->wait();
    return result;
  };
  const struct {
    const char* command;
    bool withStatus;
    TSingleInstance::TAsk result;
    QByteArray answer;
    int checks;
  } cases[] = {
      {"check", false, TSingleInstance::TAsk::Answered, "ok", 1},
      {"status", true, TSingleInstance::TAsk::Answered, R"({"state":"checked"})", 0},
      {"status", false, TSingleInstance::TAsk::NoAnswer, "", 0},  // no one to tell the state
      {"bogus", true, TSingleInstance::TAsk::NoAnswer, "", 0},
  };
  for (const auto& c : cases) {
    running.OnStatus = c.withStatus ? std::function<QByteArray()>([] { return QByteArray(R"({"state":"checked"})"); })
                                    : std::function<QByteArray()>();
    checks.clear();
    QByteArray answer = "left over";
    EXPECT_EQ(ask(c.command, answer), c.result) << c.command;
    EXPECT_EQ(answer, c.answer) << c.command;
    EXPECT_EQ(checks.count(), c.checks) << c.command;
  }
  EXPECT_EQ(restores.count(), 0);
}

// Asking with no copy running takes nothing: no lock file, no socket, no answer to wait for;
// leftovers of a copy that died are no running copy either and stay as they are.
TEST_F(SingleInstanceTest, AskingWithoutARunningCopyLeavesNothing)
{
  const TSingleInstance later(Name, Path());
  QByteArray answer;
  EXPECT_EQ(later.Ask("status", answer, 1000), TSingleInstance::TAsk::NotRunning);
  EXPECT_FALSE(later.RunningCopyExists());
  EXPECT_TRUE(QDir(Path()).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());

  // A process that has ended: its number names no process (for a while at least).
  QProcess gone;
  gone.start(QStringLiteral("true"));
  ASSERT_TRUE(gone.waitForStarted(5000));
  const qint64 deadPid = gone.processId();
  ASSERT_TRUE(gone.waitForFinished(5000));
  QFile lock(later.LockFileName());
  ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
  lock.write(QByteArray::number(deadPid) + "\ntarvex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  lock.close();
  EXPECT_EQ(later.Ask("check", answer, 1000), TSingleInstance::TAsk::NotRunning);
  EXPECT_TRUE(QFile::exists(later.LockFileName()));

  // A live holder is a running copy.
  TSingleInstance running(Name, Path());
  ASSERT_EQ(running.Acquire(), TSingleInstance::TAcquire::First);
  EXPECT_TRUE(later.RunningCopyExists());
}
