#pragma once

#include "platform/AsyncSocket.h"

#include <deque>
#include <string>
#include <vector>

// A socket driven by the test: it records what the engine sends and hands the engine the bytes
// the test feeds, a chosen number of bytes per read. Lookups and connects complete when the test
// says so (or at once, with AutoConnect).
class FakeSocket : public TAsyncSocket {
public:
  // State the test can look at.
  std::string sent;              // every byte handed to SendStr, in order
  std::vector<std::string> lookups;
  bool lookupPending = false;
  bool connectPending = false;
  bool open = false;
  int closeCount = 0;
  int abortCount = 0;
  int ackCount = 0;              // AckNow calls
  std::string connectThrows;     // when set, Connect raises SocketException with this text
  bool tlsPending = false;       // StartTls was called; CompleteTls ends it
  std::string tlsPeer;
  bool encrypted = false;
  std::string tlsError;

  // Behaviour.
  bool autoConnect = false;       // lookups and connects succeed inside the call
  std::size_t readChunk = 1 << 20;  // at most this many bytes per Receive

  void DnsLookup(const std::string& host) override;
  std::string DnsResult() const override { return "127.0.0.1"; }
  void CancelDnsLookup() override;
  void Connect() override;
  int Receive(char* buffer, int size) override;
  void SendStr(const std::string& data) override { sent += data; }
  void AckNow() override { ++ackCount; }
  void Close() override;
  void Abort() override;
  void StartTls(const std::string& peerName) override
  {
    tlsPeer = peerName;
    tlsPending = true;
  }
  bool Encrypted() const override { return encrypted; }
  std::string TlsError() const override { return tlsError; }

  // Test side.
  void CompleteLookup(int error);
  void CompleteConnect(int error);
  // Ends a handshake: 0 encrypts, anything else fails it with the reason and drops the line.
  void CompleteTls(int error, const std::string& reason = {});
  // Drops every byte received but not yet read (as a TLS layer does with plain bytes).
  void DropPending() { FPending.clear(); }
  // Makes bytes available and raises the data event once, as a socket does.
  void Feed(const std::string& bytes);
  // Feeds the bytes in pieces of the given size, one data event for each.
  void FeedInPieces(const std::string& bytes, std::size_t piece);
  void RemoteClose(int error = 0);
  // The lines sent so far, without their CR LF.
  std::vector<std::string> SentLines() const;

private:
  std::string FPending;
};
