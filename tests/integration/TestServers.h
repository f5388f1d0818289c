// Where the integration tests' servers listen (the ctest fixture starts them) and what they hold.
#pragma once

#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "platform/DesktopShell.h"
#include "settings/TX_Options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

// The first line of a file the server scripts write (a port), empty when there is none.
inline std::string ReadFirstLine(const char* path)
{
  QFile file(QString::fromUtf8(path));
  return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string();
}

inline std::string DovecotPort()
{
  return ReadFirstLine(TARVEX_DOVECOT_DIR "/port");
}

// The messages the servers are seeded with, in their order on the server.
inline std::vector<std::string> Fixtures()
{
  std::vector<std::string> texts;
  const QDir dir(QStringLiteral(TARVEX_TEST_DATA "/mail"));
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::ReadOnly)) texts.push_back(file.readAll().toStdString());
  }
  return texts;
}

// Gives a user of the plain test Dovecot the seeded messages again, as the server's script
// seeds them at its start: a test that deletes mail finds the same mailbox whatever ran before
// it. Only between sessions: the server reads the maildir afresh at each login.
inline void SeedMaildir(const std::string& User)
{
  const QString box = QStringLiteral(TARVEX_DOVECOT_DIR "/mail/") + QString::fromStdString(User);
  for (const char* sub : {"cur", "new"}) {
    QDir dir(box + QLatin1Char('/') + QLatin1String(sub));
    for (const QString& name : dir.entryList(QDir::Files)) dir.remove(name);
  }
  // Dovecot reads mail as the mail user of the test server (nobody when the tests run as root).
  const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
  int n = 0;
  for (std::string text : Fixtures()) {
    ++n;
    // Stored with LF line ends, as Dovecot keeps messages; named so that it numbers them in order.
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    const QString file = box + QStringLiteral("/cur/%1.M%2P1.tarvex:2,S").arg(1000000000 + n, 10, 10, QLatin1Char('0')).arg(n);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) continue;
    out.write(text.data(), static_cast<qint64>(text.size()));
    out.close();
    if (nobody && chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid) != 0) continue;
  }
}

// The maildir of the user mover, emptied when this is made, which the tests change behind the
// program's back as another mail program would: messages put in and taken out as files.
class MoverMaildir {
public:
  MoverMaildir() : FCur(QStringLiteral(TARVEX_DOVECOT_DIR "/mail/mover/cur"))
  {
    for (const QString& sub : {QStringLiteral("cur"), QStringLiteral("new")}) {
      QDir dir(QStringLiteral(TARVEX_DOVECOT_DIR "/mail/mover/") + sub);
      for (const QString& name : dir.entryList(QDir::Files)) dir.remove(name);
    }
  }

  // Message Name ("C"), with its own Message-ID and body; later ones come after it on the server.
  void Put(const std::string& Name)
  {
    static int serials = 0;
    const int serial = ++serials;
    const QString file = FCur.filePath(QStringLiteral("%1.M%2P%3.tarvex:2,S")
                                           .arg(2000000000 + serial)
                                           .arg(serial)
                                           .arg(QCoreApplication::applicationPid()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const std::string text = "From: Sender " + Name + " <" + Name + "@example.org>\nSubject: About " + Name +
                             "\nMessage-ID: <" + Name + "." + std::to_string(serial) + "@example.org>\n\nBody of " +
                             Name + "\n";
    out.write(text.data(), static_cast<qint64>(text.size()));
    out.close();
    // Dovecot reads mail as the mail user of the test server (nobody when the tests run as root).
    const passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : nullptr;
    if (nobody) {
      EXPECT_EQ(chown(QFile::encodeName(file).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    FFiles[Name] = file;
  }

  // Takes the message off the server.
  void Take(const std::string& Name)
  {
    EXPECT_TRUE(QFile::remove(FFiles[Name])) << Name;
  }

private:
  QDir FCur;
  std::map<std::string, QString> FFiles;
};

// Sound and reader that only count.
class QuietShell : public TShellServices {
public:
  void PlayMailBeep() override { ++Beeps; }
  void OpenReader(const std::string&) override {}
  int Beeps = 0;
};

// The settings file of a real program that checks the plain test Dovecot as User at start-up
// and then every hour, with no box, sound or notification on new mail.
inline void StoreDovecotProgramSettings(const std::string& User)
{
  TOptions options;
  options.Host = "127.0.0.1";
  options.Port = DovecotPort();
  options.UserName = User;
  options.Password = "secret";
  options.Security = 0;  // the plain test server; a new setup would ask for TLS
  options.TimeOut = 10;
  options.CheckOnStartup = true;
  options.Checking = true;
  options.CheckInterval = 60;
  options.MessageBox = false;
  options.MessageBeep = false;
  options.ShowNotification = false;
  options.Save();
}

// The pieces of a main window whose settings point at the plain test Dovecot as the given user.
inline TTarvexFormParts DovecotWindowParts(FakeTrayShell& Tray, QuietShell& Shell, const std::string& User,
                                           const std::string& Password = "secret")
{
  TTarvexFormParts parts;
  parts.TrayShell = &Tray;
  parts.Shell = &Shell;
  parts.Options = std::make_unique<TOptions>();
  parts.Options->Host = "127.0.0.1";
  parts.Options->Port = DovecotPort();
  parts.Options->UserName = User;
  parts.Options->Password = Password;
  parts.Options->TimeOut = 10;
  parts.Options->Security = 0;  // the plain test server; a new setup would ask for TLS
  return parts;
}
