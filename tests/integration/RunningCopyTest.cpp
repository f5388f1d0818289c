// The command line sent to the real program while it runs against the test Dovecot: --status and
// --list tell what its checks found, --check has it check again at once, as a status bar's
// script uses them.
#include "TestServers.h"

#include "settings/TX_Options.h"
#include "support/RealProgram.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest/QtTest>

#include <algorithm>
#include <csignal>

namespace {

// The subjects of `tarvex --list --json`, each with its "new" mark, in the order of the subjects
// (the list's own order is the user's sort).
std::vector<std::pair<std::string, bool>> ListedSubjects()
{
  const ProgramAnswer answer = AskProgram({QStringLiteral("--list"), QStringLiteral("--json")});
  EXPECT_EQ(answer.exitCode, 0);
  std::vector<std::pair<std::string, bool>> subjects;
  for (const QJsonValue& row : QJsonDocument::fromJson(answer.output).array())
    subjects.emplace_back(row[QLatin1String("subject")].toString().toStdString(), row[QLatin1String("new")].toBool());
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

}  // namespace

TEST(RunningCopy, StatusListAndCheckAreAnsweredByTheRunningProgram)
{
  ASSERT_FALSE(DovecotPort().empty()) << "the test Dovecot is not running (run through ctest)";
  MoverMaildir mover;
  mover.Put("A");
  mover.Put("B");
  StoreDovecotProgramSettings("mover");
  QProcess program;
  StartProgram(program);
  const auto checked = [](int Count) {
    const QJsonObject status = ProgramStatus();
    return StatusValue(status, "state") == "checked" && status.value(QLatin1String("count")).toInt() == Count;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return checked(2); }, 60000)) << StatusValue(ProgramStatus(), "status");
  EXPECT_EQ(AskProgram({QStringLiteral("--status")}).output.toStdString(), "2 messages, 2 new\n");
  using Listed = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(ListedSubjects(), (Listed{{"About A", true}, {"About B", true}}));
  QList<QByteArray> lines = AskProgram({QStringLiteral("--list")}).output.split('\n');
  std::sort(lines.begin(), lines.end());
  ASSERT_EQ(lines.size(), 3);  // two rows and the end of the last one
  EXPECT_EQ(lines[0], "");
  // Sender, subject, date (none) and size, as the list shows them.
  EXPECT_TRUE(lines[1].startsWith("Sender A <A@example.org>\tAbout A\t\t") && lines[1].endsWith(" byte")) << lines[1].toStdString();
  EXPECT_TRUE(lines[2].startsWith("Sender B <B@example.org>\tAbout B\t\t") && lines[2].endsWith(" byte")) << lines[2].toStdString();

  // Another mail program puts a message in; --check has the running copy find it now, not at
  // the timer's next check an hour away.
  mover.Put("C");
  const ProgramAnswer check = AskProgram({QStringLiteral("--check")});
  EXPECT_EQ(check.exitCode, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return checked(3); }, 60000)) << StatusValue(ProgramStatus(), "status");
  const QJsonObject status = ProgramStatus();
  EXPECT_EQ(status.value(QLatin1String("new")).toInt(), 1);
  EXPECT_EQ(StatusValue(status, "status"), "Messages: 3");
  EXPECT_EQ(AskProgram({QStringLiteral("--status")}).output.toStdString(), "3 messages, 1 new\n");
  EXPECT_EQ(ListedSubjects(), (Listed{{"About A", false}, {"About B", false}, {"About C", true}}));

  EndProgram(program, SIGTERM, "SIGTERM");
}
