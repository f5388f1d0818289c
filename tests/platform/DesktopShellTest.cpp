// The desktop services: which paths start as programs and which go to the desktop to open, the
// detached start of a reader, and the sound that must never hold the caller up.
#include "platform/DesktopShell.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

namespace {

QString WriteFile(const QString& path, const QByteArray& text, bool executable)
{
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFile::ExeOwner);
  return path;
}

}  // namespace

TEST(DesktopShell, ProgramsStartAndEverythingElseOpens)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString script = WriteFile(dir.filePath("reader"), "#!/bin/sh\n", true);
  const QString document = WriteFile(dir.filePath("notes.txt"), "text", false);
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const QString sh = QStandardPaths::findExecutable("sh");
  ASSERT_FALSE(sh.isEmpty());

  const struct {
    std::string path;
    TShellTarget::TKind kind;
    QString target;
  } cases[] = {
      {"", TShellTarget::None, {}},
      {"   ", TShellTarget::None, {}},
      {script.toStdString(), TShellTarget::Program, script},
      {"sh", TShellTarget::Program, sh},                               // a command on PATH
      {"./reader", TShellTarget::Program, script},                     // relative to the current folder
      {document.toStdString(), TShellTarget::Url, QUrl::fromLocalFile(document).toString()},
      {"notes.txt", TShellTarget::Url, QUrl::fromLocalFile(document).toString()},
      {"mailto:bob@example.org", TShellTarget::Url, "mailto:bob@example.org"},
      {"https://mail.example.org/inbox", TShellTarget::Url, "https://mail.example.org/inbox"},
      // One path, never a command line: nothing is split off or handed to a shell.
      {"sh -c 'touch x'", TShellTarget::Url, QUrl::fromLocalFile(dir.filePath("sh -c 'touch x'")).toString()},
      {script.toStdString() + "; rm -rf ~", TShellTarget::Url,
       QUrl::fromLocalFile(script + "; rm -rf ~").toString()},
  };
  for (const auto& c : cases) {
    const TShellTarget target = ShellTarget(c.path);
    EXPECT_EQ(target.Kind, c.kind) << c.path;
    EXPECT_EQ(target.Target, c.target) << c.path;
  }
  QDir::setCurrent(before);
}

TEST(DesktopShell, ShellOpenStartsTheProgramDetached)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString marker = dir.filePath("started");
  const QString script =
      WriteFile(dir.filePath("my reader"), "#!/bin/sh\necho \"$#\" > '" + marker.toUtf8() + "'\n", true);
  EXPECT_TRUE(ShellOpen(script.toStdString()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(marker).size() > 0; }, 10000));
  QFile file(marker);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().trimmed(), "0");  // started without arguments
  EXPECT_FALSE(ShellOpen(""));
}

TEST(DesktopShell, TheSoundReturnsAtOnceWithoutASoundServer)
{
  // The tests have no sound server; the request is dropped quietly, also when repeated, and the
  // call never waits for the sound (a played sound lasts about a second; the bound is generous).
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 3; ++i) PlayMailBeep();
  EXPECT_LT(clock.elapsed(), 3000);
}

// A web page goes to the desktop's opener (xdg-open, found on PATH) where the platform has no
// desktop services of its own, as the tests' offscreen platform has none: the address whole, as
// one argument. Anything but an http or https address opens nothing.
TEST(DesktopShell, AWebPageOpensThroughTheDesktopsOpener)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString log = dir.filePath("opened");
  WriteFile(dir.filePath("xdg-open"), "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + log.toUtf8() + "'\n", true);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.path().toUtf8() + ":" + path);
  const struct {
    std::string url;
    bool opened;
  } cases[] = {
    {"http://127.0.0.1:8080/authorize?client_id=a%20b&state=x;y&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2F", true},
    {"https://support.example.org/pop", true},
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"-x http://example.org/", false},
    {"", false},
  };
  TShellServices shell;
  QStringList expected;
  for (const auto& c : cases) {
    EXPECT_EQ(shell.OpenPage(c.url), c.opened) << c.url;
    if (c.opened) expected << "1|" + QString::fromStdString(c.url);
  }
  qputenv("PATH", path);
  // The openers run side by side: their lines come in either order.
  const auto logged = [&] {
    QFile file(log);
    QStringList lines;
    if (file.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    lines.sort();
    return lines;
  };
  expected.sort();
  QTest::qWaitFor([&] { return logged().size() >= expected.size(); }, 10000);
  EXPECT_EQ(logged(), expected);
}
