#include "platform/Keyring.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <cstdlib>
#include <cstring>

namespace {

QString KeyText(const std::string& key)
{
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// What a finished job left behind. Shared with the job's handler, which may run after the wait
// has given up on it.
struct JobOutcome {
  bool Done = false;
  QKeychain::Error Error = QKeychain::OtherError;
  QByteArray Data;
  QPointer<QEventLoop> Loop;
};

class DesktopKeyring final : public Keyring {
public:
  explicit DesktopKeyring(int WaitMs) : FWaitMs(WaitMs) {}

  KeyringStatus Read(const std::string& Key, std::string& Secret) override
  {
    if (FGaveUp) return LateRead(Key, Secret);
    auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(KeyringService));
    job->setKey(KeyText(Key));
    const auto outcome = Run(job);
    if (!outcome->Done) {
      FLateRead = outcome;
      FLateKey = Key;
      return KeyringStatus::Unavailable;
    }
    switch (outcome->Error) {
      case QKeychain::NoError:
        Secret.assign(outcome->Data.constData(), static_cast<std::size_t>(outcome->Data.size()));
        return KeyringStatus::Ok;
      case QKeychain::EntryNotFound:
        return KeyringStatus::NotFound;
      default:
        return Refused();
    }
  }

  KeyringStatus Write(const std::string& Key, const std::string& Secret) override
  {
    if (FGaveUp) return KeyringStatus::Unavailable;
    auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(KeyringService));
    job->setKey(KeyText(Key));
    // Binary: the secret's bytes come back exactly as they went in.
    job->setBinaryData(QByteArray(Secret.data(), static_cast<qsizetype>(Secret.size())));
    const auto outcome = Run(job);
    if (!outcome->Done) return KeyringStatus::Unavailable;
    return outcome->Error == QKeychain::NoError ? KeyringStatus::Ok : Refused();
  }

  KeyringStatus Remove(const std::string& Key) override
  {
    if (FGaveUp) return KeyringStatus::Unavailable;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(KeyringService));
    job->setKey(KeyText(Key));
    const auto outcome = Run(job);
    if (!outcome->Done) return KeyringStatus::Unavailable;
    if (outcome->Error == QKeychain::NoError || outcome->Error == QKeychain::EntryNotFound) return KeyringStatus::Ok;
    return Refused();
  }

private:
  KeyringStatus Refused()
  {
    FGaveUp = true;
    return KeyringStatus::Unavailable;
  }

  // A read that ran out of time lives on and may still end well: the user may have answered the
  // unlock prompt meanwhile. Its secret is taken then, without asking the keyring again, and the
  // keyring counts as answering from then on.
  KeyringStatus LateRead(const std::string& Key, std::string& Secret)
  {
    if (!FLateRead || !FLateRead->Done || FLateKey != Key || FLateRead->Error != QKeychain::NoError)
      return KeyringStatus::Unavailable;
    Secret.assign(FLateRead->Data.constData(), static_cast<std::size_t>(FLateRead->Data.size()));
    FLateRead.reset();
    FGaveUp = false;
    return KeyringStatus::Ok;
  }

  // Starts the job and waits for it at most FWaitMs. When it has not finished in time (Done still
  // false), the job lives on and frees itself if it ever ends (an unlock prompt may stay open for
  // long), and the keyring is not asked again.
  std::shared_ptr<JobOutcome> Run(QKeychain::Job* job)
  {
    auto outcome = std::make_shared<JobOutcome>();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job* finished) {
      outcome->Done = true;
      outcome->Error = finished->error();
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome->Data = read->binaryData();
      if (outcome->Loop) outcome->Loop->quit();
    });
    QEventLoop loop;
    outcome->Loop = &loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(FWaitMs);
    job->start();
    // A program that is being ended leaves the loop at once; the job then counts as not answered.
    if (!outcome->Done) loop.exec(QEventLoop::ExcludeUserInputEvents);
    outcome->Loop = nullptr;
    if (!outcome->Done) FGaveUp = true;
    return outcome;
  }

  int FWaitMs;
  bool FGaveUp = false;
  std::shared_ptr<JobOutcome> FLateRead;  // the last read that ran out of time, and its key
  std::string FLateKey;
};

bool SessionBusExists()
{
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  // The bus of a user session is also found at its well-known place, without the variable.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && QFileInfo::exists(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus"));
}

} // namespace

std::unique_ptr<Keyring> MakeDesktopKeyring(int WaitMs)
{
  return std::make_unique<DesktopKeyring>(WaitMs);
}

std::shared_ptr<Keyring> ProgramKeyring()
{
  if (const char* mode = std::getenv("TARVEX_KEYRING"); mode && std::strcmp(mode, "off") == 0) return nullptr;
  // Without a session bus there is no keyring to reach; asking would only make the bus library
  // try to start a bus of its own.
  if (!SessionBusExists()) return nullptr;
  static const std::shared_ptr<Keyring> desktop = MakeDesktopKeyring();
  return desktop;
}

std::string KeyringNotAvailableText()
{
  return QCoreApplication::translate("Keyring", "The keyring is not available; the password stays in the settings file.")
    .toStdString();
}

std::string KeyringNotReadText()
{
  return QCoreApplication::translate("Keyring", "The keyring is not available; the password could not be read from it.")
    .toStdString();
}
