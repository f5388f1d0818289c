// The check's fast way (pipelined, by UIDL) against the real servers, next to one command at a
// time: Dovecot, and GNU mailutils pop3d, which adds an X-UIDL header line (and so changes the
// sizes) once UIDL was asked: the messages compare by Message-ID and subject.
#include "app/MailFetch.h"
#include "mail/TX_Mail.h"
#include "pop3/TX_POP3.h"

#include <QFile>
#include <gtest/gtest.h>

#include "TestServers.h"

namespace {

struct Server {
  const char* name;
  const char* portFile;
  const char* user;
};

const Server Servers[] = {
    {"dovecot", TARVEX_DOVECOT_DIR "/port", "alice"},
    {"mailutils", TARVEX_MAILUTILS_DIR "/port", "alice@example.org"},
};

TFetchOutcome Fetch(const Server& server, const TMailBox& previous, TMailBox& fetched, TFetchWay way)
{
  TPOP3Session session;
  int count = 0;
  EXPECT_TRUE(session.Open("127.0.0.1", ReadFirstLine(server.portFile), 10)) << server.name;
  EXPECT_TRUE(session.Login(server.user, "secret")) << server.name;
  EXPECT_TRUE(session.Stat(count)) << server.name;
  const TFetchOutcome outcome = FetchMailbox(session, count, previous, fetched, way);
  EXPECT_TRUE(session.Quit());
  return outcome;
}

}  // namespace

TEST(FetchRealServers, BothWaysReadTheSameMessages)
{
  for (const Server& server : Servers) {
    ASSERT_FALSE(ReadFirstLine(server.portFile).empty()) << server.name << " is not running (run through ctest)";
    TMailBox empty, plain, fast, again;
    const TFetchOutcome one = Fetch(server, empty, plain, TFetchWay::OneAtATime);
    const TFetchOutcome two = Fetch(server, empty, fast, TFetchWay::Fastest);
    EXPECT_TRUE(one.whole && two.whole) << server.name;
    EXPECT_TRUE(one.newMail && two.newMail) << server.name;
    ASSERT_EQ(plain.Count(), fast.Count()) << server.name;
    ASSERT_GT(fast.Count(), 0) << server.name;
    for (int i = 0; i < fast.Count(); ++i) {
      EXPECT_EQ(plain.Items(i).GetMessageID(), fast.Items(i).GetMessageID()) << server.name << " " << i;
      EXPECT_EQ(plain.Items(i).GetSubject(), fast.Items(i).GetSubject()) << server.name << " " << i;
      EXPECT_FALSE(fast.Items(i).GetMessageID().empty()) << server.name << " " << i;
      EXPECT_FALSE(fast.Items(i).Uidl().empty()) << server.name;
    }
    // The next check knows every message: no news, the same texts.
    const TFetchOutcome three = Fetch(server, fast, again, TFetchWay::Fastest);
    EXPECT_TRUE(three.whole) << server.name;
    EXPECT_FALSE(three.newMail) << server.name;
    ASSERT_EQ(again.Count(), fast.Count());
    for (int i = 0; i < fast.Count(); ++i) EXPECT_EQ(again.Items(i).Text(), fast.Items(i).Text()) << server.name;
  }
}
