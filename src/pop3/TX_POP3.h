#pragma once

#include "platform/HugePages.h"
#include "pop3/Pop3Prot.h"
#include "pop3/Pop3RespCode.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// A message's whole text, shared without copying: the session and its caller may hold the same
// text, which nobody changes once its reply has ended.
using TSharedText = std::shared_ptr<const std::string>;

// The lines of the message reply being received, kept as the text they join to: every line
// followed by CR LF.
class TMessageLines {
public:
  // A new reply: a buffer of its own, since the last one may still be held by a caller; room for
  // `expected` bytes up front, so that a large message is not moved by the string's growth.
  // Bound: the most the reply may bring (0: none), which the text's growth never passes.
  void Begin(std::size_t expected, std::size_t bound = 0)
  {
    FBound = bound;
    FText = std::make_shared<std::string>();
    if (expected > 0) {
      try {
        FText->reserve(expected);
        PreferHugePages(FText->data(), FText->capacity());
      } catch (const std::bad_alloc&) {
        // Room is only a help: the text grows as it comes.
      }
    }
  }
  void Add(const std::string& line)
  {
    // Growth by doubling, but not past the reply's bound: a text near its bound is then held
    // at most twice while it moves, never three times.
    const std::size_t needed = FText->size() + line.size() + 2;
    if (FBound > 0 && needed > FText->capacity())
      FText->reserve(std::max(needed, std::min(FText->capacity() * 2, FBound)));
    FText->append(line);
    FText->append("\r\n", 2);
  }
  const std::string& Text() const { return *FText; }
  TSharedText Shared() const { return FText; }

private:
  std::shared_ptr<std::string> FText = std::make_shared<std::string>();
  std::size_t FBound = 0;
};

// One POP3 session for one check or one command. Each operation performs one step, blocks while
// the application's events keep flowing, and answers true or false; none raises.
class TPOP3Session {
public:
  // Bounds of what one reply may bring; a reply past its bound fails the operation with
  // TPop3Failure::TooLong and drops the connection.
  static constexpr std::size_t MiB = 1024 * 1024;
  static constexpr std::size_t HeaderReplyLimit = 1 * MiB;       // TOP n 0
  static constexpr std::size_t ListReplyLimit = 64 * MiB;        // UIDL, LIST of the whole mailbox
  static constexpr std::size_t MessageReplyFloor = 64 * MiB;     // RETR: at least this,
  static constexpr std::size_t MessageReplyPerListByte = 4;      // or four times the LIST size,
  static constexpr std::size_t MessageReplyCeiling = 1024 * MiB;  // and never more than this
  static std::size_t MessageReplyLimit(std::int64_t ListSize);
  // CAPA is asked with this time-out at most: a server that does not answer it so soon is
  // taken as one that does not know it.
  static constexpr int CapaWaitSeconds = 5;

  TPOP3Session();
  // For tests: the session over a socket of the caller's choice.
  explicit TPOP3Session(std::unique_ptr<TAsyncSocket> socket);
  ~TPOP3Session();  // sends no QUIT
  TPOP3Session(const TPOP3Session&) = delete;
  TPOP3Session& operator=(const TPOP3Session&) = delete;

  // How Open secures the connection.
  enum TSecurity { secNone = 0, secStlsIfOffered = 1, secStlsRequired = 2, secImplicitTls = 3 };
  void SetSecurity(int security) { FSecurity = security; }
  int Security() const { return FSecurity; }
  // A certificate the user trusted for this server although it does not verify.
  void SetPinnedFingerprint(const std::string& sha256Hex) { FPop3->SetPinnedFingerprint(sha256Hex); }

  // Without CAPA (a server remembered as one that leaves CAPA unanswered): Open asks for STLS
  // outright, a refusal meaning "not offered", and Capa answers false without asking.
  void SetSkipCapa(bool v) { FSkipCapa = v; }
  // The last CAPA (in Open or by Capa) got no answer in its wait, or the connection closed on it.
  bool CapaUnanswered() const { return FCapaUnanswered; }
  // The server at this host and port offered STLS before: with "STLS when the server offers
  // it", a server that no longer lists it (or refuses it) gets no user name or password in the
  // clear; Open fails with TPop3Failure::StlsWithdrawn.
  void SetStlsSeen(bool v) { FStlsSeen = v; }
  // The last Open upgraded the connection with STLS.
  bool StlsUpgraded() const { return FStlsUpgraded; }

  // True when the server's greeting was positive (and the connection secured as asked); false
  // also when the connection was lost on the way.
  bool Open(const std::string& Host, const std::string& Port, int TimeOut);
  bool Login(const std::string& UserName, const std::string& Password);
  // The login with an OAuth 2.0 access token, by AUTH: XOAUTH2 when CAPA's SASL line lists it,
  // else OAUTHBEARER, else no login at all (failure TPop3Failure::NoTokenMechanism). A refused
  // token fails as a negative reply whose code is [AUTH] unless the server gave another one.
  bool LoginWithToken(const std::string& UserName, const std::string& AccessToken);
  // The status of the error challenge that came with the last refused token ("401",
  // "invalid_token"), empty when none came.
  std::string TokenRefusalStatus() const { return FTokenStatus; }
  // The count is the first number of the reply; false also for a positive reply that does not
  // begin with one (failure BadReply).
  bool Stat(int& Count);
  bool List(int MsgNum, int& Size);
  bool Top(int MsgNum, std::string& Text);
  // ListSize: the message's size as LIST gave it (0: unknown), for the reply's bound and the
  // room set aside for the text.
  bool Retr(int MsgNum, std::string& Text, std::int64_t ListSize = 0);
  // The same, but Text shares the session's text instead of copying it (a large message is then
  // held once). It is never null; like the copy, it is set whatever the result.
  bool Retr(int MsgNum, TSharedText& Text, std::int64_t ListSize = 0);
  // The room set aside for a RETR text of the given LIST size: a little more than the size (a
  // server may count its lines slightly differently), never more than the reply may bring.
  static std::size_t MessageRoom(std::int64_t ListSize);
  bool Dele(int MsgNum);
  bool Quit();
  // UIDL n: the server's unique id of message MsgNum. False on a negative reply, or when the
  // reply names another message or no id.
  bool Uidl(int MsgNum, std::string& Id);

  // CAPA; then HasCapability tells what the server offers ("PIPELINING", "UIDL", ...). Asked
  // once per connection (again after STLS): a second call answers what the first one found.
  bool Capa();
  bool HasCapability(const std::string& name) const { return FPop3->HasCapability(name); }

  // The header lines (TOP n 0) and, when asked, the size (LIST n) of the given messages, with
  // at most `window` commands awaiting their replies (1: one command at a time). On success
  // `fetched` holds one entry per number, in order; on failure, the entries of the messages
  // before the first refused command, whose message number is in FailedNumber().
  struct THeaderFetch {
    int number = 0;
    std::string headers;
    int size = 0;
  };
  bool FetchHeaders(const std::vector<int>& numbers, bool withSizes, int window, std::vector<THeaderFetch>& fetched);
  int FailedNumber() const { return FFailedNumber; }
  // The last FetchHeaders sent several commands at once and lost their replies: the server
  // did not answer them in time or closed the connection with commands in flight.
  bool BurstBroken() const { return FBurstBroken; }

  // UIDL and LIST of the whole mailbox: (number, unique id) and (number, size) in the server's
  // order. False on a negative reply or a broken connection.
  bool UidlAll(std::vector<std::pair<int, std::string>>& ids);
  bool ListAll(std::vector<std::pair<int, int>>& sizes);

  TSyncPop3Cli& Pop3() { return *FPop3; }
  // Why the last operation failed, and the bound of a reply that was too long.
  TPop3Failure Failure() const { return FPop3->Failure(); }
  std::size_t FailureBound() const { return FPop3->FailureBound(); }
  // The negative reply that failed the last operation, taken apart (its response code and the
  // server's words, a password in them masked); empty unless Failure() is Negative.
  TPop3Refusal Refusal() const;
  TPop3RespCode RespCode() const { return Refusal().Code; }
  // The seconds a server asks between logins (CAPA's "LOGIN-DELAY n", or a number in the
  // refusal's code), 0 when it said none.
  int LoginDelaySeconds() const;

private:
  bool OpenWithoutCapa();
  bool RetrLines(int MsgNum, std::int64_t ListSize);
  void Pop3MessageBegin(TCustomPop3Cli* sender);
  void Pop3MessageLine(TCustomPop3Cli* sender);

  std::unique_ptr<TSyncPop3Cli> FPop3;
  std::unique_ptr<TMessageLines> FLines;
  std::size_t FExpectedText = 0;  // room for the text of the reply being asked for
  std::size_t FTextBound = 0;     // the bound of that reply
  int FSecurity = secNone;
  int FFailedNumber = 0;
  bool FSkipCapa = false;
  bool FCapaUnanswered = false;
  bool FStlsSeen = false;
  bool FStlsUpgraded = false;
  bool FCapaKnown = false;   // CAPA was answered (or refused) on this connection, since TLS began
  bool FCapaResult = false;
  bool FBurstBroken = false;
  std::string FTokenStatus;
};
