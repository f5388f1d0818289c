#pragma once

#include "pop3/TX_POP3.h"

#include <string>

// The status text of a stage that failed ("Connecting to server failed"), followed by the
// reason where the program itself knows it ("Connecting to server failed: connection refused").
// What a server writes in its negative replies is never the reason.
// Text without the blanks and control characters around it.
inline std::string Trimmed(const std::string& Text)
{
  std::size_t begin = 0, end = Text.size();
  while (begin < end && static_cast<unsigned char>(Text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(Text[end - 1]) <= ' ') --end;
  return Text.substr(begin, end - begin);
}

inline std::string StageFailure(const std::string& Stage, const TPOP3Session& Session)
{
  const std::string reason = FailureReason(Session.Failure(), Session.FailureBound());
  return reason.empty() ? Stage : Stage + ": " + reason;
}
