// Header texts from a server's bytes, through the real check, to the list's cells and to what
// "tarvex --list" prints for scripts: each shape of header that real mail carries reads as a mail
// reader shows it. The running copy is the real main window in this process; the lists are asked
// for by the real program.
#include "FormFixture.h"
#include "fakes/ModelPop3Server.h"
#include "support/HeaderShapes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest/QtTest>

namespace {

struct ProgramRun {
  int Exit = -1;  // -1: crashed or did not end
  QString Out, Err;
};

// Runs the real program and waits for it, running this process's events so that the window here
// can answer it.
ProgramRun RunProgram(const QStringList& Arguments)
{
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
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

// The header lines of the table's message Index: its sender and Message-ID tell it apart.
ServerMessage ShapeMessage(std::size_t Index)
{
  const HeaderShape& shape = HeaderShapes()[Index];
  const std::string id = "<" + std::to_string(Index + 1) + "@x>";
  std::string headers = MakeHeaders("Sender " + std::to_string(Index + 1), shape.Value, "Mon, 14 Dec 2026 09:00:00 +0000", id);
  if (!shape.ContentType.empty()) headers += "Content-Type: " + shape.ContentType + "\r\n";
  return {headers, 1000 + static_cast<int>(Index)};
}

}  // namespace

TEST_F(FormTest, HeaderShapesReadRightFromTheServerToTheListAndToScripts)
{
  const std::size_t count = HeaderShapes().size();
  std::vector<ServerMessage> messages;
  for (std::size_t i = 0; i < count; ++i) messages.push_back(ShapeMessage(i));
  WholeCheck(Server, messages);
  EXPECT_EQ(Check(false), std::vector<std::string>{"You have new mail."});
  // The check completed and counts every message, the one with a bad U word among them.
  EXPECT_EQ(Form->MailBox().Count(), static_cast<int>(count));
  EXPECT_EQ(Form->StatusText(), "Messages: " + std::to_string(count));
  ExpectNoServerProblems();

  // The list's cells.
  ASSERT_EQ(RowCount(), static_cast<int>(count));
  std::map<int, int> rows;  // by number on the server
  for (int row = 0; row < RowCount(); ++row) {
    ASSERT_NE(Form->RowMessage(row), nullptr);
    rows[Form->RowMessage(row)->Number()] = row;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const HeaderShape& shape = HeaderShapes()[i];
    EXPECT_EQ(RowText(rows.at(static_cast<int>(i) + 1), 1).toStdString(), shape.Shown) << shape.Name;
  }

  // --list --json: one array, in the list's order, with the texts exactly as the cells show them.
  const ProgramRun json = RunProgram({QStringLiteral("--list"), QStringLiteral("--json")});
  ASSERT_EQ(json.Exit, 0) << json.Err.toStdString();
  EXPECT_TRUE(json.Out.endsWith(QLatin1Char('\n')) && json.Out.count(QLatin1Char('\n')) == 1);
  const QJsonArray list = QJsonDocument::fromJson(json.Out.toUtf8()).array();
  ASSERT_EQ(list.size(), static_cast<qsizetype>(count));
  for (qsizetype k = 0; k < list.size(); ++k) {
    const QJsonObject message = list[k].toObject();
    const int row = static_cast<int>(k);
    const int number = message.value("number").toInt();
    ASSERT_GE(number, 1);
    const HeaderShape& shape = HeaderShapes()[static_cast<std::size_t>(number - 1)];
    EXPECT_EQ(Form->RowMessage(row)->Number(), number) << shape.Name;
    EXPECT_EQ(message.value("subject").toString().toStdString(), shape.Shown) << shape.Name;
    EXPECT_EQ(message, (QJsonObject{{"number", number},
                                    {"uid", ""},  // one command at a time asks for no unique ids
                                    {"messageId", QStringLiteral("<%1@x>").arg(number)},
                                    {"sender", QStringLiteral("Sender %1").arg(number)},
                                    {"subject", RowText(row, 1)},
                                    {"date", "Mon, 14 Dec 2026 09:00:00 +0000"},
                                    {"size", 1000 + number - 1},
                                    {"new", true}}))
        << shape.Name;
  }

  // --list: a line for each row, sender, subject, date and size as the list shows them.
  const ProgramRun plain = RunProgram({QStringLiteral("--list")});
  ASSERT_EQ(plain.Exit, 0) << plain.Err.toStdString();
  QStringList lines = plain.Out.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.takeLast(), QString());
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(count));
  for (int row = 0; row < RowCount(); ++row)
    EXPECT_EQ(lines[row], QStringList({RowText(row, 0), RowText(row, 1), RowText(row, 2), RowText(row, 3)}).join(QLatin1Char('\t')));

  // The next check finds nothing new, and says so to scripts.
  WholeCheck(Server, messages);
  Check(false);
  const QJsonArray again = QJsonDocument::fromJson(RunProgram({QStringLiteral("--list"), QStringLiteral("--json")}).Out.toUtf8()).array();
  ASSERT_EQ(again.size(), static_cast<qsizetype>(count));
  for (const QJsonValue& message : again) EXPECT_FALSE(message.toObject().value("new").toBool());
  ExpectNoServerProblems();
}

// The same table the way a check usually reads a mailbox: pipelined, known messages by their
// unique ids, against a server that answers from a model of the mailbox. Each message carries a
// body; the list and the script's list read the header texts alike, and carry the unique ids.
TEST_F(FormTest, HeaderShapesReadRightWhenTheCheckReadsByUniqueIds)
{
  ModelPop3Server model;
  const std::size_t count = HeaderShapes().size();
  for (std::size_t i = 0; i < count; ++i)
    model.messages.push_back({ShapeMessage(i).Headers + "\r\nbody " + std::to_string(i) + "\r\n", "uid-" + std::to_string(i + 1)});
  Form.reset();
  TTarvexFormParts parts;
  parts.TrayShell = &Tray;
  parts.Shell = &Shell;
  parts.Options = TestServerOptions(model.Port());
  parts.FetchWay = TFetchWay::Fastest;
  Form = std::make_unique<TTarvexForm>(std::move(parts));
  ASSERT_TRUE(Form->FormCreate());
  for (int round = 0; round < 2; ++round) {  // the second check takes every message by its id
    ASSERT_TRUE(Form->CheckMail(false)) << round;
    ASSERT_EQ(Form->MailBox().Count(), static_cast<int>(count)) << round;
    const QJsonArray list = QJsonDocument::fromJson(RunProgram({QStringLiteral("--list"), QStringLiteral("--json")}).Out.toUtf8()).array();
    ASSERT_EQ(list.size(), static_cast<qsizetype>(count)) << round;
    for (qsizetype k = 0; k < list.size(); ++k) {
      const QJsonObject message = list[k].toObject();
      const int number = message.value("number").toInt();
      ASSERT_GE(number, 1);
      const HeaderShape& shape = HeaderShapes()[static_cast<std::size_t>(number - 1)];
      EXPECT_EQ(RowText(static_cast<int>(k), 1).toStdString(), shape.Shown) << shape.Name;
      EXPECT_EQ(message.value("subject").toString().toStdString(), shape.Shown) << shape.Name;
      EXPECT_EQ(message.value("uid").toString(), QStringLiteral("uid-%1").arg(number)) << shape.Name;
      EXPECT_EQ(message.value("new").toBool(), round == 0) << shape.Name;
    }
  }
  // Every message was read once: the second check asked for no header lines at all.
  const auto& commands = model.Commands();
  EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("TOP ", 0) == 0; }),
            static_cast<std::ptrdiff_t>(count));
}

// Before any check the list is empty; tabs and line breaks in a text never split a line.
TEST_F(FormTest, ListForScriptsBeforeAChecksAndWithLineBreaks)
{
  ProgramRun run = RunProgram({QStringLiteral("--list")});
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QString());
  run = RunProgram({QStringLiteral("--list"), QStringLiteral("--json")});
  EXPECT_EQ(run.Out, QStringLiteral("[]\n"));

  WholeCheck(Server, {{MakeHeaders("a\tb", "=?UTF-8?Q?one=0Atwo=09three?=", "d", "<1@x>"), 1234567}});
  Check(false);
  run = RunProgram({QStringLiteral("--list")});
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  EXPECT_EQ(run.Out, QStringLiteral("a b\tone two three\td\t%1 byte\n").arg(locale.toString(1234567)));
  const QJsonObject message = QJsonDocument::fromJson(RunProgram({QStringLiteral("--list"), QStringLiteral("--json")}).Out.toUtf8())
                                  .array()
                                  .first()
                                  .toObject();
  EXPECT_EQ(message.value("subject").toString(), QStringLiteral("one\ntwo\tthree"));
  ExpectNoServerProblems();
}

// Without a running copy --list says so as --status does, and ends with 1.
TEST(ReadableListTest, WithoutARunningCopyTheListEndsWithOne)
{
  for (const QStringList& arguments : {QStringList{"--list"}, QStringList{"--list", "--json"}}) {
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.Exit, 1) << arguments.join(' ').toStdString();
    EXPECT_EQ(run.Err, QStringLiteral("Tarvex is not running.\n"));
    EXPECT_TRUE(run.Out.isEmpty());
  }
  for (const QStringList& arguments : {QStringList{"--list", "--status"}, QStringList{"--list", "--check"}}) {
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.Exit, 2) << arguments.join(' ').toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Give one of --check, --status, --list and --find-settings."))) << run.Err.toStdString();
  }
}
