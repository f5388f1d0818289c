#include "pop3/Pop3Failure.h"

std::string ByteSizeText(std::size_t Bytes)
{
  constexpr std::size_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
  if (Bytes >= GiB && Bytes % GiB == 0) return std::to_string(Bytes / GiB) + " GiB";
  if (Bytes >= MiB && Bytes % MiB == 0) return std::to_string(Bytes / MiB) + " MiB";
  if (Bytes >= KiB && Bytes % KiB == 0) return std::to_string(Bytes / KiB) + " KiB";
  return std::to_string(Bytes) + " bytes";
}

std::string FailureReason(TPop3Failure Kind, std::size_t Bound)
{
  switch (Kind) {
    case TPop3Failure::HostNotFound: return "host not found";
    case TPop3Failure::Refused: return "connection refused";
    case TPop3Failure::NoRoute: return "no route to host";
    case TPop3Failure::TimedOut: return "timed out";
    case TPop3Failure::TooLong: return "reply longer than " + ByteSizeText(Bound);
    case TPop3Failure::NoStls: return "the server does not offer STLS";
    default: return {};
  }
}
