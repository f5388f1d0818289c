#pragma once

#include <functional>
#include <stdexcept>
#include <string>

// Error numbers reported by the socket layer. They keep the numbering that the protocol code
// shows to the user ("Winsock error #10061"), whatever the operating system.
namespace SocketError {
constexpr int Cancelled = 10004;        // lookup cancelled, connection closed locally
constexpr int AccessDenied = 10013;
constexpr int InvalidArgument = 10022;
constexpr int NotSupported = 10045;
constexpr int NetworkDown = 10050;
constexpr int NetworkUnreachable = 10051;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int NoBuffers = 10055;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostUnreachable = 10065;
constexpr int HostNotFound = 11001;
// Ours, beyond the classic numbers: the TLS handshake failed or the certificate was refused;
// the reason is in TlsError().
constexpr int TlsFailed = 12001;
}  // namespace SocketError

// Raised when a connect cannot even be started (bad address or port).
class SocketException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An asynchronous TCP socket on the calling thread: every result comes back through one of the
// events, delivered by the application's event loop (some may come inside the call that caused
// them, as documented per operation).
class TAsyncSocket {
public:
  virtual ~TAsyncSocket() = default;

  std::function<void(int error)> OnDnsLookupDone;     // 0: the address is in DnsResult()
  std::function<void(int error)> OnSessionConnected;  // 0: connected
  std::function<void()> OnDataAvailable;              // bytes can be read with Receive
  std::function<void(int error)> OnSessionClosed;     // the connection is gone
  std::function<void()> OnDataSent;                   // kept for completeness; unused
  std::function<void(int error)> OnTlsDone;           // 0: the connection is now encrypted

  void SetAddr(const std::string& addr) { FAddr = addr; }
  const std::string& Addr() const { return FAddr; }
  void SetProto(const std::string& proto) { FProto = proto; }
  const std::string& Proto() const { return FProto; }
  // A port number or a service name ("pop3").
  void SetPort(const std::string& port) { FPort = port; }
  const std::string& Port() const { return FPort; }

  // Starts the lookup of a host name; a literal address may be reported inside the call.
  virtual void DnsLookup(const std::string& host) = 0;
  virtual std::string DnsResult() const = 0;
  // A pending lookup is reported finished with SocketError::Cancelled before this returns.
  virtual void CancelDnsLookup() = 0;
  // Connects to Addr():Port(); raises SocketException when it cannot even start.
  virtual void Connect() = 0;
  // Reads at most size bytes; 0 or less means nothing was read.
  virtual int Receive(char* buffer, int size) = 0;
  // Queues every byte of data for sending, in order.
  virtual void SendStr(const std::string& data) = 0;
  // Graceful close; an open socket reports OnSessionClosed before this returns.
  virtual void Close() = 0;
  // Cancels a pending lookup, then closes at once; an open socket reports OnSessionClosed
  // before this returns.
  virtual void Abort() = 0;
  // The engine has read part of a reply and waits for the rest: acknowledge what was received
  // at once, since a server that writes its reply in pieces may hold the next piece until it
  // sees the acknowledgement (which the system would otherwise delay by some 40 ms).
  virtual void AckNow() {}
  // A short description of an error number.
  virtual std::string ErrorText(int error) const;

  // TLS. The peer name is the host name the user gave: it is sent as the server name and the
  // certificate must be valid for it. Certificates are always verified against the system's
  // authorities; a certificate that fails verification is accepted only when its SHA-256
  // fingerprint equals the pinned one.
  // With implicit TLS, Connect encrypts from the first byte and OnSessionConnected reports the
  // end of the handshake (SocketError::TlsFailed when it failed).
  void SetImplicitTls(bool on, const std::string& peerName)
  {
    FImplicitTls = on;
    FPeerName = peerName;
  }
  bool ImplicitTls() const { return FImplicitTls; }
  const std::string& PeerName() const { return FPeerName; }
  void SetPinnedFingerprint(const std::string& sha256Hex) { FPinnedFingerprint = sha256Hex; }
  const std::string& PinnedFingerprint() const { return FPinnedFingerprint; }
  // Starts the handshake on a connected socket (STLS); OnTlsDone reports its end. A socket
  // without TLS reports SocketError::NotSupported.
  virtual void StartTls(const std::string& peerName);
  virtual bool Encrypted() const { return false; }
  // Why the last handshake failed, in words.
  virtual std::string TlsError() const { return {}; }
  // SHA-256 of the server's certificate as lower-case hex (empty when none was seen).
  virtual std::string PeerFingerprint() const { return {}; }

private:
  std::string FAddr;
  std::string FProto = "tcp";
  std::string FPort;
  bool FImplicitTls = false;
  std::string FPeerName;
  std::string FPinnedFingerprint;
};
