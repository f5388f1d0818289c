#pragma once

// What the files of the protocol engine share: the steps of a login sequence and the small
// readers of reply lines.
#include "platform/AsyncSocket.h"
#include "pop3/Pop3Failure.h"

#include <climits>
#include <string>
#include <string_view>

namespace Pop3Detail {

inline constexpr unsigned RequestDoneMessage = 1025;
inline constexpr std::size_t ReadChunk = 64 * 1024;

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

inline std::string Trim(const std::string& text)
{
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A port given as digits whose number lies outside 1..65535.
inline bool PortOutOfRange(const std::string& port)
{
  const std::string text = Trim(port);
  if (text.empty()) return false;
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    if (value <= 65535) value = value * 10 + (c - '0');
  }
  return value == 0 || value > 65535;
}
inline bool IsBlank(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

// Skips blanks, then reads decimal digits; a number too large for 32 bits stays at the maximum.
inline int ReadNumber(std::string_view text, std::size_t& pos)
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
inline TPop3Failure SocketFailure(int error)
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

}  // namespace Pop3Detail
