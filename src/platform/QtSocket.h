#pragma once

#include "platform/AsyncSocket.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QSslSocket>

// The socket layer on QHostInfo and QSslSocket (plain TCP unless TLS is asked for).
class TQtSocket : public QObject, public TAsyncSocket {
  Q_OBJECT
public:
  TQtSocket();
  ~TQtSocket() override;  // drops the connection without reporting a close

  void DnsLookup(const std::string& host) override;
  std::string DnsResult() const override;
  void CancelDnsLookup() override;
  void Connect() override;
  int Receive(char* buffer, int size) override;
  void SendStr(const std::string& data) override;
  void AckNow() override;
  void Close() override;
  void Abort() override;
  void StartTls(const std::string& peerName) override;
  bool Encrypted() const override;
  std::string TlsError() const override { return FTlsError; }
  std::string PeerFingerprint() const override { return FPeerFingerprint; }

  // Trusts the system's authorities and those of a PEM file (none when empty), for every socket
  // made afterwards. Tests use it with a throw-away authority.
  static bool TrustAuthoritiesFrom(const std::string& pemFile);
  // Whether received data is acknowledged at once (on by default; benchmarks compare).
  static void SetQuickAck(bool on);
  static bool QuickAckEnabled();

  // Resolves a port given as a number or a service name; -1 when it is neither.
  static int ResolvePort(const std::string& port, const std::string& proto);

private:
  enum class State { Closed, Connecting, Connected, Handshaking };

  void HostFound(const class QHostInfo& info);
  void SocketConnected();
  void SocketReadyRead();
  void SocketError(QAbstractSocket::SocketError error);
  void SocketDisconnected();
  void SocketEncrypted();
  void SocketSslErrors(const QList<QSslError>& errors);
  void TlsFailed();
  static std::string Fingerprint(const QSslCertificate& certificate);
  void ReportClosed(int error);
  void DropSocket();
  static int MapError(QAbstractSocket::SocketError error);

  int FLookupId = -1;
  QHostAddress FResult;
  QPointer<QSslSocket> FSocket;
  State FState = State::Closed;
  int FLastError = 0;
  int FInDataHandler = 0;   // depth of OnDataAvailable calls under way
  bool FClosePending = false;
  bool FConnectingTls = false;
  bool FTcpUp = false;  // implicit TLS: the connect ends with the handshake
  std::string FTlsError;
  std::string FPeerFingerprint;
};
