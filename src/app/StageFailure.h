#pragma once

#include "app/ServerRefusal.h"
#include "pop3/TX_POP3.h"

#include <string>

// Text without the blanks and control characters around it.
inline std::string Trimmed(const std::string& Text)
{
  std::size_t begin = 0, end = Text.size();
  while (begin < end && static_cast<unsigned char>(Text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
  return Text.substr(begin, end - begin);
}

// The status text of a stage that failed ("Connecting to server failed"), followed by the
// reason where the program itself knows it ("Connecting to server failed: connection refused"),
// or, for a refusal, what its response code means and the server's words, attributed
// ("Authorization failed: the server said: ..."). The server's words never pass for the
// program's own reason.
inline std::string StageFailure(const std::string& Stage, const TPOP3Session& Session,
                                const TServerRefusal& Refusal = {})
{
  const std::string reason =
      Refusal.Reason.empty() ? FailureReason(Session.Failure(), Session.FailureBound()) : Refusal.Reason;
  return reason.empty() ? Stage : Stage + ": " + reason;
}
