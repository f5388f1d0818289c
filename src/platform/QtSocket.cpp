#include "platform/QtSocket.h"

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QHostInfo>
#include <QSslConfiguration>
#include <netdb.h>
#ifdef __linux__
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <charconv>

TQtSocket::TQtSocket() = default;

namespace {
bool gQuickAck = true;
}

void TQtSocket::SetQuickAck(bool on)
{
  gQuickAck = on;
}

bool TQtSocket::QuickAckEnabled()
{
  return gQuickAck;
}

TQtSocket::~TQtSocket()
{
  if (FLookupId != -1) QHostInfo::abortHostLookup(FLookupId);
  DropSocket();
}

void TQtSocket::DnsLookup(const std::string& host)
{
  if (FLookupId != -1) QHostInfo::abortHostLookup(FLookupId);
  FLookupId = -1;
  FResult.clear();
  const QString name = QString::fromUtf8(host.data(), qsizetype(host.size())).trimmed();
  QHostAddress literal;
  if (literal.setAddress(name)) {  // a literal address needs no lookup
    FResult = literal;
    if (OnDnsLookupDone) OnDnsLookupDone(0);
    return;
  }
  FLookupId = QHostInfo::lookupHost(name, this, &TQtSocket::HostFound);
}

void TQtSocket::HostFound(const QHostInfo& info)
{
  if (info.lookupId() != FLookupId) return;  // a lookup that was cancelled or replaced
  FLookupId = -1;
  int error = 0;
  if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
    error = SocketError::HostNotFound;
  } else {
    // Prefer IPv4 where both exist: many small servers listen on IPv4 only.
    FResult = info.addresses().first();
    for (const QHostAddress& address : info.addresses())
      if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        FResult = address;
        break;
      }
  }
  if (OnDnsLookupDone) OnDnsLookupDone(error);
}

std::string TQtSocket::DnsResult() const
{
  return FResult.isNull() ? std::string() : FResult.toString().toStdString();
}

void TQtSocket::CancelDnsLookup()
{
  if (FLookupId == -1) return;
  QHostInfo::abortHostLookup(FLookupId);
  FLookupId = -1;
  if (OnDnsLookupDone) OnDnsLookupDone(SocketError::Cancelled);
}

int TQtSocket::ResolvePort(const std::string& port, const std::string& proto)
{
  std::string text = port;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.erase(text.begin());
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  if (text.empty()) return -1;
  int number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec == std::errc() && end == text.data() + text.size()) return number >= 0 && number <= 65535 ? number : -1;
  if (const servent* entry = getservbyname(text.c_str(), proto.c_str())) return ntohs(static_cast<uint16_t>(entry->s_port));
  // Where no services database exists the common mail ports are still known.
  if (text == "pop3") return 110;
  if (text == "pop3s") return 995;
  return -1;
}

void TQtSocket::Connect()
{
  QHostAddress address;
  if (!address.setAddress(QString::fromStdString(Addr())))
    throw SocketException("Invalid address '" + Addr() + "'");
  const int port = ResolvePort(Port(), Proto());
  if (port < 0) throw SocketException("Invalid port '" + Port() + "'");
  if (Proto() != "tcp") throw SocketException("Unsupported protocol '" + Proto() + "'");

  DropSocket();
  auto* socket = new QSslSocket(this);
  FSocket = socket;
  FState = State::Connecting;
  FLastError = 0;
  FClosePending = false;
  FTlsError.clear();
  FPeerFingerprint.clear();
  FConnectingTls = ImplicitTls();
  FTcpUp = false;
  // Qt holds at most this much unread data; a server that sends faster than the program reads
  // waits in the kernel, and each read event handles a bounded amount, so the window answers
  // while a large or endless reply streams in.
  socket->setReadBufferSize(1024 * 1024);
  connect(socket, &QSslSocket::connected, this, &TQtSocket::SocketConnected);
  connect(socket, &QSslSocket::readyRead, this, &TQtSocket::SocketReadyRead);
  connect(socket, &QSslSocket::errorOccurred, this, &TQtSocket::SocketError);
  connect(socket, &QSslSocket::disconnected, this, &TQtSocket::SocketDisconnected);
  connect(socket, &QSslSocket::encrypted, this, &TQtSocket::SocketEncrypted);
  connect(socket, &QSslSocket::sslErrors, this, &TQtSocket::SocketSslErrors);
  if (FConnectingTls) {
    socket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->connectToHostEncrypted(address.toString(), static_cast<quint16>(port),
                                   QString::fromStdString(PeerName()));
  } else {
    socket->connectToHost(address, static_cast<quint16>(port));
  }
}

void TQtSocket::SocketConnected()
{
  if (FState != State::Connecting) return;
  FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  FTcpUp = true;
  if (FConnectingTls) return;  // the handshake runs on; SocketEncrypted ends the connect
  FState = State::Connected;
  if (OnSessionConnected) OnSessionConnected(0);
}

void TQtSocket::StartTls(const std::string& peerName)
{
  if (FState != State::Connected || !FSocket || FSocket->isEncrypted()) {
    if (OnTlsDone) OnTlsDone(SocketError::NotSupported);
    return;
  }
  FState = State::Handshaking;
  FTlsError.clear();
  FPeerFingerprint.clear();
  FSocket->setPeerVerifyMode(QSslSocket::VerifyPeer);
  FSocket->setPeerVerifyName(QString::fromStdString(peerName));
  FSocket->startClientEncryption();
}

bool TQtSocket::Encrypted() const
{
  return FSocket && FSocket->isEncrypted();
}

std::string TQtSocket::Fingerprint(const QSslCertificate& certificate)
{
  return certificate.isNull() ? std::string() : certificate.digest(QCryptographicHash::Sha256).toHex().toStdString();
}

void TQtSocket::SocketSslErrors(const QList<QSslError>& errors)
{
  FPeerFingerprint = Fingerprint(FSocket->peerCertificate());
  if (!PinnedFingerprint().empty() && FPeerFingerprint == PinnedFingerprint()) {
    FSocket->ignoreSslErrors(errors);  // the user trusted exactly this certificate
    return;
  }
  if (!PinnedFingerprint().empty())
    FTlsError = QCoreApplication::translate("TQtSocket", "The server's certificate has changed since it was trusted")
                  .toStdString();
  else  // Qt's own reasons come in the user's language from Qt's catalog
    FTlsError = errors.isEmpty() ? QCoreApplication::translate("TQtSocket", "The certificate was refused").toStdString()
                                 : errors.first().errorString().toStdString();
}

void TQtSocket::SocketEncrypted()
{
  FPeerFingerprint = Fingerprint(FSocket->peerCertificate());
  if (FState == State::Connecting) {
    FState = State::Connected;
    if (OnSessionConnected) OnSessionConnected(0);
  } else if (FState == State::Handshaking) {
    FState = State::Connected;
    if (OnTlsDone) OnTlsDone(0);
    // Bytes that came with the end of the handshake are read now.
    if (FSocket && FSocket->bytesAvailable() > 0) SocketReadyRead();
  }
}

void TQtSocket::TlsFailed()
{
  if (FTlsError.empty())
    FTlsError = FSocket ? FSocket->errorString().toStdString()
                        : QCoreApplication::translate("TQtSocket", "The secure connection failed").toStdString();
  if (FState == State::Connecting) {
    FState = State::Closed;
    if (FSocket) {
      FSocket->disconnect(this);
      FSocket->abort();
      FSocket->deleteLater();
      FSocket = nullptr;
    }
    if (OnSessionConnected) OnSessionConnected(SocketError::TlsFailed);
    return;
  }
  // A failed upgrade: report it, then the connection is gone.
  FState = State::Connected;
  if (FSocket) {
    FSocket->disconnect(this);  // the close is reported below, after the failure
    FSocket->abort();
  }
  if (OnTlsDone) OnTlsDone(SocketError::TlsFailed);
  if (FState != State::Closed) ReportClosed(SocketError::TlsFailed);
}

bool TQtSocket::TrustAuthoritiesFrom(const std::string& pemFile)
{
  static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
  QList<QSslCertificate> authorities = system;
  QList<QSslCertificate> extra;
  if (!pemFile.empty()) {
    extra = QSslCertificate::fromPath(QString::fromStdString(pemFile));
    if (extra.isEmpty()) return false;
  }
  authorities += extra;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setCaCertificates(authorities);
  QSslConfiguration::setDefaultConfiguration(configuration);
  return true;
}

void TQtSocket::SocketReadyRead()
{
  if (FState != State::Connected) return;  // nothing is read while a handshake runs
  ++FInDataHandler;
  // Qt does not raise readyRead again while its handler runs (the handler may pump events), so
  // the handler reads everything there is; a close that arrives meanwhile waits for it.
  if (OnDataAvailable) OnDataAvailable();
  --FInDataHandler;
  if (FInDataHandler == 0 && FClosePending) {
    FClosePending = false;
    SocketDisconnected();
  }
}

void TQtSocket::SocketError(QAbstractSocket::SocketError error)
{
  const int number = MapError(error);
  if (FState == State::Handshaking || (FState == State::Connecting && FConnectingTls && FTcpUp)) {
    TlsFailed();
    return;
  }
  if (FState == State::Connecting) {
    FState = State::Closed;
    const int reported = number == 0 ? SocketError::ConnectionRefused : number;
    if (FSocket) {
      FSocket->disconnect(this);
      FSocket->abort();
      FSocket->deleteLater();
      FSocket = nullptr;
    }
    if (OnSessionConnected) OnSessionConnected(reported);
    return;
  }
  FLastError = number;
  // While connected, the disconnected signal (which follows) reports the close.
  if (FState == State::Connected && FSocket && FSocket->state() == QAbstractSocket::UnconnectedState &&
      error != QAbstractSocket::RemoteHostClosedError)
    SocketDisconnected();
}

void TQtSocket::SocketDisconnected()
{
  if (FState == State::Handshaking || (FState == State::Connecting && FConnectingTls && FTcpUp)) {
    TlsFailed();  // the server dropped the connection in the middle of the handshake
    return;
  }
  if (FState != State::Connected) return;
  if (FInDataHandler > 0) {
    FClosePending = true;
    return;
  }
  // Bytes that arrived before the close are handed over first.
  if (FSocket && FSocket->bytesAvailable() > 0 && OnDataAvailable) {
    ++FInDataHandler;
    OnDataAvailable();
    --FInDataHandler;
  }
  if (FState != State::Connected) return;  // the data handler closed the socket itself
  ReportClosed(FLastError);
}

void TQtSocket::ReportClosed(int error)
{
  FState = State::Closed;
  FClosePending = false;
  if (FSocket) {
    FSocket->disconnect(this);
    FSocket->deleteLater();
    FSocket = nullptr;
  }
  if (OnSessionClosed) OnSessionClosed(error);
}

int TQtSocket::Receive(char* buffer, int size)
{
  if (!FSocket || size <= 0) return 0;
  return static_cast<int>(FSocket->read(buffer, size));
}

void TQtSocket::AckNow()
{
#ifdef __linux__
  // Linux drops the flag again on its own, so it is set each time; setting it sends an
  // acknowledgement that is due at once.
  if (!FSocket || !QuickAckEnabled()) return;
  const qintptr descriptor = FSocket->socketDescriptor();
  const int one = 1;
  if (descriptor >= 0) setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
}

void TQtSocket::SendStr(const std::string& data)
{
  if (!FSocket || FState != State::Connected) return;
  std::size_t sent = 0;
#ifdef __linux__
  // On a plain connection with nothing queued before it, a command goes out with one send: Qt's
  // write would arm its write notifier and flush disarm it again, and each of those costs the
  // event loop a wakeup. What the system does not take at once (or an error) goes Qt's way.
  if (FSocket->mode() == QSslSocket::UnencryptedMode && FSocket->bytesToWrite() == 0) {
    const qintptr descriptor = FSocket->socketDescriptor();
    const ssize_t count =
        descriptor >= 0 ? ::send(static_cast<int>(descriptor), data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT) : -1;
    if (count > 0) sent = static_cast<std::size_t>(count);
    if (sent == data.size()) return;
  }
#endif
  FSocket->write(data.data() + sent, static_cast<qint64>(data.size() - sent));
  // Out at once rather than on the event loop's next pass: one pass less for each command.
  FSocket->flush();
}

void TQtSocket::Close()
{
  if (FState == State::Closed) return;
  if (FSocket) {
    FSocket->disconnect(this);
    FSocket->disconnectFromHost();  // sends what is queued, then closes
    // The socket is parented to us and is deleted with us or by the next connect; let it finish
    // sending meanwhile.
    QTcpSocket* closing = FSocket;
    FSocket = nullptr;
    QObject::connect(closing, &QTcpSocket::disconnected, closing, &QObject::deleteLater);
    if (closing->state() == QAbstractSocket::UnconnectedState) closing->deleteLater();
  }
  ReportClosed(0);
}

void TQtSocket::Abort()
{
  CancelDnsLookup();
  if (FState == State::Closed) return;
  if (FSocket) {
    FSocket->disconnect(this);
    FSocket->abort();
  }
  ReportClosed(0);
}

void TQtSocket::DropSocket()
{
  if (FSocket) {
    FSocket->disconnect(this);
    FSocket->abort();
    FSocket->deleteLater();  // may be called from inside one of its own signals
    FSocket = nullptr;
  }
  FState = State::Closed;
  FClosePending = false;
}

int TQtSocket::MapError(QAbstractSocket::SocketError error)
{
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return SocketError::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError: return 0;
    case QAbstractSocket::HostNotFoundError: return SocketError::HostNotFound;
    case QAbstractSocket::SocketAccessError: return SocketError::AccessDenied;
    case QAbstractSocket::SocketResourceError: return SocketError::NoBuffers;
    case QAbstractSocket::SocketTimeoutError: return SocketError::TimedOut;
    case QAbstractSocket::NetworkError: return SocketError::NetworkUnreachable;
    case QAbstractSocket::UnsupportedSocketOperationError: return SocketError::NotSupported;
    default: return SocketError::ConnectionReset;
  }
}
