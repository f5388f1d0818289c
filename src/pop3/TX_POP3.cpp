#include "pop3/TX_POP3.h"

#include "pop3/Pop3ProtDetail.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cctype>
#include <climits>

TPOP3Session::TPOP3Session() : TPOP3Session(nullptr) {}

TPOP3Session::TPOP3Session(std::unique_ptr<TAsyncSocket> socket)
    : FPop3(std::make_unique<TSyncPop3Cli>(std::move(socket))), FLines(std::make_unique<TMessageLines>())
{
  FPop3->OnMessageBegin = [this](TCustomPop3Cli* sender) { Pop3MessageBegin(sender); };
  FPop3->OnMessageLine = [this](TCustomPop3Cli* sender) { Pop3MessageLine(sender); };
}

TPOP3Session::~TPOP3Session()
{
  FLines.reset();
  FPop3.reset();
}

void TPOP3Session::Pop3MessageBegin(TCustomPop3Cli*)
{
  FLines->Begin(FExpectedText, FTextBound);
}

void TPOP3Session::Pop3MessageLine(TCustomPop3Cli* sender)
{
  FLines->Add(sender->LastResponse());
}

std::size_t TPOP3Session::MessageReplyLimit(std::int64_t ListSize)
{
  const std::int64_t ceiling = static_cast<std::int64_t>(MessageReplyCeiling);
  const std::int64_t scaled = ListSize <= 0 ? 0 : std::min(ListSize, ceiling) * std::int64_t(MessageReplyPerListByte);
  return static_cast<std::size_t>(std::clamp<std::int64_t>(scaled, MessageReplyFloor, ceiling));
}

std::size_t TPOP3Session::MessageRoom(std::int64_t ListSize)
{
  if (ListSize <= 0) return 0;
  const std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(ListSize, std::int64_t(MessageReplyCeiling)));
  return std::min(size + size / 64 + 4096, MessageReplyLimit(ListSize));
}

bool TPOP3Session::Open(const std::string& Host, const std::string& Port, int TimeOut)
{
  try {
    FCapaUnanswered = false;
    FStlsUpgraded = false;
    FCapaKnown = false;
    FPop3->SetHost(Host);
    FPop3->SetPort(Port);
    FPop3->SetTimeout(TimeOut);
    FPop3->SetImplicitTls(FSecurity == secImplicitTls);
    if (!FPop3->SyncConnect()) return false;
    if (FSecurity != secStlsIfOffered && FSecurity != secStlsRequired) return true;
    // A server that offers STLS is only ever talked to encrypted: if the upgrade fails, so
    // does the session, before the user name or password is sent.
    if (FSkipCapa) return OpenWithoutCapa();
    const bool capa = Capa();
    if (!FPop3->Connected()) return false;  // CAPA lost the connection (or timed out)
    const bool offered = capa && FPop3->HasCapability("STLS");
    if (offered && FPop3->SyncStls()) {
      FCapaKnown = false;
      return FStlsUpgraded = true;
    }
    // A server that offered STLS before and lists it no more may have had it taken out of its
    // reply on the way: the clear is for servers that never offered it.
    if (!offered && FSecurity == secStlsIfOffered && !FStlsSeen) return true;
    // The session ends here, so that no later step can send the password in the clear.
    const std::string error = offered ? FPop3->ErrorMessage()
                              : FStlsSeen && FSecurity == secStlsIfOffered
                                  ? "-ERR The server no longer offers STLS, which it offered before"
                                  : "-ERR The server does not offer STLS, which the security setting requires";
    const TPop3Failure kind = offered                                        ? FPop3->Failure()
                              : FStlsSeen && FSecurity == secStlsIfOffered ? TPop3Failure::StlsWithdrawn
                                                                             : TPop3Failure::NoStls;
    const std::size_t bound = FPop3->FailureBound();
    if (FPop3->Connected()) FPop3->SyncQuit();
    FPop3->Abort();  // whether or not the server closes after QUIT
    FPop3->SetFailure(error, kind == TPop3Failure::None ? TPop3Failure::Network : kind, bound);
    return false;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::OpenWithoutCapa()
{
  // A server known to leave CAPA unanswered is asked for STLS outright, at every check: a
  // server that knows it upgrades, and nothing once remembered keeps a later check in the clear.
  if (FPop3->SyncStls()) {
    FCapaKnown = false;
    return FStlsUpgraded = true;
  }
  const TPop3Failure kind = FPop3->Failure();
  if (kind == TPop3Failure::Negative && FPop3->Connected()) {
    if (FSecurity == secStlsIfOffered && !FStlsSeen) return true;  // not offered: the clear, as with CAPA
    const bool withdrawn = FSecurity == secStlsIfOffered;
    const std::string error = withdrawn ? "-ERR The server no longer offers STLS, which it offered before"
                                        : "-ERR The server does not offer STLS, which the security setting requires";
    FPop3->SyncQuit();
    FPop3->Abort();
    FPop3->SetFailure(error, withdrawn ? TPop3Failure::StlsWithdrawn : TPop3Failure::NoStls);
    return false;
  }
  FPop3->Abort();  // a failed handshake or a lost connection: nothing more is said here
  return false;
}

TPop3Refusal TPOP3Session::Refusal() const
{
  if (Failure() != TPop3Failure::Negative) return {};
  TPop3Refusal refusal = ParseRefusal(FPop3->ErrorMessage());
  // A refused AUTH is a refusal of the way of logging in, with or without the code.
  if (FPop3->RequestKind() == pop3Auth && refusal.Code == TPop3RespCode::None) refusal.Code = TPop3RespCode::Auth;
  return refusal;
}

int TPOP3Session::LoginDelaySeconds() const
{
  const TPop3Refusal refusal = Refusal();
  if (refusal.Code == TPop3RespCode::LoginDelay && refusal.Seconds > 0) return refusal.Seconds;
  // CAPA's "LOGIN-DELAY 900" (perhaps followed by "USER"), RFC 2449
  static const std::string word = "LOGIN-DELAY ";
  for (const std::string& line : FPop3->Capabilities()) {
    if (line.size() <= word.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) same = std::toupper(static_cast<unsigned char>(line[k])) == word[k];
    if (!same) continue;
    long seconds = 0;
    for (std::size_t pos = word.size(); pos < line.size() && line[pos] >= '0' && line[pos] <= '9' && seconds < 100000000; ++pos)
      seconds = seconds * 10 + (line[pos] - '0');
    return static_cast<int>(seconds);
  }
  return 0;
}

bool TPOP3Session::Login(const std::string& UserName, const std::string& Password)
{
  try {
    FPop3->SetUserName(UserName);
    FPop3->SetPassWord(Password);
    // The password goes out only after the server has accepted the user name.
    return FPop3->SyncUser() && FPop3->SyncPass();
  } catch (...) {
    return false;
  }
}

namespace {

bool SameWord(const std::string& a, const std::string& b)
{
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Whether CAPA's "SASL" line lists the mechanism.
bool SaslOffers(const std::vector<std::string>& capabilities, const std::string& mechanism)
{
  for (const std::string& line : capabilities) {
    std::vector<std::string> words;
    for (std::size_t pos = 0; pos < line.size();) {
      const std::size_t end = std::min(line.find(' ', pos), line.size());
      if (end > pos) words.push_back(line.substr(pos, end - pos));
      pos = end + 1;
    }
    if (words.empty() || !SameWord(words[0], "SASL")) continue;
    for (std::size_t k = 1; k < words.size(); ++k)
      if (SameWord(words[k], mechanism)) return true;
  }
  return false;
}

// A name in the OAUTHBEARER header: "," and "=" written as "=2C" and "=3D".
std::string SaslName(const std::string& name)
{
  std::string text;
  for (const char c : name) text += c == ',' ? std::string("=2C") : c == '=' ? std::string("=3D") : std::string(1, c);
  return text;
}

std::string Base64(const std::string& bytes)
{
  return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The "status" of an error challenge's JSON, as a few printable characters (it goes into a
// status text), empty when the challenge has none.
std::string ChallengeStatus(const std::string& challenge)
{
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(challenge));
  if (!document.isObject()) return {};
  const QJsonValue status = document.object().value("status");
  std::string text = status.isDouble() ? std::to_string(status.toInteger()) : status.toString().toStdString();
  text.erase(std::remove_if(text.begin(), text.end(),
                            [](char c) { return static_cast<unsigned char>(c) <= 32 || static_cast<unsigned char>(c) >= 127; }),
             text.end());
  return text.substr(0, 64);
}

bool HoldsControlOrBlank(const std::string& text)
{
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= 32 || c == 127; });
}

}  // namespace

bool TPOP3Session::LoginWithToken(const std::string& UserName, const std::string& AccessToken)
{
  FTokenStatus.clear();
  try {
    // Neither may break the response apart (its fields end with ^A) or hide a line end in it.
    if (AccessToken.empty() || HoldsControlOrBlank(AccessToken) ||
        std::any_of(UserName.begin(), UserName.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
      FPop3->SetFailure("-ERR The access token or the user name holds characters that no login can carry",
                        TPop3Failure::Misuse);
      return false;
    }
    const bool capa = Capa();
    if (!FPop3->Connected()) return false;  // CAPA lost the connection (or timed out)
    const std::vector<std::string> none;
    const std::vector<std::string>& offered = capa ? FPop3->Capabilities() : none;
    std::string mechanism, response, answer;
    if (SaslOffers(offered, "XOAUTH2")) {
      mechanism = "XOAUTH2";
      response = "user=" + UserName + "\x01" "auth=Bearer " + AccessToken + "\x01\x01";
      answer = "";  // an error challenge is answered with an empty response
    } else if (SaslOffers(offered, "OAUTHBEARER")) {
      mechanism = "OAUTHBEARER";
      response = "n,a=" + SaslName(UserName) + ",\x01" "auth=Bearer " + AccessToken + "\x01\x01";
      answer = Base64("\x01");  // the dummy response that asks for the final reply
    } else {
      FPop3->SetFailure("-ERR The server offers no sign-in with a token", TPop3Failure::NoTokenMechanism);
      return false;
    }
    FPop3->SetAuth(mechanism, Base64(response), answer, AccessToken);
    const bool result = FPop3->SyncAuth();
    if (!result && !FPop3->AuthChallenge().empty()) FTokenStatus = ChallengeStatus(FPop3->AuthChallenge());
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Stat(int& Count)
{
  try {
    const bool result = FPop3->SyncStat();
    Count = FPop3->MsgCount();
    if (!result) return false;
    // "+OK nn mm" as RFC 1939 has it; a server that writes words after the count
    // ("+OK 2 messages (320 octets)") still gives it first. A reply without a count is no empty
    // mailbox but one not understood.
    const std::string& reply = FPop3->LastResponse();
    const auto blank = [&](std::size_t at) { return at < reply.size() && (reply[at] == ' ' || reply[at] == '\t'); };
    std::size_t pos = 0;
    while (pos < reply.size() && !blank(pos)) ++pos;  // the status word
    while (blank(pos)) ++pos;
    const std::size_t start = pos;
    long long number = 0;
    while (pos < reply.size() && reply[pos] >= '0' && reply[pos] <= '9' && number <= INT_MAX)
      number = number * 10 + (reply[pos++] - '0');
    if (pos == start || number > INT_MAX || (pos < reply.size() && !blank(pos))) {
      FPop3->SetFailure("-ERR The reply to STAT carries no message count: " + reply.substr(0, 200),
                        TPop3Failure::BadReply);
      return false;
    }
    Count = static_cast<int>(number);
    return true;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::List(int MsgNum, int& Size)
{
  try {
    FPop3->SetMsgNum(MsgNum);
    const bool result = FPop3->SyncList();
    Size = FPop3->MsgSize();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Top(int MsgNum, std::string& Text)
{
  try {
    FPop3->SetMsgNum(MsgNum);
    FPop3->SetMsgLines(0);
    FPop3->SetReplyLimit(HeaderReplyLimit);
    FExpectedText = 0;
    FTextBound = HeaderReplyLimit;
    const bool result = FPop3->SyncTop();
    Text = FLines->Text();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::RetrLines(int MsgNum, std::int64_t ListSize)
{
  FPop3->SetMsgNum(MsgNum);
  FPop3->SetReplyLimit(MessageReplyLimit(ListSize));
  FExpectedText = MessageRoom(ListSize);
  FTextBound = MessageReplyLimit(ListSize);
  const bool result = FPop3->SyncRetr();
  FExpectedText = 0;
  return result;
}

bool TPOP3Session::Retr(int MsgNum, std::string& Text, std::int64_t ListSize)
{
  try {
    const bool result = RetrLines(MsgNum, ListSize);
    Text = FLines->Text();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Retr(int MsgNum, TSharedText& Text, std::int64_t ListSize)
{
  try {
    const bool result = RetrLines(MsgNum, ListSize);
    Text = FLines->Shared();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Dele(int MsgNum)
{
  try {
    FPop3->SetMsgNum(MsgNum);
    return FPop3->SyncDele();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Uidl(int MsgNum, std::string& Id)
{
  Id.clear();
  try {
    FPop3->SetMsgNum(MsgNum);
    if (!FPop3->SyncUidl() || FPop3->MsgNum() != MsgNum || FPop3->MsgUidl().empty()) return false;
    Id = FPop3->MsgUidl();
    return true;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Quit()
{
  try {
    return FPop3->SyncQuit();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Capa()
{
  // One CAPA per connection: what the server said stands until TLS starts, after which it
  // is asked again (what was said in the clear may have been changed on the way).
  if (FSkipCapa) return false;
  if (FCapaKnown && FPop3->Connected()) return FCapaResult;
  const int timeout = FPop3->Timeout();
  try {
    FPop3->SetTimeout(timeout > 0 ? std::min(timeout, CapaWaitSeconds) : CapaWaitSeconds);
    FPop3->SetReplyLimit(HeaderReplyLimit);
    const bool result = FPop3->SyncCapa();
    FPop3->SetTimeout(timeout);
    const TPop3Failure failure = FPop3->Failure();
    FCapaUnanswered = !result && (failure == TPop3Failure::TimedOut || failure == TPop3Failure::Closed);
    FCapaKnown = FPop3->Connected();
    FCapaResult = result;
    return result;
  } catch (...) {
    FPop3->SetTimeout(timeout);
    return false;
  }
}

bool TPOP3Session::FetchHeaders(const std::vector<int>& numbers, bool withSizes, int window,
                                std::vector<THeaderFetch>& fetched)
{
  fetched.clear();
  FFailedNumber = 0;
  FBurstBroken = false;
  try {
    std::vector<TCustomPop3Cli::TPipelineCommand> commands;
    commands.reserve(numbers.size() * (withSizes ? 2 : 1));
    for (int number : numbers) {
      commands.push_back({"TOP " + std::to_string(number) + " 0", true, HeaderReplyLimit});
      if (withSizes) commands.push_back({"LIST " + std::to_string(number), false});
    }
    const std::size_t perMessage = withSizes ? 2 : 1;
    THeaderFetch current;
    bool failed = false;
    FPop3->OnPipelineReply = [&](std::size_t index, bool positive, const std::string& reply) {
      if (failed) return;  // replies read only to stay in step with the server
      const std::size_t message = index / perMessage;
      if (!positive) {
        failed = true;
        FFailedNumber = numbers[message];
        return;
      }
      if (index % perMessage == 0) {
        current = THeaderFetch{numbers[message], reply, 0};
      } else {
        int number = 0;
        TCustomPop3Cli::ParseTwoNumbers(reply, number, current.size);
      }
      if (index % perMessage == perMessage - 1) fetched.push_back(std::move(current));
    };
    const bool result = FPop3->SyncPipeline(std::move(commands), window);
    FPop3->OnPipelineReply = nullptr;
    const TPop3Failure failure = FPop3->Failure();
    FBurstBroken = !result && FPop3->PipelineBurst() > 1 && FPop3->PipelineInFlight() > 0 &&
                   (failure == TPop3Failure::TimedOut || failure == TPop3Failure::Closed);
    if (!result && FFailedNumber == 0 && fetched.size() < numbers.size()) FFailedNumber = numbers[fetched.size()];
    return result && fetched.size() == numbers.size();
  } catch (...) {
    FPop3->OnPipelineReply = nullptr;
    return false;
  }
}

namespace {

// Calls Line for each line of a multi-line body (each followed by CR LF in the text), as a view
// into the text: a list of many thousands of lines makes no string per line. Stops at the first
// line for which Line returns false, and returns false then.
template <typename TLine>
bool EachBodyLine(std::string_view text, TLine Line)
{
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    if (!Line(text.substr(start, end - start))) return false;
  return true;
}

// The whole of a multi-line reply to one command, or false.
bool WholeReply(TSyncPop3Cli& pop3, const char* command, std::string& body)
{
  body.clear();
  pop3.OnPipelineReply = [&](std::size_t, bool positive, const std::string& reply) {
    if (positive) body = reply;
  };
  const bool result = pop3.SyncPipeline({{command, true, TPOP3Session::ListReplyLimit}}, 1);
  pop3.OnPipelineReply = nullptr;
  return result;
}

}  // namespace

bool TPOP3Session::UidlAll(std::vector<std::pair<int, std::string>>& ids)
{
  ids.clear();
  try {
    std::string body;
    if (!WholeReply(*FPop3, "UIDL", body)) return false;
    return EachBodyLine(body, [&](std::string_view line) {
      const std::size_t pos = line.find_first_not_of(' ');
      const std::size_t digitsEnd = line.find(' ', pos);
      if (pos == std::string_view::npos || digitsEnd == std::string_view::npos) return false;
      // The number is the first run of digits before the blank (0 when there is none).
      const std::string_view digits = line.substr(pos, digitsEnd - pos);
      std::size_t at = 0;
      while (at < digits.size() && !Pop3Detail::IsDigit(digits[at])) ++at;
      const int number = at < digits.size() ? Pop3Detail::ReadNumber(digits, at) : 0;
      const std::size_t idStart = line.find_first_not_of(' ', digitsEnd);
      if (number <= 0 || idStart == std::string_view::npos) return false;
      const std::size_t idEnd = line.find(' ', idStart);
      ids.emplace_back(number, std::string(line.substr(idStart, idEnd == std::string_view::npos ? std::string_view::npos : idEnd - idStart)));
      return true;
    });
  } catch (...) {
    FPop3->OnPipelineReply = nullptr;
    return false;
  }
}

bool TPOP3Session::ListAll(std::vector<std::pair<int, int>>& sizes)
{
  sizes.clear();
  try {
    std::string body;
    if (!WholeReply(*FPop3, "LIST", body)) return false;
    return EachBodyLine(body, [&](std::string_view line) {
      int number = 0, size = 0;
      TCustomPop3Cli::ParseTwoNumbers(line, number, size);
      if (number <= 0) return false;
      sizes.emplace_back(number, size);
      return true;
    });
  } catch (...) {
    FPop3->OnPipelineReply = nullptr;
    return false;
  }
}
