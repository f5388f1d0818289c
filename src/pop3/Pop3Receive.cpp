// Reading the server: bytes into lines (each reply bounded), status lines, multi-line replies
// and the lines of LIST, UIDL and STAT.
#include "pop3/Pop3Prot.h"
#include "pop3/Pop3ProtDetail.h"

#include <algorithm>
#include <cstring>

using namespace Pop3Detail;

namespace {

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
          Fail(RefusalKind());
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
  // A server may echo what it was sent; the password or a token must not reach a status text.
  FErrorMessage = Masked(FLastResponse);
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
    Fail(RefusalKind());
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

