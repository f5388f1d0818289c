#pragma once

// The network errands of the settings search: a host name's addresses, one HTTPS GET and one POP3
// probe. Each lives on the event loop and reports once through its callback; deleting it stops
// it without a report.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

// The addresses of a host name: through the DNS server given (A records), or the system's
// resolver when none is given. An empty list when the name has none.
void LookUpHost(QObject* context, const std::optional<QHostAddress>& nameserver, const QString& name,
                std::function<void(const QList<QHostAddress>&)> done);

// One HTTPS GET: the certificate must verify for the URL's host; redirects are followed to
// https:// addresses only, at most three of them; the body may be 1 MiB at most.
class THttpsGet : public QObject {
  Q_OBJECT
public:
  static constexpr qsizetype MaxBody = 1024 * 1024;
  struct TReply {
    bool Ok = false;
    QByteArray Body;
    QString Error;  // why not, for the user
    QUrl FinalUrl;  // after redirects
  };
  THttpsGet(std::optional<QHostAddress> nameserver, QObject* parent);
  void Get(const QUrl& url, int timeoutMs, std::function<void(const TReply&)> done);

private:
  void Request(const QUrl& url);
  void Connect(const QString& target);  // an address, or a name for the system's resolver
  void Received();
  void Closed();
  void Done(TReply reply);
  TReply Failure(const QString& error) const;
  bool Complete(TReply& reply);

  std::optional<QHostAddress> FNameserver;
  std::function<void(const TReply&)> FDone;
  QUrl FUrl;
  int FRedirects = 0;
  QPointer<QSslSocket> FSocket;
  QByteArray FBuffer;
  QString FTlsError;
  QTimer FTimer;
  bool FFinished = false;
};

// Whether a POP3 server answers at a host and port, and how securely: TLS from the first byte
// (port 995), or plain with STLS in its CAPA reply (port 110). The probe sends CAPA, STLS and
// QUIT, never a user name or password.
class TPop3Probe : public QObject {
  Q_OBJECT
public:
  enum TOutcome { NoServer, Tls, Stls, PlainOnly, BadCertificate };
  struct TResult {
    TOutcome Outcome = NoServer;
    QString Detail;  // for NoServer and BadCertificate: why, for the user
  };
  TPop3Probe(std::optional<QHostAddress> nameserver, QObject* parent);
  void Probe(const QString& host, quint16 port, bool implicitTls, int timeoutMs,
             std::function<void(const TResult&)> done);

private:
  void Connect(const QString& target);  // an address, or a name for the system's resolver
  void Received();
  void Done(TOutcome outcome, const QString& detail = {});
  bool TakeLine(QByteArray& line);

  enum class TStep { Greeting, Capa, CapaLines, Stls, Handshake, Finished };
  std::optional<QHostAddress> FNameserver;
  std::function<void(const TResult&)> FDone;
  QString FHost;
  quint16 FPort = 0;
  bool FImplicit = false;
  bool FOffersStls = false;
  TStep FStep = TStep::Greeting;
  QPointer<QSslSocket> FSocket;
  QByteArray FBuffer;
  QString FTlsError;
  QTimer FTimer;
};
