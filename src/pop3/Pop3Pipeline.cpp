// Pipelined commands: several commands on the wire at once, their replies matched in order.
#include "pop3/Pop3Prot.h"
#include "pop3/Pop3ProtDetail.h"

#include <algorithm>

using namespace Pop3Detail;

// ---------------------------------------------------------------------------------------------
// Pipelined commands

void TCustomPop3Cli::Pipeline(std::vector<TPipelineCommand> commands, int window)
{
  // The failing word is the first word of the first command, so "RETR 1" is reported as "RETR".
  if (FProtocolState != pop3Transaction) StateError(commands.empty() ? "PIPELINE" : commands.front().line.substr(0, commands.front().line.find(' ')));
  CheckReady();
  CheckConnected();
  // The request is set up here directly, without BeginRequest, so it takes no part in sequence
  // handling.
  FRequestKind = pop3Pipeline;
  FErrorMessage.clear();
  StartFailures();
  FRequestFinished = false;
  FResultCode = 0;
  FPipe = std::move(commands);
  FPipeSent = FPipeDone = FPipeBurst = 0;
  // A window below 1 becomes 1.
  FPipeWindow = static_cast<std::size_t>(std::max(window, 1));
  FPipeFailed = false;
  FNext = &TCustomPop3Cli::HandlePipeStatus;
  SetEngineState(esAwaitingReply);
  // An empty list ends at once with result 0.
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
  // With a window of 8, after 8 are sent and none answered, 8 are outstanding, which is more than
  // 4, so nothing is sent. Once 4 are answered, 4 more go out in one write. A window of 1 skips
  // the half-window test.
  if (FPipeFailed || FPipeSent >= FPipe.size() || (FPipeWindow > 1 && outstanding > FPipeWindow / 2)) return;
  std::string batch;
  while (FPipeSent < FPipe.size() && FPipeSent - FPipeDone < FPipeWindow) {
    Display("> " + FPipe[FPipeSent].line);
    batch += FPipe[FPipeSent].line;
    batch += "\r\n";
    ++FPipeSent;
  }
  // FPipeBurst keeps the largest number of commands outstanding at any time.
  FPipeBurst = std::max(FPipeBurst, FPipeSent - FPipeDone);
  FSocket->SendStr(batch);
}

void TCustomPop3Cli::HandlePipeStatus()
{
  Display("< " + FLastResponse);
  if (!IsPositive()) {
    // Only the first refusal sets the result and the cause. Later replies are still read and
    // reported, and SendPipeCommands sends nothing more.
    if (!FPipeFailed) {
      FPipeFailed = true;
      FResultCode = FReplyCode;
      KeepError();
      Fail(RefusalKind());
    }
    PipeReplyDone(false, FLastResponse);
    return;
  }
  if (FPipe[FPipeDone].multiLine) {
    FPipeText.clear();
    FBodyBytes = 0;
    // A limit of 0 on a command uses FReplyLimit; any other limit is capped at MaxReplyLength.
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
  // A dot-stuffed line loses its first dot: "..x" is stored as ".x".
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
  // The request ends once every sent command is answered and either a refusal stopped the sending
  // or every command went out.
  if (FPipeDone == FPipeSent && (FPipeFailed || FPipeSent == FPipe.size())) {
    FNext = nullptr;
    std::vector<TPipelineCommand>().swap(FPipe);
    std::string().swap(FPipeText);
    FinishRequest(FResultCode);
  }
}


void TCustomPop3Cli::ReleasePipeline()
{
  // While a request still runs, the buffers stay in place for the replies to come.
  if (FEngineState != esIdle) return;  // replies are still being read
  std::vector<TPipelineCommand>().swap(FPipe);
  std::string().swap(FPipeText);
}
