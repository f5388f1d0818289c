// tarvex --find-settings run as a program: against the tests' own world of servers, and against
// the built-in table with no network at all.
#include "SearchWorld.h"
#include "account/OAuthIssuers.h"
#include "account/ProviderTable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <tuple>
#include <vector>

namespace {

struct TRun {
  int Exit = -1;
  QByteArray Out, Err;
  QJsonObject Json;
};

// Whether a network namespace of our own can be made here (root, and not forbidden by a
// container): then the table is shown to answer with no network at all.
bool CanCutTheNetwork()
{
  static const bool can = QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")}) == 0;
  return can;
}

std::unique_ptr<QProcess> Launch(const QStringList& arguments, bool world, bool noNetwork)
{
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.remove(QStringLiteral("TARVEX_TEST_DNS"));
  environment.remove(QStringLiteral("TARVEX_TEST_CA"));
  if (world) {
    environment.insert(QStringLiteral("TARVEX_TEST_DNS"), search_world::Nameserver().toString());
    environment.insert(QStringLiteral("TARVEX_TEST_CA"), QString::fromStdString(search_world::Authority()));
  }
  process->setProcessEnvironment(environment);
  if (noNetwork && CanCutTheNetwork())
    process->start(QStringLiteral("unshare"), QStringList{QStringLiteral("-n"), QStringLiteral(TARVEX_PROGRAM)} + arguments);
  else
    process->start(QStringLiteral(TARVEX_PROGRAM), arguments);
  return process;
}

TRun Finish(QProcess& process)
{
  TRun run;
  EXPECT_TRUE(process.waitForFinished(30000)) << "the program did not end";
  run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  run.Json = QJsonDocument::fromJson(run.Out).object();
  return run;
}

TRun RunProgram(const QStringList& arguments, bool world = true, bool noNetwork = false)
{
  auto process = Launch(arguments, world, noNetwork);
  return Finish(*process);
}

TEST(FindSettingsCommand, FindsEachWayAndSaysSo)
{
  ASSERT_FALSE(search_world::Prefix().isEmpty()) << "the search test servers are not running";
  const struct {
    const char* address;
    int exit;
    const char* host;
    int port;
    const char* security;
    const char* user;
    const char* source;
    bool clearText;
  } rows[] = {
      {"ann@ac-good.test", 0, "pop.tls.test", 995, "tls", "ann", "autoconfig", false},
      {"ann@srv-stls.test", 0, "mail.stls.test", 110, "stls", "ann@srv-stls.test", "srv", false},
      {"ann@mx-google.test", 0, "pop.gmail.com", 995, "tls", "ann@mx-google.test", "mx", false},
      {"ann@tls.test", 0, "pop.tls.test", 995, "tls", "ann@tls.test", "probe", false},
      {"ann@plain.test", 0, "pop3.plain.test", 110, "none", "ann@plain.test", "probe", true},
      {"ann@wrongname.test", 1, nullptr, 0, nullptr, nullptr, nullptr, false},
      {"ann@refused.test", 1, nullptr, 0, nullptr, nullptr, nullptr, false},
  };
  // All at once, as separate programs.
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const auto& row : rows)
    processes.push_back(Launch({QStringLiteral("--find-settings"), QString::fromLatin1(row.address), QStringLiteral("--json")},
                               true, false));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    const TRun run = Finish(*processes[i]);
    SCOPED_TRACE(row.address);
    std::printf("%-22s exit %d %s", row.address, run.Exit, run.Out.constData());
    EXPECT_EQ(run.Exit, row.exit) << run.Err.constData();
    EXPECT_EQ(run.Json.value("found").toBool(), row.exit == 0);
    EXPECT_EQ(run.Json.value("address").toString(), QLatin1String(row.address));
    EXPECT_LE(run.Json.value("elapsedMs").toInt(), 12000 + 1000);  // the deadline, and room for a loaded machine
    if (!row.host) {
      EXPECT_TRUE(run.Json.value("host").isNull());
      EXPECT_FALSE(run.Json.value("error").toString().isEmpty());
      continue;
    }
    EXPECT_EQ(run.Json.value("host").toString(), QLatin1String(row.host));
    EXPECT_EQ(run.Json.value("port").toInt(), row.port);
    EXPECT_EQ(run.Json.value("security").toString(), QLatin1String(row.security));
    EXPECT_EQ(run.Json.value("user").toString(), QLatin1String(row.user));
    EXPECT_EQ(run.Json.value("source").toString(), QLatin1String(row.source));
    EXPECT_EQ(run.Json.value("clearText").toBool(), row.clearText);
    EXPECT_TRUE(run.Json.value("error").isNull());
  }

  // The text form says where the settings came from and warns of clear text.
  const TRun plain = RunProgram({QStringLiteral("--find-settings"), QStringLiteral("ann@plain.test")});
  EXPECT_EQ(plain.Exit, 0);
  EXPECT_TRUE(plain.Out.contains("Server:            pop3.plain.test\n")) << plain.Out.constData();
  EXPECT_TRUE(plain.Out.contains("Security:          none\n"));
  EXPECT_TRUE(plain.Out.contains("a server that answered at pop3.plain.test:110"));
  EXPECT_TRUE(plain.Out.contains("the password would travel in clear text"));
  const TRun wrong = RunProgram({QStringLiteral("--find-settings"), QStringLiteral("ann@wrongname.test")});
  EXPECT_EQ(wrong.Exit, 1);
  EXPECT_TRUE(wrong.Out.contains("No POP3 server was found for wrongname.test."));
  EXPECT_TRUE(wrong.Out.contains("the certificate is not valid for this name")) << wrong.Out.constData();
}

// Every provider of the table found by an address domain of its own (the table's own test goes
// through every domain), with no network at all: a network namespace of its own where that can be
// made, else no DNS server and no authority of the tests.
TEST(FindSettingsCommand, EveryProviderOfTheTableWithoutNetwork)
{
  if (!CanCutTheNetwork()) std::printf("no network namespace here: the table runs on the machine's network\n");
  struct TCase {
    std::string Domain;
    const TProvider* Provider;
  };
  std::deque<TCase> waiting;
  for (const TProvider& provider : Providers())
    if (!provider.AddressDomains.empty()) waiting.push_back({std::string(provider.AddressDomains.back()), &provider});
  ASSERT_GT(waiting.size(), 70u);
  const int providers = static_cast<int>(waiting.size());

  // A few programs at a time.
  struct TRunning {
    TCase Case;
    std::unique_ptr<QProcess> Process;
  };
  std::deque<TRunning> running;
  int checked = 0;
  auto check = [&checked](const TCase& c, const TRun& run) {
    SCOPED_TRACE(c.Domain);
    const TProvider& p = *c.Provider;
    EXPECT_EQ(run.Json.value("provider").toString().toStdString(), std::string(p.Name)) << run.Out.constData();
    if (p.NoPop3) {
      EXPECT_EQ(run.Exit, 1);
      EXPECT_EQ(run.Json.value("error").toString().toStdString(), std::string(p.Name) + " offers no POP3 access");
    } else {
      EXPECT_EQ(run.Exit, 0) << run.Err.constData();
      EXPECT_EQ(run.Json.value("host").toString().toStdString(), std::string(p.Pop3Host));
      EXPECT_EQ(run.Json.value("port").toInt(), p.Port);
      EXPECT_EQ(run.Json.value("source").toString(), QLatin1String("table"));
      EXPECT_EQ(run.Json.value("user").toString().toStdString(),
                p.UserIsLocalPart ? std::string("ann") : "ann@" + c.Domain);
      EXPECT_EQ(run.Json.value("minIntervalMinutes").toInt(), p.MinIntervalMinutes);
      EXPECT_EQ(run.Json.value("needsAppPassword").toBool(), p.NeedsAppPassword);
      EXPECT_EQ(run.Json.value("browserSignIn").toBool(), p.BrowserSignInOnly);
      // The browser sign-in, for a provider whose issuer the program offers.
      const std::optional<TOAuthIssuer> issuer = FindOAuthIssuerForHost(p.Pop3Host);
      EXPECT_EQ(run.Json.value("signInIssuer").toVariant(),
                issuer ? QVariant(QString::fromStdString(issuer->Id)) : QVariant::fromValue(nullptr));
      if (issuer) EXPECT_EQ(issuer->Id, std::string(p.OAuthIssuer));
    }
    ++checked;
  };
  while (!waiting.empty() || !running.empty()) {
    while (!waiting.empty() && running.size() < 4) {
      TCase c = waiting.front();
      waiting.pop_front();
      auto process = Launch({QStringLiteral("--find-settings"), QString::fromStdString("ann@" + c.Domain),
                             QStringLiteral("--json")},
                            false, true);
      running.push_back({c, std::move(process)});
    }
    TRunning next = std::move(running.front());
    running.pop_front();
    check(next.Case, Finish(*next.Process));
  }
  EXPECT_EQ(checked, providers);

  // The plain text of a provider that takes the browser sign-in alone, and of one that takes a
  // password too.
  for (const auto& [address, signIn, passwordRefused] :
       {std::tuple{"ann@outlook.com", "with the browser (Microsoft)", true},
        std::tuple{"ann@gmail.com", "with the browser (Google)", false}}) {
    const TRun run = RunProgram({QStringLiteral("--find-settings"), QString::fromLatin1(address)}, false, true);
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(run.Out.contains(QByteArray("\nSign-in:           ") + signIn + "\n")) << run.Out.constData();
    EXPECT_EQ(run.Out.contains("\nPassword:          not accepted; only the browser sign-in\n"), passwordRefused)
        << run.Out.constData();
  }

  // The plain text for the two best known providers without POP3.
  for (const char* row : {"ann@icloud.com|iCloud offers no POP3 access", "ann@proton.me|Proton offers no POP3 access"}) {
    const QStringList parts = QString::fromLatin1(row).split(QLatin1Char('|'));
    const TRun run = RunProgram({QStringLiteral("--find-settings"), parts[0]}, false, true);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Out.startsWith((parts[1] + QLatin1Char('\n')).toUtf8())) << run.Out.constData();
  }
}

TEST(FindSettingsCommand, WrongCommandLines)
{
  const TRun missing = RunProgram({QStringLiteral("--find-settings")}, false);
  EXPECT_EQ(missing.Exit, 2);
  const TRun both = RunProgram({QStringLiteral("--find-settings"), QStringLiteral("a@gmail.com"), QStringLiteral("--status")}, false);
  EXPECT_EQ(both.Exit, 2);
  const TRun notAddress = RunProgram({QStringLiteral("--find-settings"), QStringLiteral("gmail.com")}, false, true);
  EXPECT_EQ(notAddress.Exit, 1);
  EXPECT_TRUE(notAddress.Out.contains("is not an e-mail address")) << notAddress.Out.constData();
}

}  // namespace
