// Where the integration tests' servers listen (the ctest fixture starts them) and what they hold.
#pragma once

#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "platform/DesktopShell.h"
#include "settings/TX_Options.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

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

// Sound and reader that only count.
class QuietShell : public TShellServices {
public:
  void PlayMailBeep() override { ++Beeps; }
  void OpenReader(const std::string&) override {}
  int Beeps = 0;
};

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
  return parts;
}
