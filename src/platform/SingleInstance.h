#pragma once
// The single-instance guard: one running copy of the program per user.
//
// The running copy holds a lock file in the user's runtime folder and listens on a local socket
// beside it. A copy started later finds the lock taken, sends the running copy a restore request
// through the socket (one line: the guard's name) and ends. A copy that died leaves its lock file
// behind; the lock notices that the process named in it is gone, and the socket file left with it
// is replaced.
//
// What a later copy may write on the socket, one line each, ended by LF:
//   "<name>"          come to the front; no answer (every version of the program sends this)
//   "<name> check"    check the mail now; the answer is "ok", or why no check can start now
//                     ("busy: ...", from OnCheck)
//   "<name> status"   the answer is one line: the running copy's state (OnStatus)
//   "<name> list"     the answer is one line: the running copy's list of messages (OnList)
// A command is answered with one line, LF-ended, and the running copy then closes the
// connection. Anything else is dropped without an answer, as a copy that does not know a
// command drops it.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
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

  enum class TAsk {
    Answered,    // the running copy answered
    NotRunning,  // no live copy holds the lock
    NoAnswer,    // a copy holds the lock but took no request, or said nothing in time
  };
  // From a copy that does not hold the lock: sends Command ("check", "status", "list") to the running
  // copy and reads its one-line answer (without the line end) into Answer, waiting TimeOutMs at
  // most in all. Takes no lock and removes no leftovers, so it never stands in a starting
  // copy's way.
  TAsk Ask(const QByteArray& Command, QByteArray& Answer, int TimeOutMs = 5000) const;
  // Whether a live process holds the lock, read from the lock file without taking it.
  bool RunningCopyExists() const;
  // Gives up the lock and stops listening (the destructor does it too).
  void Release();

  bool Holds() const;
  bool Listening() const;
  QString LockFileName() const { return FLockFileName; }
  QString ServerName() const { return FServerName; }

signals:
  // A later copy asked this one to come to the front.
  void Requested();
  // A later copy asked this one to check the mail now (it has been answered already).
  void CheckRequested();

public:
  // The answer to a status request: one line, without a line end. Empty: status requests are
  // dropped unanswered.
  std::function<QByteArray()> OnStatus;
  // The answer to a list request, the same way.
  std::function<QByteArray()> OnList;
  // The answer to a check request: "ok" starts the check (CheckRequested); anything else is
  // told to the asking copy and no check starts. Unset: always "ok".
  std::function<QByteArray()> OnCheck;

private:
  void Accept();
  void Read(QLocalSocket* Socket);

  QString FName;
  QString FLockFileName;
  QString FServerName;  // the socket's full path
  std::unique_ptr<QLockFile> FLock;
  QLocalServer* FServer = nullptr;
};
