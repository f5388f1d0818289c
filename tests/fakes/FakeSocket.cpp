/*
 * Implements the fake socket's engine calls and the test-side calls that complete them. A lookup
 * or connect only sets a pending flag until the test calls CompleteLookup or CompleteConnect (or
 * at once with autoConnect), which clear the flag and raise the matching event. Fed bytes queue in
 * FPending, raising the data event, and Receive drains them in pieces capped by readChunk. Close,
 * Abort and RemoteClose raise the closed event only while the socket is open, then mark it closed.
 */
#include "fakes/FakeSocket.h"

#include <algorithm>

void FakeSocket::DnsLookup(const std::string& host)
{
  lookups.push_back(host);
  lookupPending = true;
  // With autoConnect the done event runs with error 0 before DnsLookup returns.
  if (autoConnect) CompleteLookup(0);
}

void FakeSocket::CancelDnsLookup()
{
  // With no lookup outstanding nothing is reported, so Abort raises no DNS event then.
  if (!lookupPending) return;
  lookupPending = false;
  if (OnDnsLookupDone) OnDnsLookupDone(SocketError::Cancelled);
}

void FakeSocket::Connect()
{
  if (!connectThrows.empty()) throw SocketException(connectThrows);
  connectPending = true;
  // Open is set before the connect completes, so Close or Abort during a pending connect still
  // raises the closed event.
  open = true;
  if (autoConnect) CompleteConnect(0);
}

int FakeSocket::Receive(char* buffer, int size)
{
  // Smallest of queued bytes, readChunk and size (a negative size counts as 0): 10 queued,
  // readChunk 4, size 100 copies 4 and leaves 6.
  const std::size_t count = std::min({FPending.size(), readChunk, static_cast<std::size_t>(std::max(size, 0))});
  std::copy_n(FPending.data(), count, buffer);
  FPending.erase(0, count);
  return static_cast<int>(count);
}

void FakeSocket::Close()
{
  // Counted even when already closed, so tests can see repeated calls.
  ++closeCount;
  if (!open) return;
  open = false;
  connectPending = false;
  if (OnSessionClosed) OnSessionClosed(0);
}

void FakeSocket::Abort()
{
  ++abortCount;
  CancelDnsLookup();
  if (!open) return;
  open = false;
  connectPending = false;
  if (OnSessionClosed) OnSessionClosed(0);
}

void FakeSocket::CompleteLookup(int error)
{
  lookupPending = false;
  if (OnDnsLookupDone) OnDnsLookupDone(error);
}

void FakeSocket::CompleteConnect(int error)
{
  connectPending = false;
  // A failed connect leaves the socket closed, so a later Close raises no closed event.
  if (error != 0) open = false;
  if (OnSessionConnected) OnSessionConnected(error);
}

void FakeSocket::Feed(const std::string& bytes)
{
  FPending += bytes;
  if (OnDataAvailable) OnDataAvailable();
}

void FakeSocket::FeedInPieces(const std::string& bytes, std::size_t piece)
{
  // The last piece may be shorter: "abcde" in pieces of 2 feeds "ab", "cd", "e".
  for (std::size_t at = 0; at < bytes.size(); at += piece) Feed(bytes.substr(at, piece));
}

void FakeSocket::RemoteClose(int error)
{
  if (!open) return;
  open = false;
  if (OnSessionClosed) OnSessionClosed(error);
}

std::vector<std::string> FakeSocket::SentLines() const
{
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text ended by CR LF counts; an unended tail is left out.
  for (std::size_t end; (end = sent.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(sent.substr(start, end - start));
  return lines;
}

void FakeSocket::CompleteTls(int error, const std::string& reason)
{
  tlsPending = false;
  encrypted = error == 0;
  tlsError = reason;
  if (OnTlsDone) OnTlsDone(error);
  // The handshake event fires before the closed event.
  if (error != 0) RemoteClose(error);
}
