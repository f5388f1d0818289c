#pragma once

#include "platform/AsyncSocket.h"
#include "pop3/Pop3Failure.h"

#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class QObject;
class QTimer;

// Raised when an operation is called in a state that does not allow it.
class Pop3Exception : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum TPop3ProtocolState : std::uint8_t { pop3Disconnected, pop3WaitingUser, pop3WaitingPass, pop3Transaction };

enum TPop3EngineState : std::uint8_t {
  esIdle,
  esResolving,
  esConnecting,
  esConnected,
  esChained,
  esAwaitingGreeting,
  esAwaitingReply,
  esAborting,
  esTlsHandshake  // STLS accepted, the TLS handshake runs
};

enum TPop3Request : std::uint8_t {
  pop3Connect,
  pop3User,
  pop3Pass,
  pop3RPop,
  pop3Quit,
  pop3Stat,
  pop3List,
  pop3Retr,
  pop3Top,
  pop3Dele,
  pop3Noop,
  pop3Last,
  pop3RSet,
  pop3Uidl,
  pop3APop,
  pop3ConnectAndLogin,
  pop3Capa,
  pop3Stls,
  pop3Pipeline,
  pop3Auth
};

// The client side of POP3 over one TCP connection, as an event-driven state machine. Every
// operation only starts a request and returns; the request ends inside a socket event, when the
// engine state is idle again and a deferred OnRequestDone is queued.
class TCustomPop3Cli {
public:
  using TNotifyEvent = std::function<void(TCustomPop3Cli* sender)>;
  using TPop3Display = std::function<void(TCustomPop3Cli* sender, const std::string& msg)>;
  using TPop3RequestDone = std::function<void(TCustomPop3Cli* sender, TPop3Request rqType, std::uint16_t error)>;
  using TPop3SessionEvent = std::function<void(TCustomPop3Cli* sender, std::uint16_t error)>;

  // A reply line longer than this (before its line end) ends the request with an error.
  static constexpr std::size_t MaxLineLength = 4 * 1024 * 1024;
  // No multi-line reply is ever held beyond this, whatever bound was asked for.
  static constexpr std::size_t MaxReplyLength = std::size_t(1024) * 1024 * 1024;
  // Result code of a request ended by the connection closing.
  static constexpr int ClosedResult = 10004;
  // At most this many CAPA lines are kept; a longer list is read to its end and the rest dropped.
  static constexpr std::size_t MaxCapabilities = 100;

  // Without a socket, the engine makes its own Qt socket.
  explicit TCustomPop3Cli(std::unique_ptr<TAsyncSocket> socket = nullptr);
  virtual ~TCustomPop3Cli();
  TCustomPop3Cli(const TCustomPop3Cli&) = delete;
  TCustomPop3Cli& operator=(const TCustomPop3Cli&) = delete;

  virtual void Connect();
  virtual void ConnectAndLogin();
  virtual void User();
  virtual void Pass();
  virtual void RPop();
  virtual void APop();
  virtual void Quit();
  virtual void Stat();
  virtual void List();
  virtual void Retr();
  virtual void Top();
  virtual void Dele();
  virtual void Noop();
  virtual void Last();
  virtual void RSet();
  virtual void Uidl();
  virtual void Abort();
  // CAPA: the server's capabilities (RFC 2449), before or after login.
  virtual void Capa();
  // STLS (RFC 2595): before login, upgrades the connection to TLS, then asks CAPA again.
  virtual void Stls();
  // AUTH (RFC 5034) with the response SetAuth gave: on the AUTH line itself when the line stays
  // within MaxAuthCommand octets, else on a line of its own once the server's "+" asks for it.
  // An error challenge ("+ " and base64 after the response) is kept decoded in AuthChallenge,
  // answered with the given answer, and the final reply read. A positive final reply is the
  // login; a negative one fails the request as a refusal.
  virtual void Auth();
  // The mechanism ("XOAUTH2"), the response as it is sent (base64), the line that answers an
  // error challenge, and the secret the response carries: neither the secret nor the response
  // ever reaches a trace or an error message.
  void SetAuth(const std::string& mechanism, const std::string& response, const std::string& challengeAnswer,
               const std::string& secret)
  {
    FAuthMechanism = mechanism;
    FAuthResponse = response;
    FAuthChallengeAnswer = challengeAnswer;
    FAuthSecret = secret;
  }
  // The error challenge of the last AUTH, decoded (empty when none came or it was no base64).
  const std::string& AuthChallenge() const { return FAuthChallenge; }
  // The longest AUTH command with its response, line end included; a longer one waits for "+".
  static constexpr std::size_t MaxAuthCommand = 255;
  // A line of the server's during AUTH longer than this ends the request (TooLong).
  static constexpr std::size_t MaxAuthLine = 16 * 1024;

  // One command of a pipelined request: the line and whether its positive reply has a body.
  struct TPipelineCommand {
    std::string line;
    bool multiLine = false;
    std::size_t limit = 0;  // bound of the reply's body in bytes; 0: ReplyLimit()
  };
  // Sends the commands in order with at most `window` of them awaiting their replies (1 waits
  // for each reply before the next command), reading the replies in order. Each reply goes to
  // OnPipelineReply: its index, whether it was positive, and the status line or, for a positive
  // multi-line reply, the body's text (every line followed by CR LF, dot-stuffing removed).
  // After the first negative reply no more commands are sent; the replies already asked for
  // are read, so the session stays in step, and the request ends with 500.
  virtual void Pipeline(std::vector<TPipelineCommand> commands, int window);
  std::function<void(std::size_t index, bool positive, const std::string& reply)> OnPipelineReply;
  // Called whenever a pipelined reply has been read (the blocking layer restarts its clock).
  std::function<void()> OnPipelineProgress;

  // How many commands of the last pipelined request were sent and not answered.
  std::size_t PipelineInFlight() const { return FPipeSent - FPipeDone; }
  // The most commands of the last pipelined request that awaited their replies at one time.
  std::size_t PipelineBurst() const { return FPipeBurst; }
  // Gives back the memory of the last pipeline's command list and reply text (the list of a
  // large mailbox's commands and a long reply's text would otherwise stay with the session).
  void ReleasePipeline();

  // The bound of the body of the next multi-line replies (RETR, TOP, LIST, UIDL, CAPA) in bytes,
  // line ends included; a body past it ends the request (TPop3Failure::TooLong) and drops the
  // connection. At most MaxReplyLength.
  void SetReplyLimit(std::size_t bytes) { FReplyLimit = std::min(bytes, MaxReplyLength); }
  std::size_t ReplyLimit() const { return FReplyLimit; }
  // Why the last request failed (None when it did not), and for TooLong the bound it passed.
  TPop3Failure Failure() const { return FFailure; }
  std::size_t FailureBound() const { return FFailureBound; }
  // The most bytes of server replies that any engine held at one time (unread input and the
  // body of the reply being read), since the last reset: the program's own accounting.
  static std::size_t PeakHeldBytes();
  static void ResetPeakHeldBytes();

  // Parses "n m" as the server writes STAT and LIST replies (0 and 0 when not both are there).
  static void ParseTwoNumbers(std::string_view text, int& first, int& second);

  // Properties.
  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& v) { FHost = v; }
  const std::string& Port() const { return FPort; }
  void SetPort(const std::string& v) { FPort = v; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& v) { FUserName = v; }
  const std::string& PassWord() const { return FPassWord; }
  void SetPassWord(const std::string& v) { FPassWord = v; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  const std::string& LastResponse() const { return FLastResponse; }
  TPop3ProtocolState ProtocolState() const { return FProtocolState; }
  TPop3EngineState EngineState() const { return FEngineState; }
  bool Connected() const { return FIsConnected; }
  int MsgCount() const { return FMsgCount; }
  int MsgSize() const { return FMsgSize; }
  int MsgLines() const { return FMsgLines; }
  void SetMsgLines(int v) { FMsgLines = v; }
  int MsgNum() const { return FMsgNum; }
  void SetMsgNum(int v) { FMsgNum = v; }
  const std::string& MsgUidl() const { return FMsgUidl; }
  int Tag() const { return FTag; }
  void SetTag(int v) { FTag = v; }
  const std::string& GreetingStamp() const { return FGreetingStamp; }
  int ResultCode() const { return FResultCode; }
  int ReplyCode() const { return FReplyCode; }
  TPop3Request RequestKind() const { return FRequestKind; }
  TAsyncSocket& Socket() { return *FSocket; }

  // TLS from the first byte (POP3S) for the next Connect.
  void SetImplicitTls(bool v) { FImplicitTls = v; }
  bool ImplicitTls() const { return FImplicitTls; }
  // A certificate that fails verification is still accepted when its SHA-256 is this.
  void SetPinnedFingerprint(const std::string& v) { FPinnedFingerprint = v; }
  bool Encrypted() const { return FSocket->Encrypted(); }
  std::string TlsError() const { return FSocket->TlsError(); }
  std::string PeerFingerprint() const { return FSocket->PeerFingerprint(); }
  const std::vector<std::string>& Capabilities() const { return FCapabilities; }
  // Whether the last CAPA listed the capability (its first word, without regard to case).
  bool HasCapability(const std::string& name) const;

  // Events.
  TPop3Display OnDisplay;
  TNotifyEvent OnMessageBegin, OnMessageEnd, OnMessageLine;
  TNotifyEvent OnListBegin, OnListEnd, OnListLine;
  TNotifyEvent OnUidlBegin, OnUidlEnd, OnUidlLine;
  TNotifyEvent OnStateChange;
  TPop3RequestDone OnRequestDone;
  TPop3Display OnResponse;
  TPop3SessionEvent OnSessionConnected, OnSessionClosed;

protected:
  using Step = void (TCustomPop3Cli::*)();
  using EventMember = TNotifyEvent TCustomPop3Cli::*;

  // The deferred request-done notification, delivered by the event loop.
  virtual void HandleWindowMessage(unsigned message, int error);
  virtual void NotifySessionConnected(int error);
  virtual void NotifyResponse(const std::string& line);
  virtual void NotifyStateChange();
  virtual void FinishRequest(int error);

  void SetEngineState(TPop3EngineState state);
  void SetErrorMessage(const std::string& text) { FErrorMessage = text; }
  void SetReplyCode(int code) { FReplyCode = code; }
  // Keeps the first failure of a request; Override replaces whatever was kept.
  void Fail(TPop3Failure kind, std::size_t bound = 0);
  void OverrideFailure(TPop3Failure kind, std::size_t bound = 0)
  {
    FFailure = kind;
    FFailureBound = bound;
  }

  int FResultCode = 0;

private:
  void LookupDone(int error);
  void SocketConnected(int error);
  void SocketDataAvailable();
  void SocketClosed(int error);
  void CutLines();
  void ReplyTooLong(std::size_t bound, bool line);
  bool CountBodyLine();
  void StartFailures();

  void CheckReady();
  void CheckConnected();
  void StateError(const std::string& command);
  // The start every request shares, once the engine is known to be ready for it: no failure
  // yet, the step it is, not finished.
  void BeginRequest(TPop3Request kind, int step);
  void StartRequest(TPop3Request kind, const std::string& line, TPop3ProtocolState target, Step afterReply,
                    int step);
  void StartTransactionCommand(const std::string& word, const std::string& argument, Step afterReply,
                               TPop3Request kind, int step);
  void WriteCommand(const std::string& line);
  // A line that carries a secret: the trace shows `shown` instead.
  void WriteSecret(const std::string& line, const std::string& shown);
  void Display(const std::string& text);
  void KeepError();
  bool IsPositive();
  // What a reply that is not positive is: a refusal when it is a negative status line, else
  // no POP3 at all (garbage, an empty line, a line of another protocol).
  TPop3Failure RefusalKind() const
  {
    return !FLastResponse.empty() && FLastResponse[0] == '-' ? TPop3Failure::Negative : TPop3Failure::NotPop3;
  }
  void HandleStatusLine();
  void HandleMultiLine();
  void BeginMultiLine(Step parser, EventMember lineEvent, EventMember endEvent, EventMember beginEvent);
  void BeginMessage();
  void BeginList();
  void BeginUidl();
  void ParseStat();
  void ParseListLine();
  void ParseUidlLine();
  void ParseListSingle();
  void BeginCapa();
  void ParseCapaLine();
  void StartHandshake();
  void TlsDone(int error);
  void HandleCapaAfterTls();
  void HandleAuthReply();
  // The text with the password and the secrets of AUTH masked.
  std::string Masked(std::string text) const;
  void HandlePipeStatus();
  void HandlePipeBody();
  void PipeReplyDone(bool positive, const std::string& reply);
  void SendPipeCommands();
  std::string SocketErrorLine(int error) const;
  // A socket's failure as the request's reply, result and failure.
  void KeepSocketError(int error);
  void ParseUidlSingle();
  void RunNextStep();

  std::unique_ptr<TAsyncSocket> FSocket;
  std::unique_ptr<QObject> FNotifyWindow;
  TPop3EngineState FEngineState = esIdle;
  TPop3ProtocolState FTargetState = pop3Disconnected;
  TPop3ProtocolState FProtocolState = pop3Disconnected;
  bool FIsConnected = false;
  TPop3Request FRequestKind = pop3Connect;
  bool FRequestFinished = false;
  int FReplyCode = 0;
  // Received bytes not yet cut into lines are FInBuffer[FInStart..]; the search for CR LF goes on
  // from FScanPos, so a long line arriving in pieces is scanned once.
  std::string FInBuffer;
  std::size_t FInStart = 0;
  std::size_t FScanPos = 0;
  bool FInDataAvailable = false;
  bool FStopBatch = false;
  Step FNext = nullptr;
  std::uint16_t FSequence = 0;
  std::uint8_t FSequenceStep = 0;
  int FSequenceResult = 0;
  bool FInSequence = false;
  Step FSequenceNext = nullptr;
  Step FAfterReply = nullptr;
  EventMember FLineEvent = nullptr;
  EventMember FEndEvent = nullptr;
  Step FLineParser = nullptr;
  std::string FHost, FPort = "pop3", FUserName, FPassWord, FLastResponse, FErrorMessage;
  std::string FGreetingStamp;
  int FMsgCount = 0, FMsgSize = 0, FMsgNum = 0;
  std::string FMsgUidl;
  int FMsgLines = 0;
  int FTag = 0;
  bool FImplicitTls = false;
  std::string FPinnedFingerprint;
  std::vector<std::string> FCapabilities;
  std::string FAuthMechanism, FAuthResponse, FAuthChallengeAnswer, FAuthSecret, FAuthChallenge;
  enum : std::uint8_t { authAwaitingGoAhead, authResponseSent, authChallengeAnswered } FAuthStage = authAwaitingGoAhead;
  std::vector<TPipelineCommand> FPipe;
  std::size_t FPipeSent = 0, FPipeDone = 0;
  std::size_t FPipeWindow = 1;
  std::size_t FPipeBurst = 0;
  bool FPipeFailed = false;
  std::string FPipeText;
  // The body of the multi-line reply being read: its bytes so far and its bound (0: no body).
  std::size_t FBodyBytes = 0;
  std::size_t FBodyLimit = 0;
  std::size_t FReplyLimit = MaxReplyLength;
  TPop3Failure FFailure = TPop3Failure::None;
  std::size_t FFailureBound = 0;
};

// Publishes the engine's properties and events; no behaviour of its own.
class TPop3Cli : public TCustomPop3Cli {
public:
  using TCustomPop3Cli::TCustomPop3Cli;
};

// The engine with a blocking layer: each Sync operation starts one request and runs a nested
// event loop until the request has ended, the time limit has passed or the application ends.
class TSyncPop3Cli : public TPop3Cli {
public:
  explicit TSyncPop3Cli(std::unique_ptr<TAsyncSocket> socket = nullptr);
  ~TSyncPop3Cli() override;

  // Seconds for each blocking operation; 0 or less waits without limit.
  int Timeout() const { return FTimeout; }
  void SetTimeout(int seconds) { FTimeout = seconds; }
  bool MultiThreaded() const { return FMultiThreaded; }
  void SetMultiThreaded(bool v) { FMultiThreaded = v; }

  virtual bool WaitForRequest();
  virtual bool SyncConnect();
  virtual bool SyncConnectAndLogin();
  virtual bool SyncUser();
  virtual bool SyncPass();
  virtual bool SyncRPop();
  virtual bool SyncAPop();
  virtual bool SyncQuit();
  virtual bool SyncStat();
  virtual bool SyncList();
  virtual bool SyncRetr();
  virtual bool SyncTop();
  virtual bool SyncDele();
  virtual bool SyncNoop();
  virtual bool SyncLast();
  virtual bool SyncRSet();
  virtual bool SyncUidl();
  virtual bool SyncAbort();
  virtual bool SyncCapa();
  virtual bool SyncStls();
  virtual bool SyncAuth();
  // The pipelined request; the time limit applies to the wait for each reply, not to the whole.
  virtual bool SyncPipeline(std::vector<TPipelineCommand> commands, int window);

  // A failure found above the engine (by the session), reported like the engine's own.
  void SetFailure(const std::string& errorMessage, TPop3Failure kind, std::size_t bound = 0)
  {
    SetErrorMessage(errorMessage);
    SetReplyCode(500);
    FResultCode = 500;
    OverrideFailure(kind, bound);
  }

private:
  bool RunAndWait(void (TCustomPop3Cli::*operation)());
  // Arms the wait timer for FDeadline.
  void ArmWaitTimer();

  int FTimeout = 15;
  std::int64_t FDeadline = 0;  // of the current wait, in NowMs()
  bool FMultiThreaded = false;
  std::unique_ptr<QTimer> FWaitTimer;  // comes due at FWaitTimerDue, at or before the deadline
  std::int64_t FWaitTimerDue = 0;
  bool FWaitExpired = false;
  bool FWaiting = false;
};
