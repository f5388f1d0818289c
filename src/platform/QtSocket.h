#pragma once

#include "platform/AsyncSocket.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

// The socket layer on QHostInfo and QTcpSocket.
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
  void Close() override;
  void Abort() override;

  // Resolves a port given as a number or a service name; -1 when it is neither.
  static int ResolvePort(const std::string& port, const std::string& proto);

private:
  enum class State { Closed, Connecting, Connected };

  void HostFound(const class QHostInfo& info);
  void SocketConnected();
  void SocketReadyRead();
  void SocketError(QAbstractSocket::SocketError error);
  void SocketDisconnected();
  void ReportClosed(int error);
  void DropSocket();
  static int MapError(QAbstractSocket::SocketError error);

  int FLookupId = -1;
  QHostAddress FResult;
  QPointer<QTcpSocket> FSocket;
  State FState = State::Closed;
  int FLastError = 0;
  int FInDataHandler = 0;   // depth of OnDataAvailable calls under way
  bool FClosePending = false;
};
