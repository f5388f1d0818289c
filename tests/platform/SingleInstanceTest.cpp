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
