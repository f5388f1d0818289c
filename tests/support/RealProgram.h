// The real program in a process of its own, for the tests that start it: its environment, the
// command line sent to the running copy, and a start that waits until the copy answers.
// Include it where TARVEX_PROGRAM (the program's path) and TARVEX_LSAN_SUPPRESSIONS are defined.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QtTest/QtTest>

#include <string>

#include <signal.h>

// The offscreen platform and no session bus, so no tray: the window shows, which does no harm
// offscreen. The system bus stays the test process's own (a private one where a test started
// it). Leak reports leave out what the system's libraries are known to keep.
inline QProcessEnvironment ProgramEnvironment()
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
  environment.insert(QStringLiteral("LSAN_OPTIONS"),
                     QStringLiteral("suppressions=" TARVEX_LSAN_SUPPRESSIONS ":print_suppressions=0"));
  return environment;
}

// What a second copy started with Arguments printed on its output and on its error output, and
// its exit code (-1 when it did not end normally within 30 seconds).
struct ProgramAnswer {
  int exitCode = -1;
  QByteArray output, errors;
};

inline ProgramAnswer AskProgram(const QStringList& Arguments)
{
  QProcess asking;
  asking.setProcessEnvironment(ProgramEnvironment());
  asking.start(QStringLiteral(TARVEX_PROGRAM), Arguments);
  if (!asking.waitForFinished(30000) || asking.exitStatus() != QProcess::NormalExit) {
    asking.kill();
    asking.waitForFinished(5000);
    return {};
  }
  return {asking.exitCode(), asking.readAllStandardOutput(), asking.readAllStandardError()};
}

// The running copy's state, as `tarvex --status --json` prints it; empty while none answers.
inline QJsonObject ProgramStatus()
{
  const ProgramAnswer answer = AskProgram({QStringLiteral("--status"), QStringLiteral("--json")});
  if (answer.exitCode != 0) return {};
  return QJsonDocument::fromJson(answer.output).object();
}

inline std::string StatusValue(const QJsonObject& Status, const char* Name)
{
  return Status.value(QLatin1String(Name)).toString().toStdString();
}

// Starts the program (under Wrapper, a command that runs it, when given; in Environment) and
// waits until it answers a status request. Fails the test, with what the program wrote, when it ends or does
// not answer first.
inline void StartProgram(QProcess& Program, const QStringList& Wrapper = {},
                         const QProcessEnvironment& Environment = ProgramEnvironment())
{
  Program.setProcessEnvironment(Environment);
  if (Wrapper.isEmpty()) {
    Program.start(QStringLiteral(TARVEX_PROGRAM), QStringList());
  } else {
    Program.start(Wrapper.first(), Wrapper.mid(1) << QStringLiteral(TARVEX_PROGRAM));
  }
  ASSERT_TRUE(Program.waitForStarted(10000)) << Program.errorString().toStdString();
  const bool answered =
      QTest::qWaitFor([&] { return Program.state() != QProcess::Running || !ProgramStatus().isEmpty(); }, 90000);
  ASSERT_TRUE(answered && Program.state() == QProcess::Running)
      << "the program did not answer: " << Program.readAllStandardError().toStdString();
}

// Sends Signal to the program and waits for it to end: it must end normally with 0.
inline void EndProgram(QProcess& Program, int Signal, const std::string& Name)
{
  ASSERT_EQ(::kill(static_cast<pid_t>(Program.processId()), Signal), 0) << Name;
  ASSERT_TRUE(Program.waitForFinished(60000)) << Name;
  EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << Name;
  EXPECT_EQ(Program.exitCode(), 0) << Name << ": " << Program.readAllStandardError().toStdString();
}
