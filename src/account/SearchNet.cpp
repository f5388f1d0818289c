/*
 * Runs the settings search's network steps on the Qt event loop: LookUpHost, an HTTP/1.1 GET
 * written by hand over QSslSocket, and a POP3 greeting/CAPA/STLS walk. Both classes start a
 * single-shot timer when they begin. When a nameserver is given, they resolve the name first and
 * connect to its first address; without one, the socket resolves the name itself. Every way out
 * goes through Done. Done stops the timer, cuts the socket off from the object's slots and calls
 * the callback. A finished flag or step makes any later call to Done do nothing.
 */
#include "account/SearchNet.h"

#include <QCoreApplication>
#include <QDnsLookup>
#include <QHostInfo>
#include <QSslError>

namespace {

// How many bytes may gather while the blank line that ends the header has not yet arrived.
constexpr qsizetype MaxHeader = 64 * 1024;
// A probe buffer that grows past this counts as "not a POP3 server".
constexpr qsizetype MaxProbeReply = 64 * 1024;

QString Tr(const char* text) { return QCoreApplication::translate("TSettingsSearch", text); }

// Several certificates can fail with the same error, and removeDuplicates keeps that text once.
QString SslErrorsText(const QList<QSslError>& errors)
{
  QStringList texts;
  for (const QSslError& error : errors) texts.append(error.errorString());
  texts.removeDuplicates();
  return texts.join(QStringLiteral("; "));
}

}  // namespace

// With a nameserver, only A records are asked for, so a host with IPv6 addresses only gives an
// empty list. Every error also gives an empty list. Both lookups are bound to context, so
// destroying context drops the answer.
void LookUpHost(QObject* context, const std::optional<QHostAddress>& nameserver, const QString& name,
                std::function<void(const QList<QHostAddress>&)> done)
{
  if (nameserver) {
    auto* lookup = new QDnsLookup(QDnsLookup::A, name, *nameserver, context);
    QObject::connect(lookup, &QDnsLookup::finished, context, [lookup, done] {
      QList<QHostAddress> addresses;
      if (lookup->error() == QDnsLookup::NoError)
        for (const QDnsHostAddressRecord& record : lookup->hostAddressRecords()) addresses.append(record.value());
      // deleteLater, because this runs inside the lookup's own finished signal.
      lookup->deleteLater();
      done(addresses);
    });
    lookup->lookup();
    return;
  }
  QHostInfo::lookupHost(name, context, [done](const QHostInfo& info) {
    done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
  });
}

// --- THttpsGet ---------------------------------------------------------------------------------

THttpsGet::THttpsGet(std::optional<QHostAddress> nameserver, QObject* parent)
    : QObject(parent), FNameserver(std::move(nameserver))
{
  // The timer starts once in Get and not in Request, so one time limit covers every redirect.
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, [this] { Done(Failure(Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "no answer in time")))); });
}

// FinalUrl is the URL in use when the failure happened, so after a redirect it shows the later
// address.
THttpsGet::TReply THttpsGet::Failure(const QString& error) const
{
  TReply reply;
  reply.Error = error;
  reply.FinalUrl = FUrl;
  return reply;
}

void THttpsGet::Get(const QUrl& url, int timeoutMs, std::function<void(const TReply&)> done)
{
  FDone = std::move(done);
  FTimer.start(timeoutMs);
  Request(url);
}

// Runs for the first URL and for each redirect. Cutting the old socket off before abort keeps its
// disconnected and error signals from reaching this object. deleteLater is needed because this can
// run from inside that socket's readyRead handler, through Received, Complete and then Request.
void THttpsGet::Request(const QUrl& url)
{
  FUrl = url;
  FBuffer.clear();
  FTlsError.clear();
  if (FSocket) {
    FSocket->disconnect(this);
    FSocket->abort();
    FSocket->deleteLater();
  }
  if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
    Done(Failure(Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "not a secure (https) address"))));
    return;
  }
  if (!FNameserver) {
    Connect(url.host());  // the socket asks the system's resolver and tries each address
    return;
  }
  // The timer may fire during the lookup. Done then sets FFinished, and this answer is ignored.
  LookUpHost(this, FNameserver, url.host(), [this](const QList<QHostAddress>& addresses) {
    if (FFinished) return;
    if (addresses.isEmpty())
      Done(Failure(Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "host not found"))));
    else
      Connect(addresses.first().toString());
  });
}

// target may be an IP address. The third argument of connectToHostEncrypted is the name the
// certificate is checked against, so it stays the URL's host.
void THttpsGet::Connect(const QString& target)
{
  if (FFinished) return;
  FSocket = new QSslSocket(this);
  connect(FSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    // The errors are not ignored, so the handshake fails and errorOccurred follows. Its handler
    // uses this text for the message.
    FTlsError = SslErrorsText(errors);  // not ignored: the handshake fails
  });
  connect(FSocket, &QSslSocket::encrypted, this, [this] {
    QByteArray target = FUrl.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (FUrl.hasQuery()) target += '?' + FUrl.query(QUrl::FullyEncoded).toLatin1();
    FSocket->write("GET " + target + " HTTP/1.1\r\nHost: " + FUrl.host(QUrl::FullyEncoded).toLatin1() +
                   "\r\nUser-Agent: Tarvex\r\nAccept: application/xml, text/xml, */*\r\nConnection: close\r\n\r\n");
  });
  connect(FSocket, &QSslSocket::readyRead, this, &THttpsGet::Received);
  connect(FSocket, &QSslSocket::disconnected, this, &THttpsGet::Closed);
  connect(FSocket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    // With "Connection: close" this is the normal end of a reply. Closed decides whether the reply
    // was whole.
    if (error == QAbstractSocket::RemoteHostClosedError) return;  // the end of the reply
    if (error == QAbstractSocket::HostNotFoundError)
      Done(Failure(Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "host not found"))));
    else if (!FTlsError.isEmpty())
      Done(Failure(Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "the certificate is not valid: %1")).arg(FTlsError)));
    else
      Done(Failure(FSocket->errorString()));
  });
  const int port = FUrl.port(443);
  FSocket->connectToHostEncrypted(target, static_cast<quint16>(port), FUrl.host());
}

// Tries to complete the reply on every read. Complete may start a redirect, which replaces
// FSocket.
void THttpsGet::Received()
{
  if (FFinished || !FSocket) return;
  FBuffer += FSocket->readAll();
  TReply reply;
  if (Complete(reply)) Done(reply);
}

void THttpsGet::Closed()
{
  if (FFinished || !FSocket) return;
  QSslSocket* closing = FSocket;
  // Reads the last bytes while the socket is no longer connected. That is what lets a reply
  // without a length count as whole in Complete.
  FBuffer += FSocket->readAll();
  TReply reply;
  if (Complete(reply)) {
    Done(reply);
    return;
  }
  // Comparing with the saved pointer tells a redirect, which replaced FSocket, apart from a reply
  // cut short.
  if (FSocket != closing) return;  // a redirect: the next request runs
  Done(Failure(Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "the server closed the connection"))));
}

// Whether the reply in the buffer is whole (or known to be bad); fills the reply then. Follows a
// redirect itself, answering false.
bool THttpsGet::Complete(TReply& reply)
{
  reply.FinalUrl = FUrl;
  const qsizetype end = FBuffer.indexOf("\r\n\r\n");
  if (end < 0) {
    if (FBuffer.size() > MaxHeader) {
      reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "a reply header longer than 64 KiB"));
      return true;
    }
    return false;
  }
  const QList<QByteArray> lines = FBuffer.left(end).split('\n');
  // "HTTP/1.1 301 Moved" splits into "HTTP/1.1", "301" and "Moved", which gives code 301.
  const QList<QByteArray> status = lines.first().trimmed().split(' ');
  if (status.size() < 2 || !status[0].startsWith("HTTP/1.")) {
    reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "not an HTTP reply"));
    return true;
  }
  const int code = status[1].toInt();
  qsizetype length = -1;
  bool chunked = false;
  QByteArray location;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
      bool ok = false;
      length = value.toLongLong(&ok);
      // A length that does not parse, or is negative, is treated as missing.
      if (!ok || length < 0) length = -1;
    } else if (name == "transfer-encoding") {
      chunked = value.toLower().contains("chunked");
    } else if (name == "location") {
      location = value;
    }
  }
  if (code >= 300 && code < 400 && code != 304) {
    const QUrl next = FUrl.resolved(QUrl::fromEncoded(location, QUrl::StrictMode));
    if (location.isEmpty() || !next.isValid()) {
      reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "a redirect without a valid address"));
      return true;
    }
    if (next.scheme() != QLatin1String("https")) {
      reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "a redirect to an address that is not secure (%1)")).arg(next.toDisplayString());
      return true;
    }
    // The counter is checked after it is raised, so the fourth redirect fails and at most three
    // are followed.
    if (++FRedirects > 3) {
      reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "too many redirects"));
      return true;
    }
    // Returning false keeps Received and Closed from reporting. The new request reports later.
    Request(next);
    return false;
  }
  if (code != 200) {
    reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "the server answered %1")).arg(code);
    return true;
  }
  const QByteArray body = FBuffer.mid(end + 4);
  // The raw chunked body may be up to four times MaxBody to leave room for the chunk framing. The
  // decoded size is checked against MaxBody in the loop.
  if (length > MaxBody || body.size() > (chunked ? 4 * MaxBody : MaxBody)) {
    reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "the file is larger than 1 MiB"));
    return true;
  }
  if (chunked) {
    QByteArray decoded;
    qsizetype at = 0;
    // Decodes the whole body again on each call and returns false to wait for more bytes when a
    // size line or chunk is incomplete. For example, "5\r\nhello\r\n0\r\n" gives size 5 and
    // "hello" with at = 10, then size 0 ends the loop. A trailer after the 0 chunk is not waited
    // for.
    for (;;) {
      const qsizetype eol = body.indexOf("\r\n", at);
      if (eol < 0) return false;
      bool ok = false;
      const qsizetype size = body.mid(at, eol - at).split(';').first().trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0) {
        reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "a malformed reply"));
        return true;
      }
      if (size == 0) break;
      if (decoded.size() + size > MaxBody) {
        reply.Error = Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "the file is larger than 1 MiB"));
        return true;
      }
      if (body.size() < eol + 2 + size + 2) return false;
      decoded += body.mid(eol + 2, size);
      at = eol + 2 + size + 2;
    }
    reply.Ok = true;
    reply.Body = decoded;
    return true;
  }
  if (length >= 0) {
    // Bytes beyond the stated length are dropped.
    if (body.size() < length) return false;
    reply.Ok = true;
    reply.Body = body.left(length);
    return true;
  }
  // No length: the body runs to the end of the connection.
  if (FSocket && FSocket->state() == QAbstractSocket::ConnectedState) return false;
  reply.Ok = true;
  reply.Body = body;
  return true;
}

// The only place a reply is reported. FFinished stays true, so the timer, late socket signals and
// lookup answers cannot report a second time.
void THttpsGet::Done(TReply reply)
{
  if (FFinished) return;
  FFinished = true;
  FTimer.stop();
  if (FSocket) {
    FSocket->disconnect(this);
    FSocket->abort();
  }
  if (FDone) FDone(reply);
}

// --- TPop3Probe --------------------------------------------------------------------------------

TPop3Probe::TPop3Probe(std::optional<QHostAddress> nameserver, QObject* parent)
    : QObject(parent), FNameserver(std::move(nameserver))
{
  FTimer.setSingleShot(true);
  // A precise timer, so the timeout ends close to the time asked for.
  FTimer.setTimerType(Qt::PreciseTimer);
  connect(&FTimer, &QTimer::timeout, this, [this] { Done(NoServer, Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "no answer in time"))); });
}

void TPop3Probe::Probe(const QString& host, quint16 port, bool implicitTls, int timeoutMs,
                       std::function<void(const TResult&)> done)
{
  FHost = host;
  FPort = port;
  FImplicit = implicitTls;
  FDone = std::move(done);
  FTimer.start(timeoutMs);
  if (!FNameserver) {
    Connect(host);  // the socket asks the system's resolver and tries each address
    return;
  }
  LookUpHost(this, FNameserver, host, [this](const QList<QHostAddress>& addresses) {
    if (FStep == TStep::Finished) return;
    if (addresses.isEmpty())
      Done(NoServer, Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "host not found")));
    else
      Connect(addresses.first().toString());
  });
}

void TPop3Probe::Connect(const QString& target)
{
  if (FStep == TStep::Finished) return;
  FSocket = new QSslSocket(this);
  // Set before connecting, so both the implicit TLS handshake and a later STLS handshake check the
  // certificate against FHost even when target is an address.
  FSocket->setPeerVerifyName(FHost);
  connect(FSocket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
    FTlsError = SslErrorsText(errors);  // not ignored: the handshake fails
  });
  // Only an STLS upgrade reaches this in the Handshake step. With implicit TLS, encryption ends
  // while still in Greeting, and the "+OK" greeting then reports Tls.
  connect(FSocket, &QSslSocket::encrypted, this, [this] {
    if (FStep == TStep::Handshake) {
      Done(Stls);
      return;
    }
  });
  connect(FSocket, &QSslSocket::readyRead, this, &TPop3Probe::Received);
  connect(FSocket, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
    // A recorded certificate error wins over the socket error code, so a server that closes after
    // a rejected certificate counts as BadCertificate and not NoServer.
    if (!FTlsError.isEmpty() || error == QAbstractSocket::SslHandshakeFailedError) {
      Done(BadCertificate, FTlsError.isEmpty() ? FSocket->errorString() : FTlsError);
      return;
    }
    switch (error) {
      case QAbstractSocket::HostNotFoundError: Done(NoServer, Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "host not found"))); break;
      case QAbstractSocket::ConnectionRefusedError: Done(NoServer, Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "connection refused"))); break;
      case QAbstractSocket::RemoteHostClosedError: Done(NoServer, Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "the server closed the connection"))); break;
      default: Done(NoServer, FSocket->errorString()); break;
    }
  });
  if (FImplicit)
    FSocket->connectToHostEncrypted(target, FPort, FHost);
  else
    FSocket->connectToHost(target, FPort);
}

// Takes one line ending in LF, with a CR before it dropped. A partial line stays in the buffer
// until more bytes arrive.
bool TPop3Probe::TakeLine(QByteArray& line)
{
  const qsizetype eol = FBuffer.indexOf('\n');
  if (eol < 0) return false;
  line = FBuffer.left(eol);
  if (line.endsWith('\r')) line.chop(1);
  FBuffer.remove(0, eol + 1);
  return true;
}

void TPop3Probe::Received()
{
  if (FStep == TStep::Finished || !FSocket) return;
  FBuffer += FSocket->readAll();
  // The check counts bytes not yet taken as lines, so one endless line also ends the probe.
  if (FBuffer.size() > MaxProbeReply) {
    Done(NoServer, Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "not a POP3 server")));
    return;
  }
  QByteArray line;
  // On port 110: "+OK ready" sends CAPA, "+OK" starts the list, "USER", "STLS" and "." send STLS,
  // and "+OK" starts the handshake. When that handshake succeeds the result is Stls.
  while (FStep != TStep::Finished && TakeLine(line)) {
    switch (FStep) {
      case TStep::Greeting:
        if (!line.startsWith("+OK")) {
          Done(NoServer, Tr(QT_TRANSLATE_NOOP("TSettingsSearch", "not a POP3 server")));
          return;
        }
        if (FImplicit) {
          Done(Tls);
          return;
        }
        FSocket->write("CAPA\r\n");
        FStep = TStep::Capa;
        break;
      case TStep::Capa:
        if (!line.startsWith("+OK")) {
          Done(PlainOnly);  // no CAPA: no STLS listed
          return;
        }
        FStep = TStep::CapaLines;
        break;
      case TStep::CapaLines:
        if (line == ".") {
          if (!FOffersStls) {
            Done(PlainOnly);
            return;
          }
          FSocket->write("STLS\r\n");
          FStep = TStep::Stls;
        } else if (line.trimmed().toUpper() == "STLS") {
          FOffersStls = true;
        }
        break;
      case TStep::Stls:
        if (!line.startsWith("+OK")) {
          Done(PlainOnly);
          return;
        }
        FStep = TStep::Handshake;
        // Plain bytes left after the "+OK" are thrown away, and the loop stops here, because
        // everything after this arrives encrypted.
        FBuffer.clear();
        FSocket->startClientEncryption();
        return;
      case TStep::Handshake:
      case TStep::Finished:
        return;
    }
  }
}

// QUIT is sent only to a server that behaved as POP3 and is still connected, and flush pushes it
// out before abort. For NoServer and BadCertificate the socket is just aborted.
void TPop3Probe::Done(TOutcome outcome, const QString& detail)
{
  if (FStep == TStep::Finished) return;
  FStep = TStep::Finished;
  FTimer.stop();
  if (FSocket) {
    FSocket->disconnect(this);
    if (FSocket->state() == QAbstractSocket::ConnectedState && (outcome == Tls || outcome == Stls || outcome == PlainOnly))
    {
      FSocket->write("QUIT\r\n");
      FSocket->flush();
    }
    FSocket->abort();
  }
  if (FDone) FDone({outcome, detail});
}
