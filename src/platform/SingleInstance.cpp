#include "platform/SingleInstance.h"

#include "platform/HugePages.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <cerrno>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A request longer than this is no request of ours.
constexpr qint64 MaxRequest = 256;
constexpr qsizetype LargeAnswer = qsizetype(1) << 20;  // a bigger answer gives its memory back
// A connection that says nothing is dropped after this long.
constexpr int IdleConnectionMs = 5000;
// An answer longer than this is no answer of ours.
constexpr qint64 MaxAnswer = 16 * 1024 * 1024;  // the list of a large mailbox fits

QString UserName()
{
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name && *entry->pw_name)
    return QString::fromLocal8Bit(entry->pw_name);
  return QString::number(geteuid());
}

// Letters, digits, dot and dash stay; anything else becomes "_".
QString FileNamePart(const QString& Text)
{
  QString part = Text;
  for (QChar& c : part)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
      c = QLatin1Char('_');
  return part;
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& Name, const QString& Folder, QObject* Parent)
  : QObject(Parent), FName(Name)
{
  QString folder = Folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : Folder;
  if (folder.isEmpty()) folder = QDir::tempPath();
  const QString stem = QDir(folder).filePath(FileNamePart(Name) + QLatin1Char('-') + FileNamePart(UserName()));
  FLockFileName = stem + QStringLiteral(".lock");
  FServerName = stem + QStringLiteral(".socket");
}

TSingleInstance::~TSingleInstance()
{
  Release();
}

TSingleInstance::TAcquire TSingleInstance::Acquire()
{
  if (Holds()) return TAcquire::First;
  auto lock = std::make_unique<QLockFile>(FLockFileName);
  // Stale only when the process named in the file is gone; a live holder also keeps its
  // advisory lock on the file, which no one can break.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0))
    return lock->error() == QLockFile::LockFailedError ? TAcquire::Running : TAcquire::Unguarded;
  FLock = std::move(lock);

  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  // Whoever held the lock before is gone: a socket file of theirs is left over.
  QLocalServer::removeServer(FServerName);
  if (!FServer->listen(FServerName)) {
    // Still the only copy; later copies end without being able to bring this one forward.
    delete FServer;
    FServer = nullptr;
    return TAcquire::First;
  }
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
  return TAcquire::First;
}

bool TSingleInstance::SendRequest(int TimeOutMs) const
{
  const QDeadlineTimer deadline(TimeOutMs);
  const QByteArray request = FName.toUtf8() + '\n';
  // What is left of the time, at least 1 and at most Limit milliseconds.
  const auto wait = [&deadline](qint64 Limit) { return int(std::clamp<qint64>(deadline.remainingTime(), 1, Limit)); };
  do {
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (socket.waitForConnected(wait(500))) {
      socket.write(request);
      const bool sent = socket.waitForBytesWritten(wait(1000));
      socket.disconnectFromServer();
      return sent || socket.bytesToWrite() == 0;
    }
    QThread::msleep(20);  // not listening yet: the running copy is still starting
  } while (!deadline.hasExpired());
  return false;
}

bool TSingleInstance::RunningCopyExists() const
{
  // Only read: QLockFile::getLockInfo neither takes nor breaks the lock.
  qint64 pid = 0;
  QString host, application;
  if (!QLockFile(FLockFileName).getLockInfo(&pid, &host, &application) || pid <= 0) return false;
  // EPERM: the process exists but belongs to someone else (a number given again to another
  // user's process); the connection below then fails and says so.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

TSingleInstance::TAsk TSingleInstance::Ask(const QByteArray& Command, QByteArray& Answer, int TimeOutMs) const
{
  Answer.clear();
  if (!RunningCopyExists()) return TAsk::NotRunning;
  const QDeadlineTimer deadline(TimeOutMs);
  const auto wait = [&deadline](qint64 Limit) { return int(std::clamp<qint64>(deadline.remainingTime(), 1, Limit)); };
  QLocalSocket socket;
  for (;;) {
    socket.connectToServer(FServerName);
    if (socket.waitForConnected(wait(500))) break;
    socket.abort();
    // The copy may have ended meanwhile, or be starting and not listen yet.
    if (!RunningCopyExists()) return TAsk::NotRunning;
    if (deadline.hasExpired()) return TAsk::NoAnswer;
    QThread::msleep(20);
  }
  socket.write(FName.toUtf8() + ' ' + Command + '\n');
  socket.waitForBytesWritten(wait(1000));
  while (!socket.canReadLine()) {
    // Closed without a whole line (a copy that does not know the command), too long, or late.
    if (socket.state() != QLocalSocket::ConnectedState || socket.bytesAvailable() > MaxAnswer ||
        deadline.hasExpired())
      return TAsk::NoAnswer;
    socket.waitForReadyRead(wait(500));
  }
  // The line is whole in the socket's buffer by now: it is read as long as it is, not into room
  // made first for the longest answer there may be (every status request would take 16 MiB).
  Answer = socket.readLine();
  if (Answer.size() > MaxAnswer + 1) {
    Answer.clear();
    return TAsk::NoAnswer;
  }
  if (Answer.endsWith('\n')) Answer.chop(1);
  socket.disconnectFromServer();
  return TAsk::Answered;
}

void TSingleInstance::Release()
{
  if (FServer) {
    FServer->close();  // removes the socket file
    delete FServer;
    FServer = nullptr;
  }
  if (FLock) {
    FLock->unlock();
    FLock.reset();
  }
}

bool TSingleInstance::Holds() const
{
  return FLock && FLock->isLocked();
}

bool TSingleInstance::Listening() const
{
  return FServer && FServer->isListening();
}

void TSingleInstance::Accept()
{
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A connection that sends no request in time is dropped; one whose answer is being made is
    // not idle.
    QTimer::singleShot(IdleConnectionMs, socket, [socket] {
      if (!socket->property("Done").toBool()) socket->abort();
    });
    if (socket->bytesAvailable() > 0) Read(socket);
  }
}

void TSingleInstance::Read(QLocalSocket* Socket)
{
  if (Socket->property("Done").toBool()) return;
  if (!Socket->canReadLine()) {
    if (Socket->bytesAvailable() > MaxRequest) Socket->abort();
    return;
  }
  const QByteArray line = Socket->readLine(MaxRequest).trimmed();
  Socket->setProperty("Done", true);
  const QByteArray name = FName.toUtf8();
  const QByteArray command = line.startsWith(name + ' ') ? line.mid(name.size() + 1) : QByteArray();
  // The answer goes out before the connection closes: disconnectFromServer writes what is
  // pending first.
  // An answer may let the event loop run while it is made (a long list): the connection may
  // be gone by the time it is ready.
  const QPointer<QLocalSocket> socket(Socket);
  QByteArray checkAnswer = "ok";
  if (command == "check" && OnCheck) checkAnswer = OnCheck().replace('\n', ' ');
  QByteArray answer;
  if (command == "check")
    answer = checkAnswer + '\n';
  else if (command == "status" && OnStatus)
    answer = OnStatus().replace('\n', ' ') + '\n';
  else if (command == "list" && OnList)
    answer = OnList().replace('\n', ' ') + '\n';
  if (socket) {
    if (!answer.isEmpty()) socket->write(answer);
    // The list of a large mailbox leaves megabytes of the heap free once it is written out:
    // they go back to the system rather than stay resident until the next check.
    if (answer.size() >= LargeAnswer) connect(socket, &QLocalSocket::disconnected, this, [] { ReturnFreePages(); });
    socket->disconnectFromServer();
  }
  if (line == name)
    emit Requested();
  else if (command == "check" && checkAnswer == "ok")
    emit CheckRequested();
}
