#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Why a POP3 request failed, as far as the program itself can tell. The server's own words
// never decide the kind: a negative reply is Negative whatever it says.
enum class TPop3Failure : std::uint8_t {
  None,
  Negative,      // the server answered with a negative reply
  HostNotFound,  // the name lookup found no address
  Refused,       // nothing listens at the address and port
  NoRoute,       // the network or host cannot be reached
  Network,       // another error of the connection
  Closed,        // the connection closed before the reply ended
  TimedOut,      // no whole reply within the time-out
  TooLong,       // a reply or a line past its bound
  Tls,           // the TLS handshake failed or the certificate was refused
  NoStls,        // STLS is required and the server does not offer it
  StlsWithdrawn, // the server offered STLS before and no longer does: nothing is sent in the clear
  BadReply,      // a positive reply without what it must carry (STAT without its count)
  NotPop3,       // a reply that is no status line: neither positive nor negative
  BadPort,       // the port is a number no TCP port can have
  NoTokenMechanism, // a login with a token, and the server lists no way of logging in with one
  Misuse,        // an operation in a state that does not allow it
};

// A few words on the failure for the status text ("connection refused"), or empty where the
// program knows nothing better than the stage that failed. Bound is the bound a TooLong reply
// passed, in bytes.
std::string FailureReason(TPop3Failure Kind, std::size_t Bound = 0);

// A byte count as the bounds are stated: "1 MiB", "64 MiB", "1 GiB", else bytes.
std::string ByteSizeText(std::size_t Bytes);
