// The real program on a private X display, where the desktop's services come and go: started
// before the panel, as an autostart may be, on a private session bus without a
// StatusNotifierWatcher, its window shows for want of a tray; a watcher with its host that
// appears a moment later gets the program's item, the window goes into the tray as the settings
// say, and activating the item shows it again. And the session manager's logout ends it as Exit
// does.
#include "FormFixture.h"
#include "fakes/FakeStatusNotifierWatcher.h"
#include "fakes/PrivateSessionBus.h"
#include "support/RealProgram.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QtTest/QtTest>

#include <csignal>

namespace {

// The settings of a program that shows its window and never checks.
void StoreQuietSettings(const char* Visible)
{
  QFile::remove(RegistryStore().FileName());
  StoreServerSettings("1");  // never asked: no check at start nor on the timer
  StoreValues({{"CheckOnStartup", "0"}, {"Checking", "0"}, {"Visible", Visible}});
}

// Whether a window of the program's, titled as its main window, is on show on the display.
bool MainWindowShown()
{
  QProcess search;
  search.start(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Tarvex [0-9.]+$")});
  return search.waitForFinished(20000) && search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

TEST(LateTrayProgram, ATrayThatAppearsAfterTheStartTakesTheWindowIn)
{
  ASSERT_TRUE(PrivateSessionBus::Instance().Running()) << PrivateSessionBus::Instance().Error();
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through ctest (a private X display)";
  StoreQuietSettings("0");
  QProcessEnvironment environment = ProgramEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QString::fromStdString(PrivateSessionBus::Instance().Address()));
  QProcess program;
  StartProgram(program, {}, environment);
  // No tray: the window stays on show, whatever the settings say.
  ASSERT_TRUE(QTest::qWaitFor(MainWindowShown, 20000)) << "the window did not show without a tray";

  // The panel starts: its watcher and host take their name on the bus.
  FakeStatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.Begin()) << "the watcher could not take its name on the bus";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.Items().isEmpty(); }, 20000)) << "no item registered";
  EXPECT_TRUE(QTest::qWaitFor([] { return !MainWindowShown(); }, 20000)) << "the window stayed on show";
  ASSERT_FALSE(watcher.Items().isEmpty());

  // The panel's click on the item: the window comes back.
  QDBusMessage activate = QDBusMessage::createMethodCall(watcher.Items().back().section(QLatin1Char('/'), 0, 0),
                                                         QStringLiteral("/StatusNotifierItem"),
                                                         QStringLiteral("org.kde.StatusNotifierItem"),
                                                         QStringLiteral("Activate"));
  activate.setArguments({0, 0});
  QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(activate);
  ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 20000));
  EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
  EXPECT_TRUE(QTest::qWaitFor(MainWindowShown, 20000)) << "the activation did not show the window";

  EndProgram(program, SIGTERM, "SIGTERM");
}

// The logout of an X session: the session manager asks the program to save itself for a shutdown
// (Qt's commitDataRequest). The program ends as Exit does, with 0 and its settings saved, without
// waiting to be told to die.
TEST(SessionManagerProgram, ALogoutEndsTheProgramAsExitDoes)
{
  QProcess manager;
  manager.start(QStringLiteral(TARVEX_SESSION_MANAGER), QStringList());
  ASSERT_TRUE(manager.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager.canReadLine() || manager.state() != QProcess::Running; }, 20000));
  const QByteArray first = manager.readLine().trimmed();
  ASSERT_TRUE(first.startsWith("SESSION_MANAGER=")) << first.toStdString() << manager.readAllStandardError().toStdString();
  QByteArray said;  // what the manager printed since
  const auto says = [&](const char* Line) {
    said += manager.readAllStandardOutput();
    return said.split('\n').contains(QByteArray(Line));
  };

  StoreQuietSettings("1");
  QProcessEnvironment environment = ProgramEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("SESSION_MANAGER"), QString::fromLatin1(first.mid(16)));
  QProcess program;
  StartProgram(program, {}, environment);
  ASSERT_TRUE(QTest::qWaitFor([&] { return says("registered"); }, 20000))
      << "the program did not register with the session manager: " << said.toStdString();

  manager.write("end\n");
  ASSERT_TRUE(manager.waitForBytesWritten(10000));
  ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end at the logout: " << said.toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_EQ(StoredValue("Visible"), "0");
  EXPECT_EQ(StoredValue("Host"), "127.0.0.1");
  for (const char* name : {"Left", "Top", "Width", "Height", "SortColumn", "Column0"})
    EXPECT_NE(StoredValue(name), "(missing)") << name;
  manager.closeWriteChannel();
  EXPECT_TRUE(manager.waitForFinished(20000));
}
