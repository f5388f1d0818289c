#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the search for an address's POP3 settings found, and where.
struct TFoundSettings {
  enum TSource { srcNone, srcTable, srcAutoconfig, srcDnsSrv, srcMx, srcProbe };
  bool Found = false;
  TSource Source = srcNone;
  std::string Address;
  std::string Host;
  int Port = 0;
  int Security = 0;             // as TPOP3Session::TSecurity (0 none ... 3 TLS from the start)
  std::string UserName;
  std::string SourceDetail;     // the file's address, the DNS name, the MX host or the probed host
  std::string ProviderName;     // when the built-in table knows the provider
  std::string EnablePopPage;
  std::string AppPasswordPage;
  bool NeedsAppPassword = false;
  bool BrowserSignInOnly = false;
  // The issuer of a browser sign-in that the server belongs to (TOAuthIssuer::Id), empty when none.
  std::string OAuthIssuer;
  int MinIntervalMinutes = 0;
  // The server speaks no TLS at all: the password would cross the network in clear text. Such
  // settings are taken only once the user has agreed to that.
  bool ClearText = false;
  std::string Failure;          // when nothing was found: why, for the user (UTF-8)
  std::vector<std::string> Notes;  // what was passed over on the way and why (UTF-8)
  std::string RejectedCertificate; // the first server refused for its certificate, and why (UTF-8)
  qint64 ElapsedMs = 0;
};

// The POP3 server of a configuration file in the format mail clients use (clientConfig /
// emailProvider / incomingServer type="pop3"), with the address's placeholders filled in.
// Nothing when the file is malformed or names no usable POP3 server.
std::optional<TFoundSettings> ParseAutoconfig(const QByteArray& xml, const std::string& address);

// Where the settings came from, one phrase for the user: "the built-in list of providers (Gmail)".
QString DescribeSource(const TFoundSettings& found);
// How secure the connection will be: "TLS from the start: the password is encrypted".
QString DescribeSecurity(int security);
// "the search keyword of a source" for scripts: table, autoconfig, srv, mx, probe.
const char* SourceKeyword(TFoundSettings::TSource source);

// The search for an address's settings, in this order, the first source that answers winning:
// the built-in table of providers; the domain's configuration file over HTTPS (autoconfig.DOMAIN,
// then DOMAIN/.well-known); DNS SRV records _pop3s._tcp then _pop3._tcp; the domain's MX hosts
// against the table; probing pop., pop3., mail. and the domain itself (TLS on 995, then STLS on
// 110). Everything runs on the event loop; the search ends within its deadline (12 s).
// Certificates are checked against the system's authorities (and those the default TLS
// configuration adds) and the host name, always.
class TSettingsSearch : public QObject {
  Q_OBJECT
public:
  explicit TSettingsSearch(QObject* parent = nullptr);
  ~TSettingsSearch() override;

  // The DNS server to ask for every name instead of the system's resolver (port 53). By default
  // the address in TARVEX_TEST_DNS, meant for tests; none when that is unset.
  void SetNameserver(const QHostAddress& server) { FNameserver = server; }
  void SetDeadlineMs(int ms) { FDeadlineMs = ms; }

  // Starts a search (a running one is cancelled first). Finished is emitted once, later, from the
  // event loop, unless the search is cancelled.
  void Start(const std::string& address);
  void Cancel();
  bool Running() const { return FRunning; }
  const TFoundSettings& Result() const { return FResult; }

  // Runs a whole search in a nested event loop and answers what it found.
  static TFoundSettings Find(const std::string& address);

signals:
  void Finished();
  // What the search asks now, for a busy line: "Asking autoconfig.example.org ..."
  void Progress(const QString& text);

private:
  struct TState;
  void Decide();
  void StartProbes();
  void Finish(TFoundSettings found);
  void Fail(const std::string& why);
  TFoundSettings FromProvider(const struct TProvider& provider, TFoundSettings::TSource source,
                              const std::string& detail) const;
  void AddProviderFacts(TFoundSettings& found) const;

  std::optional<QHostAddress> FNameserver;
  int FDeadlineMs = 12000;
  bool FRunning = false;
  TFoundSettings FResult;
  std::unique_ptr<TState> FState;
};
