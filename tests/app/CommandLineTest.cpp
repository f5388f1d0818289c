// The command line of the real program: --help and --version print without starting anything;
// --status and --check talk to the running copy, here the real main window in this process
// (it shares its private runtime folder with the programs this test starts); without one they say
// so and leave nothing behind.
#include "FormFixture.h"
#include "platform/SingleInstance.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimer>
#include <QtTest/QtTest>

#include <cstdlib>
#include <ctime>

namespace {

const std::vector<ServerMessage> ThreeMessages = {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>")};

struct ProgramRun {
  int Exit = -1;  // -1: crashed or did not end
  QString Out, Err;
};

// Runs the real program with Arguments and waits for it, running this process's events meanwhile
// so that the window here can answer it. Platform: the Qt platform the program would get.
ProgramRun RunProgram(const QStringList& Arguments, const QString& Platform = QStringLiteral("offscreen"))
{
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), Platform);
  program.setProcessEnvironment(environment);
  program.start(QStringLiteral(TARVEX_PROGRAM), Arguments);
  ProgramRun run;
  if (!program.waitForStarted(10000)) return run;
  if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000)) {
    program.kill();
    program.waitForFinished(5000);
    return run;
  }
  run.Out = QString::fromUtf8(program.readAllStandardOutput());
  run.Err = QString::fromUtf8(program.readAllStandardError());
  if (program.exitStatus() == QProcess::NormalExit) run.Exit = program.exitCode();
  return run;
}

// What --status --json printed, as an object; empty when it printed no single JSON line.
QJsonObject StatusObject(const ProgramRun& Run)
{
  if (!Run.Out.endsWith(QLatin1Char('\n')) || Run.Out.count(QLatin1Char('\n')) != 1) return {};
  return QJsonDocument::fromJson(Run.Out.toUtf8()).object();
}

// Every file in the private runtime and settings folders.
QStringList PrivateFiles()
{
  QStringList files;
  for (const char* variable : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
    QDirIterator it(qEnvironmentVariable(variable), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
  }
  return files;
}

}  // namespace

// --help and --version print and end with 0, as the wrong options end with 2, before anything
// of the program exists: they run even where no Qt platform can start, and leave no lock, socket
// or settings file.
TEST(CommandLineTest, InformationAndWrongOptionsEndBeforeTheProgramStarts)
{
  const struct {
    QStringList arguments;
    int exit;
    QStringList out, err;  // texts the output must hold
  } cases[] = {
      {{"--version"}, 0, {QStringLiteral("Tarvex " TARVEX_PROJECT_VERSION "\n")}, {}},
      {{"-v"}, 0, {QStringLiteral("Tarvex " TARVEX_PROJECT_VERSION "\n")}, {}},
      {{"--help"}, 0, {"Usage: tarvex", "--check", "--status", "--json", "-h, --help", "-v, --version"}, {}},
      {{"--status", "--help"}, 0, {"Usage: tarvex"}, {}},
      {{"--bogus"}, 2, {}, {"tarvex: Unknown option 'bogus'.", "Try 'tarvex --help'"}},
      {{"--json"}, 2, {}, {"--json goes with --status", "Try 'tarvex --help'"}},
      {{"--check", "--status"}, 2, {}, {"Try 'tarvex --help'"}},
      {{"mailbox"}, 2, {}, {"Unexpected argument 'mailbox'", "Try 'tarvex --help'"}},
  };
  for (const auto& c : cases) {
    const QString name = c.arguments.join(' ');
    // A platform that does not exist: an application object with a window system would abort.
    const ProgramRun run = RunProgram(c.arguments, QStringLiteral("no-such-platform"));
    EXPECT_EQ(run.Exit, c.exit) << name.toStdString() << "\n" << run.Err.toStdString();
    for (const QString& text : c.out) EXPECT_TRUE(run.Out.contains(text)) << name.toStdString() << ": " << run.Out.toStdString();
    for (const QString& text : c.err) EXPECT_TRUE(run.Err.contains(text)) << name.toStdString() << ": " << run.Err.toStdString();
    // Errors go to stderr alone, everything else to stdout alone.
    EXPECT_TRUE((c.exit == 0 ? run.Err : run.Out).isEmpty()) << name.toStdString() << ": " << run.Out.toStdString()
                                                             << run.Err.toStdString();
    EXPECT_EQ(PrivateFiles(), QStringList()) << name.toStdString();
  }
}

// Without a running copy the requests say so and end with 1; they start no program, take no
// lock and leave no file, also where a copy that died left its lock and socket behind.
TEST(CommandLineTest, WithoutARunningCopyTheRequestsEndWithOne)
{
  QStringList left;
  // The leftovers go with the test: a later test of this process finds the folders as this one did.
  const auto removeLeftovers = qScopeGuard([&] {
    for (const QString& file : left) QFile::remove(file);
  });
  for (const bool leftovers : {false, true}) {
    if (leftovers) {
      // A process that has ended: its number names no process (for a while at least).
      QProcess gone;
      gone.start(QStringLiteral("true"));
      ASSERT_TRUE(gone.waitForStarted(5000));
      const qint64 deadPid = gone.processId();
      ASSERT_TRUE(gone.waitForFinished(5000));
      const TSingleInstance probe(QStringLiteral("POP3 Tarvex"));
      QFile lock(probe.LockFileName());
      ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
      lock.write(QByteArray::number(deadPid) + "\ntarvex\n" + QSysInfo::machineHostName().toUtf8() + "\n");
      lock.close();
      QFile socket(probe.ServerName());
      ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
      left = {probe.LockFileName(), probe.ServerName()};
      left.sort();
    }
    for (const QStringList& arguments : {QStringList{"--status"}, QStringList{"--status", "--json"}, QStringList{"--check"}}) {
      const QString name = arguments.join(' ') + (leftovers ? " (leftovers)" : "");
      const ProgramRun run = RunProgram(arguments);
      EXPECT_EQ(run.Exit, 1) << name.toStdString();
      EXPECT_EQ(run.Err, QStringLiteral("Tarvex is not running.\n")) << name.toStdString();
      EXPECT_TRUE(run.Out.isEmpty()) << name.toStdString();
      QStringList files = PrivateFiles();
      files.sort();
      EXPECT_EQ(files, left) << name.toStdString();
    }
  }
}

// --status of the running copy in each of its states: never checked, checking, checked (the
// count and how many of them were new at that check, one message or more), failed (the reason);
// --json gives the same as one object.
TEST_F(FormTest, StatusTellsTheRunningCopysStateInEachState)
{
  // A zone with a half-hour offset, so that the time's offset shows.
  const ScopedEnvironment zone("TZ", "XST-5:30");
  Form->Options().TimeOut = 60;  // the check waits while the test asks the program

  const auto status = [] { return RunProgram({QStringLiteral("--status")}); };
  const auto json = [] { return StatusObject(RunProgram({QStringLiteral("--status"), QStringLiteral("--json")})); };

  // Never checked.
  ProgramRun run = status();
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QStringLiteral("not checked yet\n"));
  QJsonObject answer = json();
  EXPECT_EQ(answer, (QJsonObject{{"count", 0}, {"new", 0}, {"state", "never"}, {"status", "Messages: 0"},
                                 {"lastCheck", QJsonValue::Null}, {"error", QJsonValue::Null},
                                 {"code", QJsonValue::Null}, {"page", QJsonValue::Null}, {"slow", QJsonValue::Null}, {"signInAgain", false}}));

  // Checking: asked while the first check waits for the server.
  QJsonObject during;
  ProgramRun duringPlain;
  QTimer::singleShot(0, Form.get(), [&] {
    duringPlain = status();
    during = json();
  });
  WholeCheck(Server, ThreeMessages);
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  EXPECT_EQ(Check(false), std::vector<std::string>{"You have new mail."});
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  EXPECT_EQ(duringPlain.Out, QStringLiteral("checking\n"));
  EXPECT_EQ(during.value("state"), QJsonValue("checking"));
  EXPECT_EQ(during.value("status"), QJsonValue("Connecting to server..."));
  EXPECT_EQ(during.value("lastCheck"), QJsonValue::Null);

  // Checked: the first check found three new messages.
  EXPECT_EQ(status().Out, QStringLiteral("3 messages, 3 new\n"));
  answer = json();
  const QString lastCheck = answer.value("lastCheck").toString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+05:30$")).match(lastCheck).hasMatch())
      << lastCheck.toStdString();
  const QDateTime checkedAt = QDateTime::fromString(lastCheck, Qt::ISODate);
  EXPECT_TRUE(checkedAt >= before && checkedAt <= after) << lastCheck.toStdString();
  answer.remove("lastCheck");
  EXPECT_EQ(answer, (QJsonObject{{"count", 3}, {"new", 3}, {"state", "checked"}, {"status", "Messages: 3"},
                                 {"error", QJsonValue::Null}, {"code", QJsonValue::Null}, {"page", QJsonValue::Null},
                                 {"slow", QJsonValue::Null}, {"signInAgain", false}}));

  // Checked again: one of them went, one came: two messages, one of them new; then one message,
  // none new.
  WholeCheck(Server, {ThreeMessages[0], WithID("<d@x>")});
  Check(false);
  EXPECT_EQ(status().Out, QStringLiteral("2 messages, 1 new\n"));
  WholeCheck(Server, {WithID("<d@x>")});
  Check(false);
  EXPECT_EQ(status().Out, QStringLiteral("1 message, 0 new\n"));

  // Failed: the reason shows; the mailbox and the time are those of the last completed check.
  const struct {
    const char* name;
    std::function<void(ScriptedPop3Server&)> script;
    const char* reason;
  } failures[] = {
      {"STAT refused", [](ScriptedPop3Server& s) { LoggedIn(s).Expect("STAT").Line("-ERR locked").Expect("QUIT").Line("+OK"); },
       "Checking failed: the server said: locked"},
      {"wrong password",
       [](ScriptedPop3Server& s) {
         s.AddConnection().Line("+OK ready").Expect("USER alice").Line("+OK").Expect("PASS secret").Line("-ERR no")
             .Expect("QUIT").Line("+OK");
       },
       // The timer runs: a refused login makes its checks wait for the user.
       "Login refused; checks paused until the settings change; the server said: no"},
  };
  const QJsonValue completedAt = json().value("lastCheck");
  for (const auto& f : failures) {
    f.script(Server);
    Check(false);
    EXPECT_EQ(status().Out, QString::fromLatin1(f.reason) + "\n") << f.name;
    answer = json();
    EXPECT_EQ(answer, (QJsonObject{{"count", 1}, {"new", 0}, {"state", "failed"}, {"status", f.reason},
                                   {"lastCheck", completedAt}, {"error", f.reason}, {"code", QJsonValue::Null},
                                   {"page", QJsonValue::Null}, {"slow", QJsonValue::Null}, {"signInAgain", false}}))
        << f.name;
  }
  ExpectNoServerProblems();
}

// --check hands the request over and ends with 0; the running copy then checks as its timer
// would: sound and box as the settings say, never the box of a check from the menu. While a
// check runs, a request starts no second one.
TEST_F(FormTest, CheckStartsACheckOfTheRunningCopy)
{
  Form->Options().MessageBox = false;
  Form->Options().TimeOut = 60;
  MsgBoxTestHook::AnswerNext(IDOK);  // a box, if one came, would be recorded

  for (const bool first : {true, false}) {
    WholeCheck(Server, ThreeMessages);
    const std::size_t connections = Server.ConnectionCount();
    const ProgramRun run = RunProgram({QStringLiteral("--check")});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty() && run.Err.isEmpty()) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Server.ConnectionCount() == connections + 1 && Form->Busy() == 0; }, 20000))
        << first;
    EXPECT_EQ(Form->MailBox().Count(), 3);
    EXPECT_EQ(Form->StatusText(), "Messages: 3");
    EXPECT_EQ(Shell.Beeps, 1) << first;  // the sound of the first check's new mail only
  }
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());

  // During a check: handed over, and dropped by the busy window.
  ProgramRun during;
  QTimer::singleShot(0, Form.get(), [&] { during = RunProgram({QStringLiteral("--check")}); });
  WholeCheck(Server, ThreeMessages);
  const std::size_t connections = Server.ConnectionCount();
  EXPECT_TRUE(Form->CheckMail(false));
  EXPECT_EQ(during.Exit, 0) << during.Err.toStdString();
  // The request came while the check waited for the server and was dropped there.
  QCoreApplication::processEvents();
  EXPECT_EQ(Server.ConnectionCount(), connections + 1);  // this check's only
  EXPECT_EQ(Form->Busy(), 0);
  ExpectNoServerProblems();
}

// A message box that holds the program busy: --check says so and ends with 1, starting no check;
// --status tells "waiting" with the box's text until the box closes.
TEST_F(FormTest, WhileAMessageBoxIsOpenCheckSaysBusyAndStatusWaiting)
{
  Form->Options().MessageBox = true;
  WholeCheck(Server, ThreeMessages);
  ProgramRun check, status, statusJson;
  std::size_t connectionsWhileOpen = 0;
  MsgBoxTestHook::AnswerNext([&](QDialog&) {
    connectionsWhileOpen = Server.ConnectionCount();
    check = RunProgram({QStringLiteral("--check")});
    status = RunProgram({QStringLiteral("--status")});
    statusJson = RunProgram({QStringLiteral("--status"), QStringLiteral("--json")});
    QCoreApplication::processEvents();  // a check wrongly started would connect now
    EXPECT_EQ(Server.ConnectionCount(), connectionsWhileOpen);
    return IDOK;
  });
  EXPECT_TRUE(Form->CheckMail(false));  // the first check's "You have new mail."
  EXPECT_EQ(check.Exit, 1);
  EXPECT_EQ(check.Err.toStdString(), "busy: a message box is open\n");
  EXPECT_EQ(status.Exit, 0);
  EXPECT_EQ(status.Out.toStdString(), "waiting: You have new mail.\n");
  const QJsonObject answer = StatusObject(statusJson);
  EXPECT_EQ(answer.value(QStringLiteral("state")).toString(), QStringLiteral("waiting"));
  EXPECT_EQ(answer.value(QStringLiteral("box")).toString(), QStringLiteral("You have new mail."));

  // The box closed: checked again, with no box in the answer.
  const QJsonObject after = StatusObject(RunProgram({QStringLiteral("--status"), QStringLiteral("--json")}));
  EXPECT_EQ(after.value(QStringLiteral("state")).toString(), QStringLiteral("checked"));
  EXPECT_FALSE(after.contains(QStringLiteral("box")));
  ExpectNoServerProblems();
}
