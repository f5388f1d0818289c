// The check's two ways of reading a mailbox (one command at a time; pipelined and by UIDL)
// against the same model server: they must give the same mailbox and the same news.
#include "app/MailFetch.h"
#include "fakes/ModelPop3Server.h"
#include "mail/TX_Mail.h"
#include "pop3/TX_POP3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

ModelPop3Server::Message Mail(int n, const std::string& messageId = {})
{
  const std::string id = messageId.empty() ? "<m" + std::to_string(n) + "@example.org>" : messageId;
  return {"From: sender" + std::to_string(n) + "@example.org\r\nSubject: message " + std::to_string(n) +
              "\r\nMessage-ID: " + id + "\r\n\r\n.body of " + std::to_string(n) + "\r\n",
          "uid-" + std::to_string(n)};
}

struct Result {
  bool opened = false;
  TFetchOutcome outcome;
  std::vector<std::string> rows;  // number, size, retrieved, text of each message
  std::vector<std::string> commands;
};

Result Check(ModelPop3Server& server, const TMailBox& previous, TMailBox& fetched, TFetchWay way)
{
  Result result;
  const std::size_t before = server.Commands().size();
  TPOP3Session session;
  int count = 0;
  result.opened = session.Open("127.0.0.1", server.Port(), 5) && session.Login("u", "p") && session.Stat(count);
  if (result.opened) result.outcome = FetchMailbox(session, count, previous, fetched, way);
  session.Quit();
  for (int i = 0; i < fetched.Count(); ++i) {
    const TMailMessage& m = fetched.Items(i);
    result.rows.push_back(std::to_string(m.Number()) + " " + std::to_string(m.Size()) + " " +
                          (m.Retrieved() ? "R " : "- ") + m.Text());
  }
  result.commands.assign(server.Commands().begin() + static_cast<long>(before), server.Commands().end());
  return result;
}

// Runs both ways against the server from the same previous mailbox and checks they agree.
Result BothWays(ModelPop3Server& server, const TMailBox& previous, TMailBox* keep = nullptr)
{
  TMailBox plain, fast;
  const Result one = Check(server, previous, plain, TFetchWay::OneAtATime);
  const Result two = Check(server, previous, fast, TFetchWay::Fastest);
  EXPECT_TRUE(one.opened && two.opened);
  EXPECT_EQ(one.outcome.whole, two.outcome.whole);
  EXPECT_EQ(one.outcome.newMail, two.outcome.newMail);
  EXPECT_EQ(one.outcome.newMessages, two.outcome.newMessages);
  EXPECT_EQ(one.rows, two.rows);
  if (keep) keep->Assign(fast);
  return two;
}

bool Sent(const Result& r, const std::string& command)
{
  return std::find(r.commands.begin(), r.commands.end(), command) != r.commands.end();
}

}  // namespace

TEST(MailFetch, FirstAndSecondCheckAgreeAndTheSecondSkipsKnownMessages)
{
  ModelPop3Server server;
  for (int n = 1; n <= 6; ++n) server.messages.push_back(Mail(n));
  TMailBox empty, first;
  const Result r1 = BothWays(server, empty, &first);
  EXPECT_TRUE(r1.outcome.whole);
  EXPECT_TRUE(r1.outcome.newMail);
  EXPECT_EQ(first.Count(), 6);
  EXPECT_EQ(first.Items(0).Uidl(), "uid-1");

  // A message retrieved meanwhile keeps its text; one is deleted and one arrives on the server.
  first.Items(1).SetText(server.messages[1].text);
  first.Items(1).SetRetrieved(true);
  server.messages.erase(server.messages.begin() + 3);
  server.messages.push_back(Mail(7));
  const Result r2 = BothWays(server, first);
  EXPECT_TRUE(r2.outcome.whole);
  EXPECT_TRUE(r2.outcome.newMail);
  EXPECT_TRUE(Sent(r2, "TOP 6 0"));   // the new one, now number 6
  EXPECT_FALSE(Sent(r2, "TOP 1 0"));  // known by its unique id and size
  EXPECT_FALSE(Sent(r2, "LIST 1"));

  // Nothing changed: no news, and no TOP at all.
  TMailBox second;
  BothWays(server, first, &second);
  const Result r3 = BothWays(server, second);
  EXPECT_FALSE(r3.outcome.newMail);
  EXPECT_FALSE(Sent(r3, "TOP 1 0"));
}

TEST(MailFetch, MessageIdsDecideNewsWhateverTheWay)
{
  ModelPop3Server server;
  server.messages = {Mail(1, "<Same@Example.org>"), Mail(2, " "), Mail(3, " ")};
  TMailBox previous;
  previous.Add(1, 10, "Message-ID: <same@example.org>\r\n\r\n");
  const Result r = BothWays(server, previous);
  EXPECT_TRUE(r.outcome.whole);
  EXPECT_TRUE(r.outcome.newMail);  // the ones without an id are new the first time
  TMailBox known;
  BothWays(server, previous, &known);
  EXPECT_FALSE(BothWays(server, known).outcome.newMail);
}

TEST(MailFetch, FailuresEndAtTheSameMessage)
{
  struct Case {
    const char* name;
    std::string refuse, closeAt;
    bool uidl;
  } cases[] = {
      {"TOP 3 refused", "TOP 3 0", "", true},
      {"LIST 4 refused", "LIST 4", "", false},
      {"TOP 1 refused", "TOP 1 0", "", true},
      {"closed at TOP 5", "", "TOP 5 0", true},
  };
  for (const auto& c : cases) {
    ModelPop3Server server;
    for (int n = 1; n <= 6; ++n) server.messages.push_back(Mail(n));
    server.answersUidl = c.uidl;
    server.refuse = c.refuse;
    server.closeAt = c.closeAt;
    TMailBox previous;
    previous.Add(1, 10, "Message-ID: <m1@example.org>\r\n\r\n");
    const Result r = BothWays(server, previous);
    EXPECT_FALSE(r.outcome.whole) << c.name;
    EXPECT_TRUE(r.outcome.newMail || c.refuse == "TOP 1 0") << c.name;
  }
}

TEST(MailFetch, ABrokenUidlListMeansThePlainWay)
{
  const std::function<void(std::vector<std::string>&)> breaks[] = {
      [](std::vector<std::string>& l) { l[1] = "2 uid-1"; },  // duplicate id
      [](std::vector<std::string>& l) { l[2] = "9 uid-9"; },  // number out of range
      [](std::vector<std::string>& l) { l.pop_back(); },      // count differs from STAT
  };
  for (const auto& edit : breaks) {
    ModelPop3Server server;
    for (int n = 1; n <= 4; ++n) server.messages.push_back(Mail(n));
    server.editUidl = edit;
    TMailBox empty;
    const Result r = BothWays(server, empty);
    EXPECT_TRUE(r.outcome.whole);
    EXPECT_TRUE(Sent(r, "LIST 4"));  // sizes asked one by one again
  }
}

TEST(MailFetch, RepliesInSmallPiecesAndAServerWithoutCapa)
{
  ModelPop3Server server;
  for (int n = 1; n <= 5; ++n) server.messages.push_back(Mail(n));
  server.piece = 3;
  TMailBox empty;
  EXPECT_TRUE(BothWays(server, empty).outcome.whole);
  server.piece = 0;
  server.answersCapa = false;
  const Result r = BothWays(server, empty);
  EXPECT_TRUE(r.outcome.whole);
  EXPECT_TRUE(Sent(r, "UIDL"));  // tried without CAPA
}

// A mailbox of a thousand messages and more, where every known message must be found by its own
// unique id and size, and every Message-ID among all the others: between the checks a hundred
// messages go, one changes its text under the same unique id, three arrive (one with a
// Message-ID never seen, one with a known one in other letters, one with the id of a message
// that went); later the server gives every message a new unique id.
TEST(MailFetch, ThousandsOfMessagesEachMatchedToItsOwn)
{
  constexpr int Count = 1200;
  ModelPop3Server server;
  for (int n = 1; n <= Count; ++n) server.messages.push_back(Mail(n));
  TMailBox empty, first;
  const Result r1 = BothWays(server, empty, &first);
  ASSERT_TRUE(r1.outcome.whole);
  ASSERT_EQ(first.Count(), Count);
  EXPECT_EQ(r1.outcome.newMessages.size(), static_cast<std::size_t>(Count));

  server.messages.erase(server.messages.begin() + 100, server.messages.begin() + 200);  // 101..200 go
  server.messages[399].text.insert(0, "X-Changed: yes\r\n");                           // 500, now number 400
  server.messages.push_back(Mail(Count + 1, "<fresh@example.org>"));
  server.messages.push_back(Mail(Count + 2, "<M7@EXAMPLE.ORG>"));
  server.messages.push_back(Mail(Count + 3, "<m150@example.org>"));
  TMailBox second;
  const Result r2 = BothWays(server, first, &second);
  ASSERT_TRUE(r2.outcome.whole);
  std::vector<std::string> tops;
  for (const std::string& command : r2.commands)
    if (command.rfind("TOP ", 0) == 0) tops.push_back(command);
  EXPECT_EQ(tops, (std::vector<std::string>{"TOP 400 0", "TOP 1101 0", "TOP 1102 0", "TOP 1103 0"}));
  EXPECT_EQ(r2.outcome.newMessages, std::vector<int>{1100});
  ASSERT_EQ(second.Count(), Count - 100 + 3);
  EXPECT_EQ(second.Items(399).Text(), server.messages[399].text.substr(0, server.messages[399].text.find("\r\n\r\n") + 4));

  for (auto& message : server.messages) message.uid = "renamed-" + message.uid;
  const Result r3 = BothWays(server, second);
  ASSERT_TRUE(r3.outcome.whole);
  EXPECT_FALSE(r3.outcome.newMail);
  EXPECT_EQ(std::count_if(r3.commands.begin(), r3.commands.end(), [](const std::string& c) { return c.rfind("TOP ", 0) == 0; }),
            Count - 100 + 3);
}
