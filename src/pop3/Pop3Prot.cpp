// The protocol engine's core: its failures, construction, notifications, connecting and the
// login sequence that runs its steps one after another.
#include "pop3/Pop3Prot.h"
#include "pop3/Pop3ProtDetail.h"

#include "platform/QtSocket.h"
#include "platform/TypeName.h"

#include <QObject>

using namespace Pop3Detail;

void TCustomPop3Cli::Fail(TPop3Failure kind, std::size_t bound)
{
  // The first cause wins. Later calls change nothing until StartFailures clears it for the next
  // request.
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

void TCustomPop3Cli::ParseTwoNumbers(std::string_view text, int& first, int& second)
{
  std::size_t pos = 0;
  while (pos < text.size() && !IsDigit(text[pos])) ++pos;
  // With no digit at all, both numbers are 0.
  if (pos >= text.size()) {
    first = second = 0;
    return;
  }
  const int number = ReadNumber(text, pos);
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  // A single number is not enough: "+OK 3 120" gives 3 and 120, but "+OK 3" gives 0 and 0.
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
  // Only the close handler is set at construction; Connect and LookupDone set the other socket
  // handlers.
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
  // The handlers are cleared first, so destroying the socket calls nothing back into this object.
  // The notify object goes after the socket.
  FSocket.reset();
  FNotifyWindow.reset();
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TCustomPop3Cli::HandleWindowMessage(unsigned message, int error)
{
  // The error is narrowed to 16 bits for the handler.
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
  // Listeners hear only of real changes.
  if (FEngineState == state) return;
  FEngineState = state;
  NotifyStateChange();
}

void TCustomPop3Cli::Display(const std::string& text)
{
  if (OnDisplay) OnDisplay(this, Masked(text));
}

std::string TCustomPop3Cli::Masked(std::string text) const
{
  // A server may echo what it was sent: neither the password nor a token goes any further.
  for (const std::string* secret : {&FPassWord, &FAuthSecret, &FAuthResponse}) {
    // Secrets shorter than 3 characters are not masked. Each match of a longer one is replaced,
    // searching again from the start after each replacement.
    if (secret->size() < 3) continue;
    for (std::size_t at; (at = text.find(*secret)) != std::string::npos;) text.replace(at, secret->size(), "********");
  }
  return text;
}

void TCustomPop3Cli::FinishRequest(int error)
{
  // A second call returns at once. SocketClosed relies on this after a request has already ended.
  if (FRequestFinished) return;
  FRequestFinished = true;
  // Inside a sequence the next step runs at once. esChained lets CheckReady accept it, and an
  // abort keeps esAborting so RunNextStep can see it.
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
  // Queued, so OnRequestDone runs from the event loop after the current handler returns.
  QMetaObject::invokeMethod(
      FNotifyWindow.get(), [this, error] { HandleWindowMessage(RequestDoneMessage, error); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Connecting

void TCustomPop3Cli::Connect()
{
  CheckReady();
  if (FIsConnected) throw Pop3Exception("POP3 component already connected");
  BeginRequest(pop3Connect, stepConnect);
  FInBuffer.clear();
  FInStart = FScanPos = 0;
  FResultCode = 0;
  FGreetingStamp.clear();
  // A port that is a number no TCP port can have is told as such, before any lookup; a
  // name ("pop3") is the socket's to look up.
  if (PortOutOfRange(FPort)) {
    FLastResponse = "-ERR Port out of range: " + Trim(FPort);
    FReplyCode = 500;
    FResultCode = 500;
    KeepError();
    Fail(TPop3Failure::BadPort);
    FinishRequest(500);
    return;
  }
  SetEngineState(esResolving);
  FSocket->OnDataSent = nullptr;
  // The lookup result arrives in LookupDone, which goes on to set up the connection.
  FSocket->OnDnsLookupDone = [this](int error) { LookupDone(error); };
  FSocket->DnsLookup(FHost);
}

std::string TCustomPop3Cli::SocketErrorLine(int error) const
{
  // A TLS failure carries the socket's TLS error text; any other error adds its number.
  if (error == SocketError::TlsFailed) return "-ERR " + FSocket->ErrorText(error) + ": " + FSocket->TlsError();
  return "-ERR " + FSocket->ErrorText(error) + " (Winsock error #" + std::to_string(error) + ")";
}

void TCustomPop3Cli::KeepSocketError(int error)
{
  FLastResponse = SocketErrorLine(error);
  FReplyCode = 500;
  // The result is the socket error number itself, while the reply code is 500.
  FResultCode = error;
  KeepError();
  Fail(SocketFailure(error));
}

void TCustomPop3Cli::LookupDone(int error)
{
  if (error != 0) {
    KeepSocketError(error);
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
    FIsConnected = false;
    KeepSocketError(error);
    FinishRequest(error);
    // The request is finished before the close, so the close that SocketClosed reports ends
    // nothing a second time.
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
  // A close during a request that has no result yet gives ClosedResult. The protocol state changes
  // only after FinishRequest, so a chained step still sees the old one.
  if (!FRequestFinished && FResultCode == 0) FResultCode = ClosedResult;
  if (!FRequestFinished) Fail(TPop3Failure::Closed);
  FinishRequest(ClosedResult);
  FProtocolState = pop3Disconnected;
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
  // FSequence is a bit mask of the steps still to run, one bit per step number.
  FSequence = (1u << stepConnect) | (1u << stepUser) | (1u << stepPass);
  FInSequence = true;
  RunNextStep();
}

void TCustomPop3Cli::RunNextStep()
{
  // Steps run in this fixed order, whatever order the bits were set in.
  static constexpr int order[] = {stepConnect, stepUser, stepPass, stepRPop, stepDele,  stepNoop, stepList, stepRSet,
                                  stepAPop,    stepRetr, stepTop,  stepStat, stepUidl, stepLast, stepQuit};
  // After an abort, every remaining step is dropped and the sequence ends with 426.
  if (FEngineState == esAborting) {
    FSequence = 0;
    FSequenceResult = 426;
    FErrorMessage = "426 Operation aborted.";
  }
  FSequenceNext = &TCustomPop3Cli::RunNextStep;
  // A failed step drops the remaining steps. QUIT is kept only if it was asked for and was not
  // itself the step that failed.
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
      // The step has started, and its own FinishRequest calls back into RunNextStep.
      return;
    } catch (const Pop3Exception& e) {
      // A step that cannot start ends the sequence with an error instead of leaving it hanging.
      if (FErrorMessage.empty()) FErrorMessage = e.what();
      // A step that throws ends the sequence with 500.
      FSequenceResult = 500;
      FSequence = 0;
      break;
    }
  }
  FSequence = 0;
  FSequenceNext = nullptr;
  FResultCode = FSequenceResult;
  // The finished flag is reset so that FinishRequest runs once more, now without FSequenceNext,
  // which sets the engine idle and reports the result of the whole sequence.
  FRequestFinished = false;
  FinishRequest(FSequenceResult);
}

