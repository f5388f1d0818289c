// The commands: starting a request, writing its line, and each POP3 command with CAPA and STLS.
#include "pop3/Pop3Prot.h"
#include "pop3/Pop3ProtDetail.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <cctype>

using namespace Pop3Detail;

// ---------------------------------------------------------------------------------------------
// Starting commands

void TCustomPop3Cli::CheckReady()
{
  // Only an idle engine or one chained between sequence steps takes a new command. FinishRequest
  // sets esChained before it calls the next step, so RunNextStep can start that step from inside
  // the one that just ended.
  if (FEngineState != esIdle && FEngineState != esChained) throw Pop3Exception("POP3 component not ready");
}

void TCustomPop3Cli::CheckConnected()
{
  // The failure is recorded as Closed before the throw, so a caller that catches the exception
  // still finds a cause. Fail keeps only the first cause of a request.
  if (!FIsConnected) {
    Fail(TPop3Failure::Closed);
    throw Pop3Exception("POP3 component not connected");
  }
}

void TCustomPop3Cli::StateError(const std::string& command)
{
  // The message reads, for example, "-ERR USER command invalid now". It is shown and then thrown,
  // so nothing is written to the socket.
  FErrorMessage = "-ERR " + command + " command invalid now";
  Fail(TPop3Failure::Misuse);  // after a failed request, its cause stays the reason
  Display(FErrorMessage);
  throw Pop3Exception(FErrorMessage);
}

// Resets the state of a single request and writes nothing. Inside a sequence the kind and error
// message stay those of the sequence, but the failure cause, the body counters, the step and the
// finished flag are reset for every step.
void TCustomPop3Cli::BeginRequest(TPop3Request kind, int step)
{
  // Within a sequence the request and its error message stay the sequence's.
  if (!FInSequence) {
    FRequestKind = kind;
    FErrorMessage.clear();
  }
  StartFailures();
  FSequenceStep = static_cast<std::uint8_t>(step);
  FRequestFinished = false;
}

void TCustomPop3Cli::StartRequest(TPop3Request kind, const std::string& line, TPop3ProtocolState target,
                                  Step afterReply, int step)
{
  // Both checks throw before any state changes, so a command that cannot start leaves the running
  // request untouched.
  CheckReady();
  CheckConnected();
  BeginRequest(kind, step);
  // Everything the reply handling reads is set before the line is written, because WriteCommand
  // runs the event loop once before it sends.
  FNext = &TCustomPop3Cli::HandleStatusLine;
  FTargetState = target;
  FAfterReply = afterReply;
  SetEngineState(esAwaitingReply);
  WriteCommand(line);
}

void TCustomPop3Cli::StartTransactionCommand(const std::string& word, const std::string& argument, Step afterReply,
                                             TPop3Request kind, int step)
{
  // Every transaction command passes through here. An empty argument gives the bare word: ("STAT",
  // "") becomes "STAT", and ("RETR", "3") becomes "RETR 3".
  if (FProtocolState != pop3Transaction) StateError(word);
  StartRequest(kind, argument.empty() ? word : word + " " + argument, pop3Transaction, afterReply, step);
}

void TCustomPop3Cli::WriteCommand(const std::string& line)
{
  // A line starting with PASS or RPOP is shown as, for example, "PASS ********", while the full
  // line still goes to the socket. Display masks known secrets as well.
  if (line.rfind("PASS", 0) == 0 || line.rfind("RPOP", 0) == 0)
    Display("> " + line.substr(0, 4) + " ********");
  else
    Display("> " + line);
  // Events already queued are dispatched here, before the send, so any handler may run from inside
  // a command start.
  QCoreApplication::processEvents();
  FSocket->SendStr(line + "\r\n");
}

// Used where the text shown must differ from the text sent, as for AUTH with its response. Only
// the caller's shown text is displayed.
void TCustomPop3Cli::WriteSecret(const std::string& line, const std::string& shown)
{
  Display("> " + shown);
  QCoreApplication::processEvents();
  FSocket->SendStr(line + "\r\n");
}

// ---------------------------------------------------------------------------------------------
// Operations

void TCustomPop3Cli::User()
{
  // USER is accepted only while disconnected or waiting for the user name.
  if (FProtocolState != pop3Disconnected && FProtocolState != pop3WaitingUser) StateError("USER");
  StartRequest(pop3User, Trim("USER " + FUserName), pop3WaitingPass, nullptr, stepUser);
}

void TCustomPop3Cli::Pass()
{
  // The test relies on the order of the states: any state after pop3WaitingPass rejects PASS.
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
  // Without a timestamp in the greeting there is nothing to hash. The throw records no failure
  // cause.
  if (FGreetingStamp.empty()) {
    FErrorMessage = "-ERR Server do not support APOP (no timestamp)";
    Display(FErrorMessage);
    throw Pop3Exception(FErrorMessage);
  }
  const std::string secret = FGreetingStamp + FPassWord;
  // The digest is MD5 over the timestamp followed directly by the password, sent as hex digits
  // after the user name.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray(secret.data(), qsizetype(secret.size())), QCryptographicHash::Md5).toHex();
  StartRequest(pop3APop, Trim("APOP " + FUserName) + " " + digest.toStdString(), pop3Transaction, nullptr, stepAPop);
}

void TCustomPop3Cli::Quit()
{
  CheckReady();
  // When the connection is already gone, QUIT sends nothing. The request is begun and finished at
  // once with result 0, so the QUIT a failed sequence keeps still completes.
  if (!FIsConnected) {
    BeginRequest(pop3Quit, stepQuit);
    FResultCode = 0;
    FinishRequest(0);
    return;
  }
  // A positive reply moves the protocol to pop3Disconnected.
  StartRequest(pop3Quit, "QUIT", pop3Disconnected, nullptr, stepQuit);
}

void TCustomPop3Cli::Stat()
{
  StartTransactionCommand("STAT", "", &TCustomPop3Cli::ParseStat, pop3Stat, stepStat);
}

void TCustomPop3Cli::List()
{
  // A number above 0 asks for one message, whose answer is on the status line. A number of 0 or
  // less asks for the whole list as a multi-line reply, started by BeginList.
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
  // A negative line count is refused even before the state check, and no failure cause is set. A
  // count of 0 is allowed and gives "TOP n 0".
  if (FMsgLines < 0) throw Pop3Exception("Invalid MsgLines for TOP command");
  StartTransactionCommand("TOP", std::to_string(FMsgNum) + " " + std::to_string(FMsgLines),
                          &TCustomPop3Cli::BeginMessage, pop3Top, stepTop);
}

void TCustomPop3Cli::Dele()
{
  // With no follow-up step, the request ends with the status line.
  StartTransactionCommand("DELE", std::to_string(FMsgNum), nullptr, pop3Dele, stepDele);
}

void TCustomPop3Cli::Noop()
{
  StartTransactionCommand("NOOP", "", nullptr, pop3Noop, stepNoop);
}

void TCustomPop3Cli::Last()
{
  // LAST reads its status line through ParseListSingle, so its numbers land in FMsgNum and
  // FMsgSize.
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
  // For example, "+OK 2 320" gives FMsgNum 2 and FMsgSize 320.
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
  // The engine is esAborting while the socket is torn down, so any FinishRequest fired from inside
  // it keeps that state, and RunNextStep turns it into result 426.
  SetEngineState(esAborting);
  FSocket->CancelDnsLookup();
  FSocket->Abort();
  SetEngineState(esIdle);
}

bool TCustomPop3Cli::HasCapability(const std::string& name) const
{
  for (const std::string& line : FCapabilities) {
    // Only the first word of each CAPA line counts, compared without regard to case: the line
    // "sasl PLAIN" matches "SASL", and words of a different length never match.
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
  // The target is the current state: CAPA leaves the protocol where it was.
  StartRequest(pop3Capa, "CAPA", FProtocolState, &TCustomPop3Cli::BeginCapa, 0);
}

void TCustomPop3Cli::BeginCapa()
{
  // The list is emptied at the start of each CAPA body, so a new reply replaces the old list
  // instead of adding to it.
  FCapabilities.clear();
  BeginMultiLine(&TCustomPop3Cli::ParseCapaLine, nullptr, nullptr, nullptr);
}

void TCustomPop3Cli::ParseCapaLine()
{
  // Lines past MaxCapabilities are still read, then dropped.
  if (FCapabilities.size() < MaxCapabilities) FCapabilities.push_back(FLastResponse);
}

void TCustomPop3Cli::Stls()
{
  // STLS is allowed only before login, and only on a socket that is not yet encrypted.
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
  // The socket reports the end of the handshake through this handler. TlsDone clears it, so it
  // runs only once.
  FSocket->OnTlsDone = [this](int error) { TlsDone(error); };
  FSocket->StartTls(Trim(FHost));
}

void TCustomPop3Cli::TlsDone(int error)
{
  FSocket->OnTlsDone = nullptr;
  // A report that arrives after the request left the handshake state is ignored.
  if (FEngineState != esTlsHandshake) return;
  if (error != 0) {
    KeepSocketError(error);
    Display(FLastResponse);
    // FinishRequest runs before the abort, so a close the abort reports finds the request finished
    // and does not end it a second time.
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
    // FNext changes before BeginCapa so that the body lines reach ParseCapaLine.
    FNext = &TCustomPop3Cli::HandleMultiLine;
    BeginCapa();
  } else {
    FResultCode = 0;  // the connection is encrypted; a server without CAPA there is no failure
    FinishRequest(0);
  }
}


// ---------------------------------------------------------------------------------------------
// AUTH

void TCustomPop3Cli::Auth()
{
  if (FProtocolState != pop3WaitingUser) StateError("AUTH");
  CheckReady();
  CheckConnected();
  BeginRequest(pop3Auth, 0);
  FResultCode = 0;
  FAuthChallenge.clear();
  // Every line of the exchange is bounded, the one still arriving too.
  FBodyBytes = 0;
  FBodyLimit = MaxAuthLine;
  FNext = &TCustomPop3Cli::HandleAuthReply;
  SetEngineState(esAwaitingReply);
  const std::string command = "AUTH " + FAuthMechanism;
  // The response goes inline only if the whole line fits: "AUTH ", the mechanism, a blank, the
  // response and CRLF must total at most MaxAuthCommand. Otherwise the command goes alone and
  // waits for a "+" before the response is sent.
  if (command.size() + 1 + FAuthResponse.size() + 2 <= MaxAuthCommand) {
    FAuthStage = authResponseSent;
    WriteSecret(command + " " + FAuthResponse, command + " ********");
  } else {
    FAuthStage = authAwaitingGoAhead;
    WriteCommand(command);
  }
}

void TCustomPop3Cli::HandleAuthReply()
{
  Display("< " + FLastResponse);
  if (FLastResponse.size() > MaxAuthLine) {
    ReplyTooLong(MaxAuthLine, false);
    return;
  }
  // A continuation is a bare "+" or "+ " followed by text. "+OK" is no continuation.
  const bool continuation = FLastResponse == "+" || FLastResponse.rfind("+ ", 0) == 0;
  if (continuation && FAuthStage == authAwaitingGoAhead) {
    FAuthStage = authResponseSent;
    WriteSecret(FAuthResponse, "********");
    return;
  }
  if (continuation && FAuthStage == authResponseSent) {
    // The server refuses the response and says why in a challenge; the refusal itself comes
    // once the challenge is answered.
    const QByteArray encoded = QByteArray::fromStdString(Trim(FLastResponse.substr(1)));
    // The challenge is kept only if it decodes as valid base64; otherwise it stays empty.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) FAuthChallenge = decoded.decoded.toStdString();
    FAuthStage = authChallengeAnswered;
    WriteCommand(FAuthChallengeAnswer);
    return;
  }
  // A final reply lifts the line bound that was set when AUTH started.
  FBodyLimit = 0;
  // Any other line starting with '+' means success, and the login moves straight to
  // pop3Transaction.
  if (!continuation && !FLastResponse.empty() && FLastResponse[0] == '+') {
    FReplyCode = 0;
    FResultCode = 0;
    FProtocolState = pop3Transaction;
    FinishRequest(0);
    return;
  }
  // Every failure of AUTH reports 500 as both reply code and result.
  FReplyCode = 500;
  FResultCode = 500;
  KeepError();
  if (!FLastResponse.empty() && FLastResponse[0] == '-') {
    Fail(TPop3Failure::Negative);
    FinishRequest(FResultCode);
    return;
  }
  // Garbage, or a challenge after the answer to the last one: the exchange is out of step,
  // and whatever is sent next would be read as part of it. The request ends through the close.
  Fail(TPop3Failure::NotPop3);
  FStopBatch = true;
  FSocket->Close();
}
