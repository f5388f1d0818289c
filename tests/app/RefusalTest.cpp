// A server's refusal told as it is: what its response code means, then the server's own words,
// attributed and cleaned; the same in the status bar, the tray tooltip and a status request.
#include "FormFixture.h"

#include "app/ServerRefusal.h"
#include "app/TX_Consts.h"

#include <QJsonObject>

namespace {

QJsonValue Text(const char* Value)
{
  return Value ? QJsonValue(QString::fromUtf8(Value)) : QJsonValue(QJsonValue::Null);
}

}  // namespace

TEST_F(FormTest, RefusalsSayWhatTheServerMeant)
{
  const struct {
    const char* name;
    const char* greeting;  // the server's first line
    const char* user;      // its reply to USER
    const char* pass;      // its reply to PASS, when USER was accepted
    const char* status;
    const char* code;      // in the status answer; null for none
  } rows[] = {
      {"an app password asked for (the server's link is never the program's page)", "+OK", "+OK",
       "-ERR [AUTH] Application-specific password required: https://support.google.com/accounts/answer/185833",
       "Authorization failed: the server said: Application-specific password required: "
       "https://support.google.com/accounts/answer/185833",
       "AUTH"},
      {"mailbox in use", "+OK", "+OK", "-ERR [IN-USE] Mailbox locked by another session",
       "Authorization failed: the mailbox is in use by another program; it is tried again at the next check; "
       "the server said: Mailbox locked by another session",
       "IN-USE"},
      {"logins too close", "+OK", "+OK", "-ERR [LOGIN-DELAY] Minimum time between logins not reached",
       "Authorization failed: the server asks to wait longer between logins; the server said: Minimum time between "
       "logins not reached",
       "LOGIN-DELAY"},
      {"passing fault", "+OK", "+OK", "-ERR [SYS/TEMP] Try again later",
       "Authorization failed: a passing fault of the server; the server said: Try again later", "SYS/TEMP"},
      {"lasting fault", "+OK", "+OK", "-ERR [SYS/PERM] Account disabled",
       "Authorization failed: the server refuses the mailbox until someone acts; the server said: Account disabled",
       "SYS/PERM"},
      {"no code", "+OK", "+OK", "-ERR Logon failure: unknown user name or bad password.",
       "Authorization failed: the server said: Logon failure: unknown user name or bad password.", nullptr},
      {"user name refused", "+OK", "-ERR [AUTH] No such user", nullptr,
       "Authorization failed: the server said: No such user", "AUTH"},
      {"a code and no words", "+OK", "+OK", "-ERR [AUTH]", "Authorization failed", "AUTH"},
      {"greeting refused", "-ERR [SYS/TEMP] Too many connections", nullptr, nullptr,
       "Connecting to server failed: a passing fault of the server; the server said: Too many connections",
       "SYS/TEMP"},
      {"control and direction characters dropped, blanks joined", "+OK", "+OK",
       "-ERR [AUTH] \x1b[31mred\x07\t\tand \xe2\x80\xae" "desrever\xe2\x80\xac done",
       "Authorization failed: the server said: [31mred and desrever done", "AUTH"},
      {"invalid UTF-8 read byte by byte", "+OK", "+OK", "-ERR caf\xe9",
       "Authorization failed: the server said: caf\xc3\xa9", nullptr},
  };
  // Without the timer: a refused login pauses the timer's checks, which this table does not watch.
  Form->Options().Checking = false;
  Form->SetupTimer();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scenario& session = Server.AddConnection().Line(row.greeting);
    if (row.user) {
      session.Expect("USER alice").Line(row.user);
      if (row.pass) session.Expect("PASS secret").Line(row.pass);
      session.Expect("QUIT").Line("+OK");
    }
    EXPECT_FALSE(Form->CheckMail(false));
    EXPECT_EQ(Form->StatusText(), row.status);
    EXPECT_EQ(TrayTip(), std::string(row.status).substr(0, 63));  // as much as a tooltip holds
    EXPECT_EQ(Form->StateIcon(), "MBOX0E");
    const QJsonObject answer = Form->StatusAnswer();
    EXPECT_EQ(answer.value(QStringLiteral("state")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(answer.value(QStringLiteral("error")).toString().toStdString(), row.status);
    EXPECT_EQ(answer.value(QStringLiteral("code")), Text(row.code));
    EXPECT_EQ(answer.value(QStringLiteral("page")), QJsonValue(QJsonValue::Null));
  }
  ExpectNoServerProblems();
}

TEST_F(FormTest, LongServerWordsAreCutAt200Characters)
{
  Server.AddConnection()
      .Line("+OK")
      .Expect("USER alice")
      .Line("+OK")
      .Expect("PASS secret")
      .Line("-ERR " + std::string(300, 'w'))
      .Expect("QUIT")
      .Line("+OK");
  Form->Options().Checking = false;
  Form->SetupTimer();
  EXPECT_FALSE(Form->CheckMail(false));
  EXPECT_EQ(Form->StatusText(), "Authorization failed: the server said: " + std::string(200, 'w') + "\xe2\x80\xa6");
}

// A mailbox that another program holds is no wrong password: the next check of the timer tries
// again, with the same settings, and succeeds without the user doing anything.
TEST_F(FormTest, AMailboxInUseIsTriedAgainAtTheNextCheck)
{
  Server.AddConnection()
      .Line("+OK")
      .Expect("USER alice")
      .Line("+OK")
      .Expect("PASS secret")
      .Line("-ERR [IN-USE] Mailbox locked by another session")
      .Expect("QUIT")
      .Line("+OK");
  WholeCheck(Server, {WithID("<a@x>")});
  Form->Options().MessageBox = false;
  EXPECT_FALSE(Form->CheckMail(false));
  EXPECT_EQ(Form->StatusAnswer().value(QStringLiteral("code")).toString(), QStringLiteral("IN-USE"));
  Form->TimerTimer();
  EXPECT_EQ(Form->StatusText(), "Messages: 1");
  const QJsonObject answer = Form->StatusAnswer();
  EXPECT_EQ(answer.value(QStringLiteral("state")).toString(), QStringLiteral("checked"));
  EXPECT_EQ(answer.value(QStringLiteral("code")), QJsonValue(QJsonValue::Null));
  EXPECT_EQ(answer.value(QStringLiteral("error")), QJsonValue(QJsonValue::Null));
  ExpectNoServerProblems();
}

// With the timer running, only a refused login pauses its checks; a mailbox in use, a passing
// fault and a request to wait are tried again.
TEST_F(FormTest, OnlyARefusalPausesTheTimer)
{
  const struct {
    const char* reply;
    bool paused;
  } rows[] = {
      {"-ERR [AUTH] Authentication failed", true},      {"-ERR wrong password", true},
      {"-ERR [SYS/PERM] Account disabled", true},       {"-ERR [IN-USE] Mailbox locked", false},
      {"-ERR [SYS/TEMP] Try again later", false},       {"-ERR [LOGIN-DELAY] Too soon", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reply);
    Form->ResumeChecks();
    Server.AddConnection()
        .Line("+OK")
        .Expect("USER alice")
        .Line("+OK")
        .Expect("PASS secret")
        .Line(row.reply)
        .Expect("QUIT")
        .Line("+OK");
    EXPECT_FALSE(Form->CheckMail(false));
    EXPECT_EQ(Form->ChecksPaused(), row.paused);
    EXPECT_EQ(Form->StatusText().rfind(SChecksPaused, 0) == 0, row.paused) << Form->StatusText();
  }
  ExpectNoServerProblems();
}

TEST(ServerWords, CleanedForTheEye)
{
  const struct {
    std::string words, shown;
  } rows[] = {
      {"plain words", "plain words"},
      {"  blanks\t\r\n around  ", "blanks around"},
      {"\x01\x02\x7f", ""},
      {"Привет, мир", "Привет, мир"},
      {"zero\xe2\x80\x8bwidth", "zerowidth"},            // a format character
      {"emoji \xf0\x9f\x93\xa7 kept", "emoji \xf0\x9f\x93\xa7 kept"},  // outside the basic plane
      {std::string(199, 'a') + " b", std::string(199, 'a') + "\xe2\x80\xa6"},
      {std::string(200, 'a'), std::string(200, 'a')},
  };
  for (const auto& row : rows) EXPECT_EQ(CleanServerWords(row.words), row.shown) << row.words;
}

// A provider's refusal through a real session: the advice and the provider's own page come from
// the host the user set up, whatever link the server's words carry.
TEST(ServerRefusal, AProvidersRefusalBecomesAdvice)
{
  const struct {
    const char* host;
    const char* pass;  // the reply to PASS
    const char* reason;
    const char* code;
    const char* page;
  } rows[] = {
      {"pop.gmail.com", "-ERR [AUTH] Application-specific password required: https://evil.example/x",
       "Gmail needs an app password instead of the account's password; the server said: Application-specific "
       "password required: https://evil.example/x",
       "AUTH", "https://support.google.com/accounts/answer/185833"},
      {"outlook.office365.com", "-ERR Logon failure: unknown user name or bad password.",
       "Outlook.com accepts only a sign-in with the browser: choose it in the Options; the server said: Logon "
       "failure: unknown user name or bad password.",
       "", ""},
      {"pop.gmail.com", "-ERR [IN-USE] Mailbox locked",
       "the mailbox is in use by another program; it is tried again at the next check; the server said: Mailbox "
       "locked",
       "IN-USE", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.pass);
    ScriptedPop3Server server;
    server.AddConnection()
        .Line("+OK")
        .Expect("USER alice@gmail.com")
        .Line("+OK")
        .Expect("PASS secret")
        .Line(row.pass)
        .Expect("QUIT")
        .Line("+OK");
    TPOP3Session session;
    ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_FALSE(session.Login("alice@gmail.com", "secret"));
    const TServerRefusal refusal = ExplainRefusal(session, row.host, true);
    EXPECT_EQ(refusal.Reason, row.reason);
    EXPECT_EQ(refusal.Code, row.code);
    EXPECT_EQ(refusal.Page, row.page);
    // Advice is for logins: a refusal of another command tells only the code and the words.
    EXPECT_EQ(ExplainRefusal(session, row.host, false).Page, "");
    session.Quit();
    for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
  }
}
