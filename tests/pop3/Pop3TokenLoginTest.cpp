// The login with an access token (AUTH XOAUTH2 and OAUTHBEARER) against a scripted server: which
// mechanism CAPA leads to, where the response goes, the error challenge, replies out of bounds,
// and the token kept out of every trace and error text.
#include "fakes/ScriptedPop3Server.h"
#include "pop3/TX_POP3.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Scenario = ScriptedPop3Server::Scenario;

// A token as long as the providers' tokens are, with something of base64 in it.
const std::string LongToken = "eyJ0eXAiOiJKV1QiLCJhbGciOiJSUzI1NiJ9." + std::string(1400, 'q') + ".sig-_~+/=";

std::string Base64(const std::string& bytes)
{
  // Qt's standard base64 with '=' padding; the tests compare whole lines, so the client must
  // produce exactly this form.
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string XOAuth2(const std::string& user, const std::string& token)
{
  // The XOAUTH2 response is "user=" and the name, a 0x01 byte, "auth=Bearer " and the token, then
  // two 0x01 bytes, all base64-encoded. For "alice" that is 25 bytes plus the token.
  return Base64("user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01");
}

std::string OAuthBearer(const std::string& user, const std::string& token)
{
  // The name goes into "a=" unescaped, so this helper suits only names without ',' or '='. The
  // escaped form is built by hand in the last test.
  return Base64("n,a=" + user + ",\x01" + "auth=Bearer " + token + "\x01\x01");
}

// Greeting and a CAPA answer with the given SASL line (none: CAPA refused).
Scenario& Greeted(ScriptedPop3Server& server, const std::string& sasl)
{
  Scenario& scenario = server.AddConnection().Line("+OK ready").Expect("CAPA");
  // An empty SASL line stands for a refused CAPA: the server answers -ERR and sends no capability
  // list.
  if (sasl.empty()) return scenario.Line("-ERR what?");
  // A multi-line CAPA answer: status, capability lines with the SASL one among them, and the "."
  // that ends the list.
  return scenario.Line("+OK").Line("USER").Line(sasl).Line("UIDL").Line(".");
}

// The session with its trace kept.
struct Traced {
  TPOP3Session session;
  std::vector<std::string> trace;
  // The callback captures this, so a Traced must stay where it was built; a copy would still write
  // into the original's trace.
  Traced()
  {
    session.Pop3().OnDisplay = [this](TCustomPop3Cli*, const std::string& line) { trace.push_back(line); };
  }
};

void ExpectNoProblems(const ScriptedPop3Server& server)
{
  // Each entry in the server's Problems list becomes a non-fatal failure, so one mismatch does not
  // hide the later checks.
  for (const std::string& problem : server.Problems()) ADD_FAILURE() << problem;
}

// Neither the token nor the response that carries it shows in the trace, the error message or
// the refusal's words.
void ExpectTokenHidden(Traced& traced, const std::string& token, const std::string& response)
{
  // Both secrets are searched for: the response carries the token only in base64, and a search for
  // the raw token would miss it.
  for (const std::string& secret : {token, response}) {
    for (const std::string& line : traced.trace) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(traced.session.Pop3().ErrorMessage().find(secret), std::string::npos) << traced.session.Pop3().ErrorMessage();
    EXPECT_EQ(traced.session.Refusal().Words.find(secret), std::string::npos);
  }
}

}  // namespace

TEST(Pop3TokenLogin, CapaDecidesTheMechanism)
{
  // XOAUTH2 wins when both mechanisms are offered. Names match regardless of case, and only as
  // whole words on a line that begins with the word SASL. "X-SASL", "XOAUTH2-X" and "OAUTHBEARER2"
  // offer nothing.
  const struct {
    const char* sasl;  // "": CAPA refused
    const char* mechanism;  // "": none offered
  } cases[] = {
      {"SASL XOAUTH2", "XOAUTH2"},
      {"SASL OAUTHBEARER", "OAUTHBEARER"},
      {"SASL PLAIN OAUTHBEARER XOAUTH2", "XOAUTH2"},
      {"sasl  plain  xoauth2", "XOAUTH2"},
      {"SASL PLAIN LOGIN", ""},
      {"X-SASL XOAUTH2", ""},
      {"SASL XOAUTH2-X OAUTHBEARER2", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sasl);
    ScriptedPop3Server server;
    Scenario& scenario = Greeted(server, c.sasl);
    const std::string mechanism = c.mechanism;
    // With no mechanism the script has no AUTH step, so the next thing the server expects is QUIT;
    // any AUTH line would be reported as a problem.
    if (mechanism == "XOAUTH2")
      scenario.Expect("AUTH XOAUTH2").Line("+ ").Expect(XOAuth2("alice", LongToken)).Line("+OK Logged in.");
    else if (mechanism == "OAUTHBEARER")
      scenario.Expect("AUTH OAUTHBEARER").Line("+ ").Expect(OAuthBearer("alice", LongToken)).Line("+OK Logged in.");
    scenario.Expect("QUIT").Line("+OK bye");
    Traced traced;
    TPOP3Session& session = traced.session;
    // ASSERT returns from the whole test, so a failed Open skips every remaining case, not just
    // this one.
    ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
    // The login succeeds exactly when CAPA offered a usable mechanism.
    EXPECT_EQ(session.LoginWithToken("alice", LongToken), !mechanism.empty());
    if (mechanism.empty()) {
      EXPECT_EQ(session.Failure(), TPop3Failure::NoTokenMechanism);
      EXPECT_EQ(FailureReason(session.Failure()), "the server offers no sign-in with a token");
      // A login refused before anything was sent leaves the session ready for another login, not
      // in the transaction state.
      EXPECT_EQ(session.Pop3().ProtocolState(), pop3WaitingUser);
    } else {
      EXPECT_EQ(session.Failure(), TPop3Failure::None);
      EXPECT_EQ(session.Pop3().ProtocolState(), pop3Transaction);
      EXPECT_EQ(session.TokenRefusalStatus(), "");
    }
    EXPECT_TRUE(session.Quit());
    ExpectNoProblems(server);
    // The token is checked even when it was never sent; the XOAUTH2 response serves as the second
    // secret for the cases without OAUTHBEARER.
    ExpectTokenHidden(traced, LongToken, mechanism == "OAUTHBEARER" ? OAuthBearer("alice", LongToken) : XOAuth2("alice", LongToken));
  }
}

TEST(Pop3TokenLogin, TheResponseGoesOnTheAuthLineOnlyWithinItsBound)
{
  // "AUTH XOAUTH2 " and the base64 of the response, with its line end, within 255 octets: a
  // token of 155 characters just fits, one more does not.
  const struct {
    std::size_t tokenLength;
    bool onTheAuthLine;
  } cases[] = {{20, true}, {155, true}, {156, false}, {2000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tokenLength);
    const std::string token(c.tokenLength, 't');
    ScriptedPop3Server server;
    Scenario& scenario = Greeted(server, "SASL XOAUTH2");
    if (c.onTheAuthLine)
      scenario.Expect("AUTH XOAUTH2 " + XOAuth2("alice", token)).Line("+OK");
    else
      scenario.Expect("AUTH XOAUTH2").Line("+ ").Expect(XOAuth2("alice", token)).Line("+OK");
    Traced traced;
    ASSERT_TRUE(traced.session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_TRUE(traced.session.LoginWithToken("alice", token));
    ExpectNoProblems(server);
    for (const std::string& line : server.Received(0))
      if (line.rfind("AUTH", 0) == 0) EXPECT_LE(line.size() + 2, 255u);
    ExpectTokenHidden(traced, token, XOAuth2("alice", token));
  }
}

TEST(Pop3TokenLogin, TheErrorChallengeIsAnsweredAndItsStatusKept)
{
  // The server echoes the whole token in its refusal; ExpectTokenHidden then requires it to be
  // masked in the error text and in the refusal's words.
  const std::string echo = "-ERR [AUTH] Token " + LongToken + " refused";
  const struct {
    const char* sasl;
    std::string challenge;  // after "+ "
    const char* answer;     // the line the client must send back
    // The final reply fixes the response code; the status comes from the decoded JSON challenge
    // alone.
    std::string final;
    const char* status;
    TPop3RespCode code;
  } cases[] = {
      {"SASL XOAUTH2", Base64(R"({"status":"401","schemes":"bearer","scope":"mail"})"), "",
       "-ERR [AUTH] Authentication failed.", "401", TPop3RespCode::Auth},
      {"SASL OAUTHBEARER", Base64(R"({"status":"invalid_token"})"), "AQ==", "-ERR [AUTH] Authentication failed.",
       "invalid_token", TPop3RespCode::Auth},
      // A refusal without a code is still one of the login; another code stays what it is.
      {"SASL XOAUTH2", Base64(R"({"status":400})"), "", "-ERR no", "400", TPop3RespCode::Auth},
      {"SASL XOAUTH2", Base64(R"({"status":"401"})"), "", "-ERR [SYS/TEMP] try later", "401", TPop3RespCode::SysTemp},
      // What cannot be read gives no status but is answered all the same.
      {"SASL XOAUTH2", "not base64 !", "", "-ERR [AUTH] failed", "", TPop3RespCode::Auth},
      {"SASL XOAUTH2", Base64("[1,2]"), "", "-ERR [AUTH] failed", "", TPop3RespCode::Auth},
      {"SASL XOAUTH2", Base64("{\"status\":\"4\\u00010 1\\r\\n\"}"), "", "-ERR [AUTH] failed", "401", TPop3RespCode::Auth},
      // A server that echoes the token gets it masked.
      {"SASL XOAUTH2", Base64(R"({"status":"401"})"), "", echo, "401", TPop3RespCode::Auth},
  };
  for (const auto& c : cases) {
    // The parentheses make the right side a std::string first; c.sasl + " " alone would add two
    // pointers and not compile.
    SCOPED_TRACE(c.sasl + (" " + c.challenge));
    const bool bearer = std::string(c.sasl) == "SASL OAUTHBEARER";
    const std::string response = bearer ? OAuthBearer("alice", LongToken) : XOAuth2("alice", LongToken);
    ScriptedPop3Server server;
    Greeted(server, c.sasl)
        .Expect(bearer ? "AUTH OAUTHBEARER" : "AUTH XOAUTH2")
        .Line("+ ")
        .Expect(response)
        .Line("+ " + c.challenge)
        .Expect(c.answer)
        .Line(c.final)
        .Expect("QUIT")
        .Line("+OK bye");
    Traced traced;
    TPOP3Session& session = traced.session;
    ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
    // Every case ends refused, and the session must be back in the waiting-for-user state so that
    // QUIT can still be sent.
    EXPECT_FALSE(session.LoginWithToken("alice", LongToken));
    EXPECT_EQ(session.Failure(), TPop3Failure::Negative);
    EXPECT_EQ(session.RespCode(), c.code);
    EXPECT_EQ(session.TokenRefusalStatus(), c.status);
    EXPECT_EQ(session.Pop3().ProtocolState(), pop3WaitingUser);
    EXPECT_TRUE(session.Quit());
    ExpectNoProblems(server);
    ExpectTokenHidden(traced, LongToken, response);
  }
}

TEST(Pop3TokenLogin, ARefusalWithoutAChallengeAndAServerThatRefusesTheMechanism)
{
  const struct {
    const char* name;
    bool refusedAtOnce;  // -ERR to the AUTH line itself
  } cases[] = {{"refused at once", true}, {"refused after the response", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPop3Server server;
    Scenario& scenario = Greeted(server, "SASL XOAUTH2").Expect("AUTH XOAUTH2");
    // Refused at once, the response is never sent. Otherwise the continuation comes as a bare "+"
    // without a space. Both refusals count as Auth even with no code in the reply, and with no
    // error challenge the status stays empty.
    if (c.refusedAtOnce)
      scenario.Line("-ERR Unsupported authentication mechanism.");
    else
      scenario.Line("+").Expect(XOAuth2("alice", LongToken)).Line("-ERR [AUTH] Authentication failed.");
    Traced traced;
    ASSERT_TRUE(traced.session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_FALSE(traced.session.LoginWithToken("alice", LongToken));
    EXPECT_EQ(traced.session.Failure(), TPop3Failure::Negative);
    EXPECT_EQ(traced.session.RespCode(), TPop3RespCode::Auth);
    EXPECT_EQ(traced.session.TokenRefusalStatus(), "");
    ExpectNoProblems(server);
  }
}

TEST(Pop3TokenLogin, RepliesOutOfBoundsEndTheExchange)
{
  const std::string response = XOAuth2("alice", LongToken);
  // Each case replaces the server's answer to the response. "A second challenge" answers the empty
  // reply with another challenge, which the client treats as not POP3.
  const struct {
    const char* name;
    std::function<void(Scenario&)> after;  // what the server does once it has the response
    TPop3Failure failure;
  } cases[] = {
      {"a challenge line too long", [](Scenario& s) { s.Line("+ " + std::string(20000, 'A')); }, TPop3Failure::TooLong},
      {"a line too long still arriving", [](Scenario& s) { s.Send("+ " + std::string(20000, 'A')).Pause(3000); },
       TPop3Failure::TooLong},
      {"garbage", [](Scenario& s) { s.Line("* OK IMAP4rev1"); }, TPop3Failure::NotPop3},
      {"a second challenge", [](Scenario& s) { s.Line("+ " + Base64("{}")).Expect("").Line("+ " + Base64("{}")); },
       TPop3Failure::NotPop3},
      {"silence", [](Scenario& s) { s.Pause(5000); }, TPop3Failure::TimedOut},
      {"the connection closed", [](Scenario& s) { s.Close(); }, TPop3Failure::Closed},
      {"closed after the challenge", [](Scenario& s) { s.Line("+ " + Base64(R"({"status":"401"})")).Expect("").Close(); },
       TPop3Failure::Closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPop3Server server;
    // The client must drop the connection on each failure, so the script ends without a QUIT step.
    Scenario& scenario = Greeted(server, "SASL XOAUTH2").Expect("AUTH XOAUTH2").Line("+ ").Expect(response);
    c.after(scenario);
    Traced traced;
    TPOP3Session& session = traced.session;
    // Open gets 2 here instead of 5, so the Pause(5000) of the silence case outlasts it and ends
    // as TimedOut.
    ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 2));
    EXPECT_FALSE(session.LoginWithToken("alice", LongToken));
    EXPECT_EQ(session.Failure(), c.failure);
    // Nothing more is said on a connection out of step: it is gone.
    EXPECT_FALSE(session.Pop3().Connected());
    EXPECT_NE(session.Pop3().ProtocolState(), pop3Transaction);
    // Quit succeeds even though the connection is already gone.
    EXPECT_TRUE(session.Quit());
    ExpectTokenHidden(traced, LongToken, response);
  }
}

TEST(Pop3TokenLogin, ATokenThatCouldBreakTheExchangeIsNeverSent)
{
  const struct {
    const char* user;
    std::string token;
  } cases[] = {
      {"alice", ""},
      {"alice", "abc\r\nDELE 1"},
      {"alice", "abc\x01" "def"},
      {"alice", "abc def"},
      {"al\x01ice", "abcdef"},
      {"al\nice", "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    ScriptedPop3Server server;
    // The script holds no CAPA step: a bad token or name must be rejected before anything is sent,
    // and the next expected line is QUIT.
    server.AddConnection().Line("+OK ready").Expect("QUIT").Line("+OK");
    TPOP3Session session;
    ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
    EXPECT_FALSE(session.LoginWithToken(c.user, c.token));
    EXPECT_EQ(session.Failure(), TPop3Failure::Misuse);
    EXPECT_TRUE(session.Quit());
    ExpectNoProblems(server);
  }
}

TEST(Pop3TokenLogin, OAuthBearerWritesCommasAndEqualsInTheNameEscaped)
{
  ScriptedPop3Server server;
  Greeted(server, "SASL OAUTHBEARER")
      .Expect("AUTH OAUTHBEARER")
      .Line("+ ")
      .Expect(Base64("n,a=a=3Db=2Cc@example.org,\x01" "auth=Bearer " + LongToken + "\x01\x01"))
      .Line("+OK");
  TPOP3Session session;
  ASSERT_TRUE(session.Open("127.0.0.1", server.Port(), 5));
  EXPECT_TRUE(session.LoginWithToken("a=b,c@example.org", LongToken));
  ExpectNoProblems(server);
}
