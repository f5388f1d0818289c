/*
 * Turns a failure kind into a few words in the user's language for the status text, and turns a
 * byte bound into the unit it is stated in. FailureReason uses ByteSizeText only for the TooLong
 * text.
 */
#include "pop3/Pop3Failure.h"

#include <QCoreApplication>

std::string ByteSizeText(std::size_t Bytes)
{
  constexpr std::size_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
  // A unit is used only for exact multiples: 1048576 gives "1 MiB", and 1536 gives "1536 bytes"
  // because 1536 % 1024 is 512.
  if (Bytes >= GiB && Bytes % GiB == 0) return std::to_string(Bytes / GiB) + " GiB";
  if (Bytes >= MiB && Bytes % MiB == 0) return std::to_string(Bytes / MiB) + " MiB";
  if (Bytes >= KiB && Bytes % KiB == 0) return std::to_string(Bytes / KiB) + " KiB";
  return std::to_string(Bytes) + " bytes";
}

namespace {

// A reason in the user's language: it follows a status text of the window.
std::string Reason(const char* Text)
{
  // QT_TRANSLATE_NOOP only marks a string for extraction and yields it unchanged; the lookup
  // happens here, in the "Pop3Failure" context.
  return QCoreApplication::translate("Pop3Failure", Text).toStdString();
}

} // namespace

std::string FailureReason(TPop3Failure Kind, std::size_t Bound)
{
  switch (Kind) {
    case TPop3Failure::HostNotFound: return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "host not found"));
    case TPop3Failure::Refused: return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "connection refused"));
    case TPop3Failure::NoRoute: return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "no route to host"));
    case TPop3Failure::TimedOut: return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "timed out"));
    // The bound is inserted at %1 after translation, so translators handle a single string with
    // its placeholder.
    case TPop3Failure::TooLong:
      // %1: a size such as "1 MiB"
      return QCoreApplication::translate("Pop3Failure", "reply longer than %1")
        .arg(QString::fromStdString(ByteSizeText(Bound)))
        .toStdString();
    case TPop3Failure::NotPop3: return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "the server sent a reply that is not POP3"));
    case TPop3Failure::BadPort: return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "port out of range"));
    case TPop3Failure::NoStls: return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "the server does not offer STLS"));
    case TPop3Failure::StlsWithdrawn:
      return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "the server no longer offers STLS"));
    case TPop3Failure::NoTokenMechanism:
      return Reason(QT_TRANSLATE_NOOP("Pop3Failure", "the server offers no sign-in with a token"));
    // None, Negative, Network, Closed, Tls, BadReply and Misuse give an empty reason, so the
    // caller shows only the stage.
    default: return {};
  }
}
