#pragma once
// The single-instance guard: one running copy of the program per user.
//
// The running copy holds a lock file in the user's runtime folder and listens on a local socket
// beside it. A copy started later finds the lock taken, sends the running copy a restore request
// through the socket (one line: the guard's name) and ends. A copy that died leaves its lock file
// behind; the lock notices that the process named in it is gone, and the socket file left with it
// is replaced.
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class TSingleInstance : public QObject {
  Q_OBJECT

public:
  // Name: shared by every copy ("POP3 Tarvex"). Folder: where the lock file and the socket live;
  // empty means the user's runtime folder ($XDG_RUNTIME_DIR). Both file names also carry the
  // user's name, so that users who share a folder do not meet.
  explicit TSingleInstance(const QString& Name, const QString& Folder = {}, QObject* Parent = nullptr);
  ~TSingleInstance() override;
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  enum class TAcquire {
    First,      // this copy holds the lock now and listens for requests
    Running,    // another copy holds the lock
    Unguarded,  // the lock file cannot be made (no folder, no rights): nothing can be told
  };
  // Takes the lock and starts listening. Only a lock held by a live copy gives Running.
  TAcquire Acquire();
  // From the copy that found the lock taken: sends the restore request to the running copy.
  // Tries to connect until TimeOutMs have passed (the running copy may have taken the lock a
  // moment ago and not listen yet); true when the request was handed over.
  bool SendRequest(int TimeOutMs = 2000) const;
  // Gives up the lock and stops listening (the destructor does it too).
  void Release();

  bool Holds() const;
  bool Listening() const;
  QString LockFileName() const { return FLockFileName; }
  QString ServerName() const { return FServerName; }

signals:
  // A later copy asked this one to come to the front.
  void Requested();

private:
  void Accept();
  void Read(QLocalSocket* Socket);

  QString FName;
  QString FLockFileName;
  QString FServerName;  // the socket's full path
  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
};
