// Test entry: gives every test process a private set of XDG folders, so that no test touches a
// real profile, and a QApplication on the offscreen platform. Each test starts without settings,
// as it would in a process of its own: a test program runs all its cases in one process too.
#include "TarvexTranslations.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// A test program may make its own application object (the program's QApplication subclass) by
// defining this; without it the tests run under a plain QApplication.
__attribute__((weak)) std::unique_ptr<QApplication> MakeTestApplication(int& argc, char** argv);

// Leaks inside the system libraries that Qt loads (fonts, platform plugins, D-Bus) are not ours.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libgobject\nleak:libQt6Gui\nleak:libQt6Core\n";
}

namespace {

// Empties the private settings folder before each test: what one test stored is never read by
// the next.
class FreshSettings : public testing::EmptyTestEventListener {
public:
  explicit FreshSettings(QString Folder) : FFolder(std::move(Folder)) {}
  void OnTestStart(const testing::TestInfo&) override
  {
    QDir folder(FFolder);
    folder.removeRecursively();
    QDir().mkpath(FFolder);
    QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

private:
  QString FFolder;
};

}  // namespace

int main(int argc, char** argv)
{
  // Listing the tests for ctest must not create windows or folders.
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_list_tests", 0) == 0) listing = true;
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();

  QTemporaryDir home;
  if (!home.isValid()) return 2;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const QString path = home.path() + "/" + QString::fromLatin1(name).toLower();
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv(name, path.toLocal8Bit().constData(), 1);
  }
  setenv("HOME", home.path().toLocal8Bit().constData(), 1);
  // No test touches a real keyring: the settings file alone, unless a test's own wrapper has
  // started a private keyring and said so.
  setenv("TARVEX_KEYRING", "off", 0);
  // Nor the machine's system bus (its NetworkManager and logind): a test that wants them starts
  // a private one; without, the program finds neither service.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tarvex-tests-have-no-system-bus", 1);
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // English, whatever the developer's desktop speaks: the tests that want another language
  // install its catalogs themselves.
  setenv("LANG", "C.UTF-8", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("LANGUAGE");
  unsetenv("LC_MESSAGES");

  testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings(QString::fromLocal8Bit(getenv("XDG_CONFIG_HOME"))));

  const std::unique_ptr<QApplication> app =
      MakeTestApplication ? MakeTestApplication(argc, argv) : std::make_unique<QApplication>(argc, argv);
  InstallTarvexTranslations();
  return RUN_ALL_TESTS();
}
