#pragma once

#include <functional>
#include <vector>

class TPOP3Session;
class TMailBox;

// How a check asks for the header lines and sizes of the messages.
enum class TFetchWay {
  OneAtATime,   // TOP n 0 and LIST n for each message, each command waiting for its reply
  Fastest,      // pipelined where the server offers PIPELINING; known messages skipped by UIDL
  Unpipelined   // as Fastest, but each command waiting for its reply (a server that breaks
                // pipelining): known messages still skipped by UIDL
};

struct TFetchOutcome {
  bool whole = false;    // every message was read; `fetched` is the new mailbox
  bool newMail = false;  // a message read (before any failure) has a Message-ID `previous` lacks
  std::vector<int> newMessages;  // the indexes in `fetched` of those messages, in the server's order
  // The server did not answer CAPA in its short wait, or broke a pipelined burst (no answer in
  // time, or the connection closed, with commands in flight): the check is worth asking again,
  // in a new session, one command at a time.
  bool retryPlain = false;
};

// Reads messages 1..count of the logged-in session into `fetched` (number, size, header lines,
// the server's unique id) and decides news by Message-ID against `previous`: a message whose
// Message-ID `previous` lacks is new. A whole text that `previous` holds stays with its own
// message only: the one with the same unique id, or where the server gives none, the same
// header lines. Either
// way gives the same mailbox and the same news; the first refused TOP or LIST ends the fetch
// (whole false) after the messages before it were taken in, as with one command at a time.
// A Message-ID that cannot be decoded is compared by its raw text.
// Pause, when given, is called now and then during the work on the messages (not during the
// server's replies), so that the caller can let its event loop run; it must leave `previous`
// as it is.
TFetchOutcome FetchMailbox(TPOP3Session& session, int count, const TMailBox& previous, TMailBox& fetched,
                           TFetchWay way, const std::function<void()>& pause = {});
