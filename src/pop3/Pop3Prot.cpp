#include "pop3/Pop3Prot.h"

#include "platform/QtSocket.h"
#include "platform/Terminate.h"
#include "platform/TypeName.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

namespace {

constexpr unsigned RequestDoneMessage = 1025;
constexpr std::size_t ReadChunk = 64 * 1024;

// Step numbers of a ConnectAndLogin sequence (bits of FSequence).
enum : int {
  stepConnect = 1,
  stepUser,
  stepPass,
  stepRPop,
  stepQuit,
  stepAPop,
  stepStat,
  stepList,
  stepUidl,
  stepRetr,
  stepTop,
  stepDele,
  stepNoop,
  stepRSet,
  stepLast
};

std::string Trim(const std::string& text)
{
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Skips blanks, then reads decimal digits; a number too large for 32 bits stays at the maximum.
int ReadNumber(const std::string& text, std::size_t& pos)
{
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  long long value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    if (value > INT_MAX) value = INT_MAX;
    ++pos;
  }
  return static_cast<int>(value);
}

// The failure a socket error number stands for.
TPop3Failure SocketFailure(int error)
{
  switch (error) {
    case SocketError::HostNotFound: return TPop3Failure::HostNotFound;
    case SocketError::ConnectionRefused: return TPop3Failure::Refused;
    case SocketError::NetworkDown:
    case SocketError::NetworkUnreachable:
    case SocketError::HostUnreachable: return TPop3Failure::NoRoute;
    case SocketError::TimedOut: return TPop3Failure::TimedOut;
    case SocketError::TlsFailed: return TPop3Failure::Tls;
    case SocketError::Cancelled: return TPop3Failure::Closed;
    default: return TPop3Failure::Network;
  }
}

std::size_t gPeakHeld = 0;

void NoteHeld(std::size_t bytes)
{
  if (bytes > gPeakHeld) gPeakHeld = bytes;
}

}  // namespace

std::size_t TCustomPop3Cli::PeakHeldBytes()
{
  return gPeakHeld;
}

void TCustomPop3Cli::ResetPeakHeldBytes()
{
  gPeakHeld = 0;
}

void TCustomPop3Cli::Fail(TPop3Failure kind, std::size_t bound)
{
  if (FFailure != TPop3Failure::None) return;
  FFailure = kind;
  FFailureBound = bound;
}

void TCustomPop3Cli::StartFailures()
{
  FFailure = TPop3Failure::None;
  FFailureBound = 0;
  FBodyBytes = 0;
  FBodyLimit = 0;
}

void TCustomPop3Cli::ParseTwoNumbers(const std::string& text, int& first, int& second)
{
  std::size_t pos = 0;
  while (pos < text.size() && !IsDigit(text[pos])) ++pos;
  if (pos >= text.size()) {
    first = second = 0;
    return;
  }
  const int number = ReadNumber(text, pos);
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  if (pos >= text.size()) {
    first = second = 0;
    return;
  }
  first = number;
  second = ReadNumber(text, pos);
}

// ---------------------------------------------------------------------------------------------
// Construction

TCustomPop3Cli::TCustomPop3Cli(std::unique_ptr<TAsyncSocket> socket)
    : FSocket(socket ? std::move(socket) : std::make_unique<TQtSocket>()), FNotifyWindow(std::make_unique<QObject>())
{
  FSocket->OnSessionClosed = [this](int error) { SocketClosed(error); };
}

TCustomPop3Cli::~TCustomPop3Cli()
{
  // The socket goes first and reports nothing; a queued request-done notification dies with
  // the notify object.
  FSocket->OnDnsLookupDone = nullptr;
  FSocket->OnSessionConnected = nullptr;
  FSocket->OnDataAvailable = nullptr;
  FSocket->OnSessionClosed = nullptr;
  FSocket.reset();
  FNotifyWindow.reset();
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TCustomPop3Cli::HandleWindowMessage(unsigned message, int error)
{
  if (message == RequestDoneMessage && OnRequestDone) OnRequestDone(this, FRequestKind, static_cast<std::uint16_t>(error));
}

void TCustomPop3Cli::NotifySessionConnected(int error)
{
  if (OnSessionConnected) OnSessionConnected(this, static_cast<std::uint16_t>(error));
}

void TCustomPop3Cli::NotifyResponse(const std::string& line)
{
  if (OnResponse) OnResponse(this, line);
}

void TCustomPop3Cli::NotifyStateChange()
{
  if (OnStateChange) OnStateChange(this);
}

void TCustomPop3Cli::SetEngineState(TPop3EngineState state)
{
  if (FEngineState == state) return;
  FEngineState = state;
  NotifyStateChange();
}

void TCustomPop3Cli::Display(const std::string& text)
{
  if (OnDisplay) OnDisplay(this, text);
}

void TCustomPop3Cli::FinishRequest(int error)
{
  if (FRequestFinished) return;
  FRequestFinished = true;
  if (FSequenceNext) {
    if (FEngineState != esAborting) SetEngineState(esChained);
    (this->*FSequenceNext)();
    return;
  }
  SetEngineState(esIdle);
  FInSequence = false;
  // Nobody to tell, nothing to queue: the blocking layer learns of the end from the engine state,
  // and a queued call costs the event loop a wakeup for every command.
  if (!OnRequestDone) return;
  QMetaObject::invokeMethod(
      FNotifyWindow.get(), [this, error] { HandleWindowMessage(RequestDoneMessage, error); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Connecting

void TCustomPop3Cli::Connect()
{
  CheckReady();
  if (FIsConnected) throw Pop3Exception("POP3 component already connected");
  if (!FInSequence) {
    FRequestKind = pop3Connect;
    FErrorMessage.clear();
  }
  StartFailures();
  FSequenceStep = stepConnect;
  FRequestFinished = false;
  FInBuffer.clear();
  FInStart = FScanPos = 0;
  FResultCode = 0;
  FGreetingStamp.clear();
  SetEngineState(esResolving);
  FSocket->OnDataSent = nullptr;
  FSocket->OnDnsLookupDone = [this](int error) { LookupDone(error); };
  FSocket->DnsLookup(FHost);
}

std::string TCustomPop3Cli::SocketErrorLine(int error) const
{
  if (error == SocketError::TlsFailed) return "-ERR " + FSocket->ErrorText(error) + ": " + FSocket->TlsError();
  return "-ERR " + FSocket->ErrorText(error) + " (Winsock error #" + std::to_string(error) + ")";
}

void TCustomPop3Cli::LookupDone(int error)
{
  if (error != 0) {
    FLastResponse = SocketErrorLine(error);
    FReplyCode = 500;
    FResultCode = error;
    KeepError();
    Fail(SocketFailure(error));
    FinishRequest(error);
    return;
  }
  FSocket->SetAddr(FSocket->DnsResult());
  FSocket->SetProto("tcp");
  FSocket->SetPort(FPort);
  // Blanks typed around the host name are no part of the name the certificate must carry.
  FSocket->SetImplicitTls(FImplicitTls, Trim(FHost));
  FSocket->SetPinnedFingerprint(FPinnedFingerprint);
  FSocket->OnSessionConnected = [this](int e) { SocketConnected(e); };
  FSocket->OnDataAvailable = [this] { SocketDataAvailable(); };
  SetEngineState(esConnecting);
  try {
    FSocket->Connect();
  } catch (const std::exception& e) {
    FLastResponse = "-ERR " + ExceptionClassName(e) + ": " + e.what();
    FReplyCode = 500;
    FResultCode = 500;
    KeepError();
    Fail(TPop3Failure::Network);
    FinishRequest(500);
  }
}

void TCustomPop3Cli::SocketConnected(int error)
{
  if (error != 0) {
    FLastResponse = SocketErrorLine(error);
    FReplyCode = 500;
    FIsConnected = false;
    FResultCode = error;
    KeepError();
    Fail(SocketFailure(error));
    FinishRequest(error);
    FSocket->Close();
    SetEngineState(esIdle);
    return;
  }
  FIsConnected = true;
  SetEngineState(esAwaitingGreeting);
}

void TCustomPop3Cli::SocketClosed(int error)
{
  FIsConnected = false;
  if (OnSessionClosed) OnSessionClosed(this, static_cast<std::uint16_t>(error));
  if (!FRequestFinished && FResultCode == 0) FResultCode = ClosedResult;
  if (!FRequestFinished) Fail(TPop3Failure::Closed);
  FinishRequest(ClosedResult);
  FProtocolState = pop3Disconnected;
}

// ---------------------------------------------------------------------------------------------
// Receiving

void TCustomPop3Cli::SocketDataAvailable()
{
  // A handler called from inside the batch may pump events; the outer call reads on.
  if (FInDataAvailable) return;
  FInDataAvailable = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{FInDataAvailable};

  FStopBatch = false;
  bool received = false;
  char chunk[ReadChunk];
  for (;;) {
    // Drop the lines already handled once they are at least half the buffer: moving the rest
    // costs no more than the bytes that were taken out, so a large reply stays linear.
    if (FInStart > 0 && (FInStart == FInBuffer.size() || FInStart * 2 >= FInBuffer.size())) {
      FInBuffer.erase(0, FInStart);
      FScanPos -= FInStart;
      FInStart = 0;
    }
    const int count = FSocket->Receive(chunk, static_cast<int>(sizeof chunk));
    if (count <= 0) break;
    received = true;
    FInBuffer.append(chunk, static_cast<std::size_t>(count));
    NoteHeld(FInBuffer.size() - FInStart + FBodyBytes);
    CutLines();
    if (FStopBatch) break;
  }
  // A reply that ended here is acknowledged with the next command; one still coming is
  // acknowledged now.
  if (received && FIsConnected && (FEngineState == esAwaitingReply || FEngineState == esAwaitingGreeting))
    FSocket->AckNow();
}

void TCustomPop3Cli::CutLines()
{
  while (FInStart < FInBuffer.size()) {
    // A line ends with LF; a CR before it belongs to the line end. Servers that end their lines
    // with LF alone are read alike; a CR anywhere else is part of the line.
    const char* base = FInBuffer.data();
    const std::size_t size = FInBuffer.size();
    const std::size_t from = std::max(FScanPos, FInStart);
    const void* found = from < size ? std::memchr(base + from, '\n', size - from) : nullptr;
    if (!found) {
      FScanPos = size;
      const std::size_t pending = size - FInStart;
      if (pending > MaxLineLength)
        ReplyTooLong(MaxLineLength, true);
      else if (FBodyLimit != 0 && FBodyBytes + pending > FBodyLimit)
        ReplyTooLong(FBodyLimit, false);
      return;
    }
    const std::size_t lf = static_cast<std::size_t>(static_cast<const char*>(found) - base);
    const std::size_t lineEnd = lf > FInStart && base[lf - 1] == '\r' ? lf - 1 : lf;
    if (lineEnd - FInStart > MaxLineLength) {
      ReplyTooLong(MaxLineLength, true);
      return;
    }
    FLastResponse.assign(base + FInStart, lineEnd - FInStart);
    FInStart = lf + 1;
    FScanPos = FInStart;
    NotifyResponse(FLastResponse);

    switch (FEngineState) {
      case esAwaitingGreeting:
        Display("< " + FLastResponse);
        if (!IsPositive()) {
          KeepError();
          Fail(TPop3Failure::Negative);
          FResultCode = FReplyCode;
          FStopBatch = true;
          FSocket->Close();  // the request ends through the close
          return;
        } else {
          const std::size_t open = FLastResponse.find('<');
          const std::size_t close = open == std::string::npos ? open : FLastResponse.find('>', open);
          if (close != std::string::npos) FGreetingStamp = FLastResponse.substr(open, close - open + 1);
          FProtocolState = pop3WaitingUser;
          SetEngineState(esConnected);
          NotifySessionConnected(0);
          FinishRequest(0);
        }
        break;
      case esAwaitingReply:
        if (!FNext) throw Pop3Exception("Program error: FNext is nil");
        (this->*FNext)();
        break;
      default:
        Display("< " + FLastResponse);
        break;
    }
    if (FStopBatch) return;
  }
}

void TCustomPop3Cli::ReplyTooLong(std::size_t bound, bool line)
{
  // A server that sends more than any sound reply holds is broken or hostile: end the request
  // rather than hold its data, and drop the connection, which is out of step now.
  FInBuffer.clear();
  FInBuffer.shrink_to_fit();
  FInStart = FScanPos = 0;
  FBodyBytes = 0;
  FBodyLimit = 0;
  FLastResponse = std::string(line ? "-ERR Reply line longer than " : "-ERR Reply longer than ") + ByteSizeText(bound);
  FReplyCode = 500;
  if (!FRequestFinished) FResultCode = 500;
  KeepError();
  if (!FRequestFinished) Fail(TPop3Failure::TooLong, bound);
  Display(FLastResponse);
  FStopBatch = true;
  FSocket->Close();
}

bool TCustomPop3Cli::CountBodyLine()
{
  FBodyBytes += FLastResponse.size() + 2;
  if (FBodyBytes <= FBodyLimit) return true;
  ReplyTooLong(FBodyLimit, false);
  return false;
}

// ---------------------------------------------------------------------------------------------
// Replies

bool TCustomPop3Cli::IsPositive()
{
  const bool positive = !FLastResponse.empty() && FLastResponse[0] == '+';
  FReplyCode = positive ? 0 : 500;
  return positive;
}

void TCustomPop3Cli::KeepError()
{
  if (!FErrorMessage.empty()) return;
  FErrorMessage = FLastResponse;
  // A server may echo what it was sent; the password must not reach a status text.
  if (FPassWord.size() >= 3)
    for (std::size_t at; (at = FErrorMessage.find(FPassWord)) != std::string::npos;)
      FErrorMessage.replace(at, FPassWord.size(), "********");
}

void TCustomPop3Cli::HandleStatusLine()
{
  Display("< " + FLastResponse);
  if (IsPositive()) {
    FResultCode = 0;
    FProtocolState = FTargetState;
    if (FAfterReply)
      (this->*FAfterReply)();
    else
      FinishRequest(0);
  } else {
    FResultCode = FReplyCode;
    KeepError();
    Fail(TPop3Failure::Negative);
    FinishRequest(FResultCode);
  }
}

void TCustomPop3Cli::BeginMultiLine(Step parser, EventMember lineEvent, EventMember endEvent, EventMember beginEvent)
{
  FLineParser = parser;
  FLineEvent = lineEvent;
  FEndEvent = endEvent;
  FBodyBytes = 0;
  FBodyLimit = FReplyLimit;
  if (beginEvent && this->*beginEvent) (this->*beginEvent)(this);
  FNext = &TCustomPop3Cli::HandleMultiLine;
}

void TCustomPop3Cli::HandleMultiLine()
{
  if (!FIsConnected) {
    FErrorMessage = "-ERR Disconneced unexpectedly";
    FResultCode = 500;
    Fail(TPop3Failure::Closed);
    Display(FErrorMessage);
    FinishRequest(500);
    return;
  }
  if (FLastResponse == ".") {
    FBodyBytes = 0;
    FBodyLimit = 0;
    if (FEndEvent && this->*FEndEvent) (this->*FEndEvent)(this);
    FLastResponse.clear();
    FNext = nullptr;
    FinishRequest(0);
    return;
  }
  if (!CountBodyLine()) return;
  if (FLastResponse.size() >= 2 && FLastResponse[0] == '.' && FLastResponse[1] == '.') FLastResponse.erase(0, 1);
  if (FLineParser) (this->*FLineParser)();
  if (FLineEvent && this->*FLineEvent) (this->*FLineEvent)(this);
}

void TCustomPop3Cli::BeginMessage()
{
  BeginMultiLine(nullptr, &TCustomPop3Cli::OnMessageLine, &TCustomPop3Cli::OnMessageEnd,
                 &TCustomPop3Cli::OnMessageBegin);
}

void TCustomPop3Cli::BeginList()
{
  BeginMultiLine(&TCustomPop3Cli::ParseListLine, &TCustomPop3Cli::OnListLine, &TCustomPop3Cli::OnListEnd,
                 &TCustomPop3Cli::OnListBegin);
}

void TCustomPop3Cli::BeginUidl()
{
  BeginMultiLine(&TCustomPop3Cli::ParseUidlLine, &TCustomPop3Cli::OnUidlLine, &TCustomPop3Cli::OnUidlEnd,
                 &TCustomPop3Cli::OnUidlBegin);
}

void TCustomPop3Cli::ParseStat()
{
  ParseTwoNumbers(FLastResponse, FMsgCount, FMsgSize);
  FinishRequest(0);
}

void TCustomPop3Cli::ParseListLine()
{
  ParseTwoNumbers(FLastResponse, FMsgNum, FMsgSize);
}

void TCustomPop3Cli::ParseUidlLine()
{
  FMsgNum = 0;
  FMsgUidl.clear();
  std::size_t pos = 0;
  while (pos < FLastResponse.size() && !IsDigit(FLastResponse[pos])) ++pos;
  if (pos >= FLastResponse.size()) return;
  FMsgNum = ReadNumber(FLastResponse, pos);
  while (pos < FLastResponse.size() && FLastResponse[pos] == ' ') ++pos;
  const std::size_t begin = pos;
  while (pos < FLastResponse.size() && static_cast<unsigned char>(FLastResponse[pos]) >= 33 &&
         static_cast<unsigned char>(FLastResponse[pos]) <= 126)
    ++pos;
  FMsgUidl = FLastResponse.substr(begin, pos - begin);
}

// ---------------------------------------------------------------------------------------------
// Starting commands

void TCustomPop3Cli::CheckReady()
{
  if (FEngineState != esIdle && FEngineState != esChained) throw Pop3Exception("POP3 component not ready");
}

void TCustomPop3Cli::CheckConnected()
{
  if (!FIsConnected) {
    Fail(TPop3Failure::Closed);
    throw Pop3Exception("POP3 component not connected");
  }
}

void TCustomPop3Cli::StateError(const std::string& command)
{
  FErrorMessage = "-ERR " + command + " command invalid now";
  Fail(TPop3Failure::Misuse);  // after a failed request, its cause stays the reason
  Display(FErrorMessage);
  throw Pop3Exception(FErrorMessage);
}

void TCustomPop3Cli::StartRequest(TPop3Request kind, const std::string& line, TPop3ProtocolState target,
                                  Step afterReply, int step)
{
  CheckReady();
  CheckConnected();
  if (!FInSequence) {
    FRequestKind = kind;
    FErrorMessage.clear();
  }
  StartFailures();
  FSequenceStep = static_cast<std::uint8_t>(step);
  FRequestFinished = false;
  FNext = &TCustomPop3Cli::HandleStatusLine;
  FTargetState = target;
  FAfterReply = afterReply;
  SetEngineState(esAwaitingReply);
  WriteCommand(line);
}

void TCustomPop3Cli::StartTransactionCommand(const std::string& word, const std::string& argument, Step afterReply,
                                             TPop3Request kind, int step)
{
  if (FProtocolState != pop3Transaction) StateError(word);
  StartRequest(kind, argument.empty() ? word : word + " " + argument, pop3Transaction, afterReply, step);
}

void TCustomPop3Cli::WriteCommand(const std::string& line)
{
  if (line.rfind("PASS", 0) == 0 || line.rfind("RPOP", 0) == 0)
    Display("> " + line.substr(0, 4) + " ********");
  else
    Display("> " + line);
  QCoreApplication::processEvents();
  FSocket->SendStr(line + "\r\n");
}

// ---------------------------------------------------------------------------------------------
// Operations

void TCustomPop3Cli::User()
{
  if (FProtocolState != pop3Disconnected && FProtocolState != pop3WaitingUser) StateError("USER");
  StartRequest(pop3User, Trim("USER " + FUserName), pop3WaitingPass, nullptr, stepUser);
}

void TCustomPop3Cli::Pass()
{
  if (FProtocolState > pop3WaitingPass) StateError("PASS");
  // The password goes as stored: blanks at its ends are part of it.
  StartRequest(pop3Pass, "PASS " + FPassWord, pop3Transaction, nullptr, stepPass);
}

void TCustomPop3Cli::RPop()
{
  if (FProtocolState > pop3WaitingPass) StateError("RPOP");
  StartRequest(pop3RPop, Trim("RPOP " + FPassWord), pop3Transaction, nullptr, stepRPop);
}

void TCustomPop3Cli::APop()
{
  if (FProtocolState != pop3WaitingUser) StateError("APOP");
  if (FGreetingStamp.empty()) {
    FErrorMessage = "-ERR Server do not support APOP (no timestamp)";
    Display(FErrorMessage);
    throw Pop3Exception(FErrorMessage);
  }
  const std::string secret = FGreetingStamp + FPassWord;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(secret.data(), qsizetype(secret.size())), QCryptographicHash::Md5).toHex();
  StartRequest(pop3APop, Trim("APOP " + FUserName) + " " + digest.toStdString(), pop3Transaction, nullptr, stepAPop);
}

void TCustomPop3Cli::Quit()
{
  CheckReady();
  if (!FIsConnected) {
    if (!FInSequence) {
      FRequestKind = pop3Quit;
      FErrorMessage.clear();
    }
    StartFailures();
    FSequenceStep = stepQuit;
    FRequestFinished = false;
    FResultCode = 0;
    FinishRequest(0);
    return;
  }
  StartRequest(pop3Quit, "QUIT", pop3Disconnected, nullptr, stepQuit);
}

void TCustomPop3Cli::Stat()
{
  StartTransactionCommand("STAT", "", &TCustomPop3Cli::ParseStat, pop3Stat, stepStat);
}

void TCustomPop3Cli::List()
{
  if (FMsgNum > 0) {
    StartTransactionCommand("LIST", std::to_string(FMsgNum), &TCustomPop3Cli::ParseListSingle, pop3List, stepList);
  } else {
    StartTransactionCommand("LIST", "", &TCustomPop3Cli::BeginList, pop3List, stepList);
  }
}

void TCustomPop3Cli::Retr()
{
  StartTransactionCommand("RETR", std::to_string(FMsgNum), &TCustomPop3Cli::BeginMessage, pop3Retr, stepRetr);
}

void TCustomPop3Cli::Top()
{
  if (FMsgLines < 0) throw Pop3Exception("Invalid MsgLines for TOP command");
  StartTransactionCommand("TOP", std::to_string(FMsgNum) + " " + std::to_string(FMsgLines),
                          &TCustomPop3Cli::BeginMessage, pop3Top, stepTop);
}

void TCustomPop3Cli::Dele()
{
  StartTransactionCommand("DELE", std::to_string(FMsgNum), nullptr, pop3Dele, stepDele);
}

void TCustomPop3Cli::Noop()
{
  StartTransactionCommand("NOOP", "", nullptr, pop3Noop, stepNoop);
}

void TCustomPop3Cli::Last()
{
  StartTransactionCommand("LAST", "", &TCustomPop3Cli::ParseListSingle, pop3Last, stepLast);
}

void TCustomPop3Cli::RSet()
{
  StartTransactionCommand("RSET", "", nullptr, pop3RSet, stepRSet);
}

void TCustomPop3Cli::Uidl()
{
  if (FMsgNum > 0) {
    StartTransactionCommand("UIDL", std::to_string(FMsgNum), &TCustomPop3Cli::ParseUidlSingle, pop3Uidl, stepUidl);
  } else {
    StartTransactionCommand("UIDL", "", &TCustomPop3Cli::BeginUidl, pop3Uidl, stepUidl);
  }
}

void TCustomPop3Cli::ParseListSingle()
{
  ParseTwoNumbers(FLastResponse, FMsgNum, FMsgSize);
  FinishRequest(0);
}

void TCustomPop3Cli::ParseUidlSingle()
{
  ParseUidlLine();
  FinishRequest(0);
}

void TCustomPop3Cli::Abort()
{
  SetEngineState(esAborting);
  FSocket->CancelDnsLookup();
  FSocket->Abort();
  SetEngineState(esIdle);
}

bool TCustomPop3Cli::HasCapability(const std::string& name) const
{
  for (const std::string& line : FCapabilities) {
    const std::string word = line.substr(0, line.find(' '));
    if (word.size() == name.size() &&
        std::equal(word.begin(), word.end(), name.begin(), [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); }))
      return true;
  }
  return false;
}

void TCustomPop3Cli::Capa()
{
  if (FProtocolState != pop3WaitingUser && FProtocolState != pop3Transaction) StateError("CAPA");
  StartRequest(pop3Capa, "CAPA", FProtocolState, &TCustomPop3Cli::BeginCapa, 0);
}

void TCustomPop3Cli::BeginCapa()
{
  FCapabilities.clear();
  BeginMultiLine(&TCustomPop3Cli::ParseCapaLine, nullptr, nullptr, nullptr);
}

void TCustomPop3Cli::ParseCapaLine()
{
  if (FCapabilities.size() < MaxCapabilities) FCapabilities.push_back(FLastResponse);
}

void TCustomPop3Cli::Stls()
{
  if (FProtocolState != pop3WaitingUser || FSocket->Encrypted()) StateError("STLS");
  StartRequest(pop3Stls, "STLS", pop3WaitingUser, &TCustomPop3Cli::StartHandshake, 0);
}

void TCustomPop3Cli::StartHandshake()
{
  // Whatever the server sent behind its +OK came before encryption and may have been injected
  // on the way: it is dropped, never read as a reply.
  FInBuffer.clear();
  FInStart = FScanPos = 0;
  FStopBatch = true;
  FCapabilities.clear();
  SetEngineState(esTlsHandshake);
  FSocket->OnTlsDone = [this](int error) { TlsDone(error); };
  FSocket->StartTls(Trim(FHost));
}

void TCustomPop3Cli::TlsDone(int error)
{
  FSocket->OnTlsDone = nullptr;
  if (FEngineState != esTlsHandshake) return;
  if (error != 0) {
    FLastResponse = SocketErrorLine(error);
    FReplyCode = 500;
    FResultCode = error;
    KeepError();
    Fail(SocketFailure(error));
    Display(FLastResponse);
    FinishRequest(error);
    FSocket->Abort();  // nothing more is said on this connection
    return;
  }
  // The capabilities may differ once encrypted: ask again, in the same request.
  FNext = &TCustomPop3Cli::HandleCapaAfterTls;
  SetEngineState(esAwaitingReply);
  WriteCommand("CAPA");
}

void TCustomPop3Cli::HandleCapaAfterTls()
{
  Display("< " + FLastResponse);
  if (IsPositive()) {
    FNext = &TCustomPop3Cli::HandleMultiLine;
    BeginCapa();
  } else {
    FResultCode = 0;  // the connection is encrypted; a server without CAPA there is no failure
    FinishRequest(0);
  }
}

// ---------------------------------------------------------------------------------------------
// Pipelined commands

void TCustomPop3Cli::Pipeline(std::vector<TPipelineCommand> commands, int window)
{
  if (FProtocolState != pop3Transaction) StateError(commands.empty() ? "PIPELINE" : commands.front().line.substr(0, commands.front().line.find(' ')));
  CheckReady();
  CheckConnected();
  FRequestKind = pop3Pipeline;
  FErrorMessage.clear();
  StartFailures();
  FRequestFinished = false;
  FResultCode = 0;
  FPipe = std::move(commands);
  FPipeSent = FPipeDone = FPipeBurst = 0;
  FPipeWindow = static_cast<std::size_t>(std::max(window, 1));
  FPipeFailed = false;
  FNext = &TCustomPop3Cli::HandlePipeStatus;
  SetEngineState(esAwaitingReply);
  if (FPipe.empty()) {
    FinishRequest(0);
    return;
  }
  SendPipeCommands();
}

void TCustomPop3Cli::SendPipeCommands()
{
  // Refill once half the window has been answered: fewer, larger writes.
  const std::size_t outstanding = FPipeSent - FPipeDone;
  if (FPipeFailed || FPipeSent >= FPipe.size() || (FPipeWindow > 1 && outstanding > FPipeWindow / 2)) return;
  std::string batch;
  while (FPipeSent < FPipe.size() && FPipeSent - FPipeDone < FPipeWindow) {
    Display("> " + FPipe[FPipeSent].line);
    batch += FPipe[FPipeSent].line;
    batch += "\r\n";
    ++FPipeSent;
  }
  FPipeBurst = std::max(FPipeBurst, FPipeSent - FPipeDone);
  FSocket->SendStr(batch);
}

void TCustomPop3Cli::HandlePipeStatus()
{
  Display("< " + FLastResponse);
  if (!IsPositive()) {
    if (!FPipeFailed) {
      FPipeFailed = true;
      FResultCode = FReplyCode;
      KeepError();
      Fail(TPop3Failure::Negative);
    }
    PipeReplyDone(false, FLastResponse);
    return;
  }
  if (FPipe[FPipeDone].multiLine) {
    FPipeText.clear();
    FBodyBytes = 0;
    FBodyLimit = FPipe[FPipeDone].limit != 0 ? std::min(FPipe[FPipeDone].limit, MaxReplyLength) : FReplyLimit;
    FNext = &TCustomPop3Cli::HandlePipeBody;
    return;
  }
  PipeReplyDone(true, FLastResponse);
}

void TCustomPop3Cli::HandlePipeBody()
{
  if (FLastResponse == ".") {
    FBodyBytes = 0;
    FBodyLimit = 0;
    FNext = &TCustomPop3Cli::HandlePipeStatus;
    PipeReplyDone(true, FPipeText);
    return;
  }
  if (!CountBodyLine()) return;
  if (FLastResponse.size() >= 2 && FLastResponse[0] == '.' && FLastResponse[1] == '.')
    FPipeText.append(FLastResponse, 1, std::string::npos);
  else
    FPipeText += FLastResponse;
  FPipeText += "\r\n";
}

void TCustomPop3Cli::PipeReplyDone(bool positive, const std::string& reply)
{
  const std::size_t index = FPipeDone++;
  if (OnPipelineReply) OnPipelineReply(index, positive, reply);
  if (OnPipelineProgress) OnPipelineProgress();
  if (FRequestFinished) return;  // a handler ended the request (the connection closed)
  SendPipeCommands();
  if (FPipeDone == FPipeSent && (FPipeFailed || FPipeSent == FPipe.size())) {
    FNext = nullptr;
    FPipe.clear();
    FinishRequest(FResultCode);
  }
}

// ---------------------------------------------------------------------------------------------
// Sequences

void TCustomPop3Cli::ConnectAndLogin()
{
  if (FIsConnected) throw Pop3Exception("pop3 component already connected");
  CheckReady();
  FRequestKind = pop3ConnectAndLogin;
  FErrorMessage.clear();
  StartFailures();
  FLastResponse.clear();
  FResultCode = 0;
  FSequenceStep = 0;
  FSequenceResult = 0;
  FSequence = (1u << stepConnect) | (1u << stepUser) | (1u << stepPass);
  FInSequence = true;
  RunNextStep();
}

void TCustomPop3Cli::RunNextStep()
{
  static constexpr int order[] = {stepConnect, stepUser, stepPass, stepRPop, stepDele,  stepNoop, stepList, stepRSet,
                                  stepAPop,    stepRetr, stepTop,  stepStat, stepUidl, stepLast, stepQuit};
  if (FEngineState == esAborting) {
    FSequence = 0;
    FSequenceResult = 426;
    FErrorMessage = "426 Operation aborted.";
  }
  FSequenceNext = &TCustomPop3Cli::RunNextStep;
  if (FResultCode != 0) {
    FSequenceResult = FResultCode;
    const bool keepQuit = (FSequence & (1u << stepQuit)) && FSequenceStep != stepQuit;
    FSequence = keepQuit ? static_cast<std::uint16_t>(1u << stepQuit) : 0;
  }
  for (int step : order) {
    if (!(FSequence & (1u << step))) continue;
    FSequence = static_cast<std::uint16_t>(FSequence & ~(1u << step));
    try {
      switch (step) {
        case stepConnect: Connect(); break;
        case stepUser: User(); break;
        case stepPass: Pass(); break;
        case stepRPop: RPop(); break;
        case stepDele: Dele(); break;
        case stepNoop: Noop(); break;
        case stepList: List(); break;
        case stepRSet: RSet(); break;
        case stepAPop: APop(); break;
        case stepRetr: Retr(); break;
        case stepTop: Top(); break;
        case stepStat: Stat(); break;
        case stepUidl: Uidl(); break;
        case stepLast: Last(); break;
        case stepQuit: Quit(); break;
      }
      return;
    } catch (const Pop3Exception& e) {
      // A step that cannot start ends the sequence with an error instead of leaving it hanging.
      if (FErrorMessage.empty()) FErrorMessage = e.what();
      FSequenceResult = 500;
      FSequence = 0;
      break;
    }
  }
  FSequence = 0;
  FSequenceNext = nullptr;
  FResultCode = FSequenceResult;
  FRequestFinished = false;
  FinishRequest(FSequenceResult);
}

// ---------------------------------------------------------------------------------------------
// Blocking layer

TSyncPop3Cli::TSyncPop3Cli(std::unique_ptr<TAsyncSocket> socket) : TPop3Cli(std::move(socket)) {}

TSyncPop3Cli::~TSyncPop3Cli() = default;

bool TSyncPop3Cli::WaitForRequest()
{
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  FDeadline = clock.elapsed() + static_cast<std::int64_t>(FTimeout) * 1000;
  // The thread sleeps in the event loop until the request ends (the engine reports idle), the
  // deadline timer fires or the application is ending; nothing polls. Each pass of the event
  // dispatcher handles what arrived and returns, and then the state is looked at: the end of a
  // request needs no wakeup of its own, as quitting a nested event loop would.
  if (EngineState() != esIdle && !Terminating()) {
    if (!FWaitTimer) {
      FWaitTimer = std::make_unique<QTimer>();
      FWaitTimer->setSingleShot(true);
      FWaitTimer->setTimerType(Qt::PreciseTimer);
      QObject::connect(FWaitTimer.get(), &QTimer::timeout, [this] { FWaitExpired = true; });
    }
    FWaitExpired = false;
    if (FTimeout > 0) FWaitTimer->start(static_cast<int>(std::min<std::int64_t>(FDeadline - clock.elapsed(), INT_MAX)));
    FWaiting = true;
    while (EngineState() != esIdle && !FWaitExpired && !Terminating())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FWaiting = false;
    FWaitTimer->stop();
  }
  if (EngineState() == esIdle) return FResultCode == 0;
  // Time limit reached, or the application is ending.
  Abort();
  SetErrorMessage("426 Timeout");
  SetReplyCode(426);
  // The application ending is no time-out of the server's.
  OverrideFailure(Terminating() ? TPop3Failure::Closed : TPop3Failure::TimedOut);
  return false;
}

bool TSyncPop3Cli::RunAndWait(void (TCustomPop3Cli::*operation)())
{
  try {
    (this->*operation)();
    return WaitForRequest();
  } catch (...) {
    return false;
  }
}

bool TSyncPop3Cli::SyncConnect() { return RunAndWait(&TCustomPop3Cli::Connect); }
bool TSyncPop3Cli::SyncConnectAndLogin() { return RunAndWait(&TCustomPop3Cli::ConnectAndLogin); }
bool TSyncPop3Cli::SyncUser() { return RunAndWait(&TCustomPop3Cli::User); }
bool TSyncPop3Cli::SyncPass() { return RunAndWait(&TCustomPop3Cli::Pass); }
bool TSyncPop3Cli::SyncRPop() { return RunAndWait(&TCustomPop3Cli::RPop); }
bool TSyncPop3Cli::SyncAPop() { return RunAndWait(&TCustomPop3Cli::APop); }
bool TSyncPop3Cli::SyncQuit() { return RunAndWait(&TCustomPop3Cli::Quit); }
bool TSyncPop3Cli::SyncStat() { return RunAndWait(&TCustomPop3Cli::Stat); }
bool TSyncPop3Cli::SyncList() { return RunAndWait(&TCustomPop3Cli::List); }
bool TSyncPop3Cli::SyncRetr() { return RunAndWait(&TCustomPop3Cli::Retr); }
bool TSyncPop3Cli::SyncTop() { return RunAndWait(&TCustomPop3Cli::Top); }
bool TSyncPop3Cli::SyncDele() { return RunAndWait(&TCustomPop3Cli::Dele); }
bool TSyncPop3Cli::SyncNoop() { return RunAndWait(&TCustomPop3Cli::Noop); }
bool TSyncPop3Cli::SyncLast() { return RunAndWait(&TCustomPop3Cli::Last); }
bool TSyncPop3Cli::SyncRSet() { return RunAndWait(&TCustomPop3Cli::RSet); }
bool TSyncPop3Cli::SyncUidl() { return RunAndWait(&TCustomPop3Cli::Uidl); }
bool TSyncPop3Cli::SyncAbort() { return RunAndWait(&TCustomPop3Cli::Abort); }
bool TSyncPop3Cli::SyncPipeline(std::vector<TPipelineCommand> commands, int window)
{
  OnPipelineProgress = [this] {
    if (FWaiting && FTimeout > 0) FWaitTimer->start(static_cast<int>(std::min<std::int64_t>(std::int64_t(FTimeout) * 1000, INT_MAX)));
  };
  try {
    Pipeline(std::move(commands), window);
    const bool result = WaitForRequest();
    OnPipelineProgress = nullptr;
    return result;
  } catch (...) {
    OnPipelineProgress = nullptr;
    return false;
  }
}

bool TSyncPop3Cli::SyncCapa() { return RunAndWait(&TCustomPop3Cli::Capa); }
bool TSyncPop3Cli::SyncStls() { return RunAndWait(&TCustomPop3Cli::Stls); }
