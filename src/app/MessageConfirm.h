// Where the messages a command acts on are now. POP3 numbers the messages afresh in every
// session: another mail program may have taken some off the server since the check, so the
// number a row shows can name another message by the time a command runs.
#pragma once

#include <string>
#include <vector>

class TPOP3Session;
class TMailMessage;

// A message as the check saw it: its number then, the server's unique id (empty when the server
// gave none) and its header lines as TOP n 0 gave them.
struct TMessageMark {
  int number = 0;
  std::string uidl;
  std::string headers;
};

TMessageMark MarkOf(const TMailMessage& Message);

// The header lines of a message as TOP n 0 gives them: the text up to and with the empty line
// after the header (the whole text when there is none).
std::string HeaderLines(const std::string& Text);

enum class TWhere {
  Here,      // still under its number
  Moved,     // under another number now
  Gone,      // no longer on the server
  Unknown    // the server could not tell: nothing may be done to it
};

struct TConfirmed {
  TWhere where = TWhere::Unknown;
  int number = 0;  // its number in this session (Here, Moved)
};

// Finds the marked messages in a logged-in session, one answer for each mark in order. By the
// unique id where the check got one: UIDL n for one message, one UIDL for several, and UIDL
// when UIDL n names another message. Otherwise, or when the server does not answer UIDL, by
// the header lines: TOP n 0, and only when that differs STAT and TOP of the other messages;
// there, header lines that two messages share confirm neither. When nothing changed, this
// costs one round trip.
std::vector<TConfirmed> ConfirmMessages(TPOP3Session& Session, const std::vector<TMessageMark>& Marks);
