/*
 * Looks up the POP3 settings for an e-mail address by asking several sources at once and choosing
 * by a fixed priority, not by which one answers first. Start checks the address and the built-in
 * provider table at once. Otherwise it launches two HTTPS configuration-file fetches, two SRV
 * lookups and one MX lookup into TState::First; each callback fills its own slot and calls Decide.
 * Decide walks the slots in order and finishes with the first Ok slot once every slot before it
 * has failed; when all five fail it starts the POP3 probes and judges them the same way. Every
 * callback checks a generation number so that a cancelled or replaced search ignores late replies,
 * and Finish reports through a queued Finished signal.
 */
#include "account/SettingsSearch.h"

#include "account/OAuthIssuers.h"
#include "account/ProviderTable.h"
#include "account/SearchNet.h"

#include <QCoreApplication>
#include <QDnsLookup>
#include <QEventLoop>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>

namespace {

// How long each source may take: the configuration files and DNS together, then the probes with
// what is left of the whole search.
constexpr int FirstSourcesMs = 5000;

QString U(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Accepts dot-separated labels of 1 to 63 characters that start with a letter, digit or
// underscore, may hold hyphens inside and end with a letter or digit, with 1 to 253 characters
// overall and one optional trailing dot. 'pop.example.org.' passes; 'pop..example.org',
// '-pop.example.org' and the empty string do not.
bool IsHostName(const QString& host)
{
  static const QRegularExpression name(
      QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9_]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9_]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*\\.?$"));
  return name.match(host).hasMatch();
}

QString Fill(QString text, const std::string& address)
{
  const auto at = address.rfind('@');
  text.replace(QLatin1String("%EMAILADDRESS%"), U(address));
  text.replace(QLatin1String("%EMAILLOCALPART%"), U(address.substr(0, at)));
  text.replace(QLatin1String("%EMAILDOMAIN%"), U(at == std::string::npos ? std::string() : address.substr(at + 1)));
  return text;
}

}  // namespace

// Works in two passes: it first collects every incomingServer element of type pop3, wherever it
// sits below the root, and then picks one. The first start element must be clientConfig, and any
// XML error rejects the whole file. Among the usable entries, the first one with SSL or STARTTLS
// wins at once. A plain entry is kept only as a fallback in case no encrypted one follows, and
// entries with any other socket type are passed over.
std::optional<TFoundSettings> ParseAutoconfig(const QByteArray& data, const std::string& address)
{
  QXmlStreamReader xml(data);
  // Raw texts of one incomingServer, kept before any validation or placeholder filling.
  struct TEntry {
    QString Host, Port, Socket, User;
    QStringList Authentication;
    int Interval = 0;
  };
  std::vector<TEntry> entries;
  bool root = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (!root) {
      if (xml.name() != QLatin1String("clientConfig")) return std::nullopt;
      root = true;
      continue;
    }
    if (xml.name() != QLatin1String("incomingServer") ||
        xml.attributes().value(QLatin1String("type")) != QLatin1String("pop3"))
      continue;
    TEntry entry;
    // depth counts the open elements inside incomingServer, starting at 1 for incomingServer
    // itself, so the loop ends at its matching end element. Unknown child elements are only
    // counted, which skips them together with their contents.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
      xml.readNext();
      if (xml.isEndElement()) {
        --depth;
      } else if (xml.isStartElement()) {
        ++depth;
        const auto name = xml.name();
        if (name == QLatin1String("checkInterval")) {
          // A missing or non-numeric minutes attribute yields 0.
          entry.Interval = xml.attributes().value(QLatin1String("minutes")).toInt();
        } else if (name == QLatin1String("authentication")) {
          // Every authentication element is collected, so that all the methods the server offers
          // can be compared below.
          entry.Authentication.append(xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed());
          --depth;  // readElementText consumed the end element
        } else if (name == QLatin1String("hostname") || name == QLatin1String("port") ||
                   name == QLatin1String("socketType") || name == QLatin1String("username")) {
          const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
          --depth;  // readElementText consumed the end element
          if (name == QLatin1String("hostname")) entry.Host = value;
          else if (name == QLatin1String("port")) entry.Port = value;
          else if (name == QLatin1String("socketType")) entry.Socket = value;
          else entry.User = value;
        }
      }
    }
    entries.push_back(entry);
  }
  // A file in which no start element ever appeared, an empty one for instance, also gives nothing.
  if (xml.hasError() || !root) return std::nullopt;

  std::optional<TFoundSettings> plain;
  for (const TEntry& entry : entries) {
    TFoundSettings found;
    found.Address = address;
    // The host may carry placeholders itself, so it is checked only after filling: '%EMAILDOMAIN%'
    // becomes 'example.org'.
    const QString host = Fill(entry.Host, address);
    bool portOk = false;
    const int port = entry.Port.toInt(&portOk);
    // A bad host, a port that is not a number, or a port outside 1..65535 skips this entry without
    // rejecting the file.
    if (!IsHostName(host) || !portOk || port < 1 || port > 65535) continue;
    found.Host = S(host);
    found.Port = port;
    // Without a username element, the whole address is the login name.
    found.UserName = S(entry.User.isEmpty() ? U(address) : Fill(entry.User, address));
    // Held to 0..1440 minutes, one day; a file that asks for 2000 gets 1440.
    found.MinIntervalMinutes = std::clamp(entry.Interval, 0, 24 * 60);
    found.Found = true;
    found.Source = TFoundSettings::srcAutoconfig;
    // A server that takes OAuth 2.0 alone wants the browser's sign-in, not a password.
    found.BrowserSignInOnly = !entry.Authentication.isEmpty() &&
                              std::all_of(entry.Authentication.begin(), entry.Authentication.end(),
                                          [](const QString& a) { return a.compare(QLatin1String("OAuth2"), Qt::CaseInsensitive) == 0; });
    // SSL maps to security 3 (TLS from the start) and STARTTLS to 2, on the same scale
    // DescribeSecurity uses.
    if (entry.Socket.compare(QLatin1String("SSL"), Qt::CaseInsensitive) == 0) {
      found.Security = 3;
      return found;
    }
    if (entry.Socket.compare(QLatin1String("STARTTLS"), Qt::CaseInsensitive) == 0) {
      found.Security = 2;
      return found;
    }
    // Only the first plain entry is kept, and the loop goes on looking for an encrypted one;
    // ClearText marks it so the caller can ask the user before using it.
    if (entry.Socket.compare(QLatin1String("plain"), Qt::CaseInsensitive) == 0 && !plain) {
      found.Security = 0;
      found.ClearText = true;
      plain = found;
    }
  }
  // Empty when no entry had an accepted socket type.
  return plain;
}

// One fixed keyword per source; srcNone and any value outside the cases give 'none'.
const char* SourceKeyword(TFoundSettings::TSource source)
{
  switch (source) {
    case TFoundSettings::srcTable: return "table";
    case TFoundSettings::srcAutoconfig: return "autoconfig";
    case TFoundSettings::srcDnsSrv: return "srv";
    case TFoundSettings::srcMx: return "mx";
    case TFoundSettings::srcProbe: return "probe";
    case TFoundSettings::srcNone: break;
  }
  return "none";
}

// Picks ProviderName or SourceDetail depending on the source; srcNone gives an empty string.
QString DescribeSource(const TFoundSettings& found)
{
  const QString provider = U(found.ProviderName);
  const QString detail = U(found.SourceDetail);
  switch (found.Source) {
    case TFoundSettings::srcTable:
      return TSettingsSearch::tr("the built-in list of providers (%1)").arg(provider);
    case TFoundSettings::srcAutoconfig:
      return TSettingsSearch::tr("the domain's configuration file %1").arg(detail);
    case TFoundSettings::srcDnsSrv:
      return TSettingsSearch::tr("the DNS record %1").arg(detail);
    case TFoundSettings::srcMx:
      return TSettingsSearch::tr("the domain's mail server %1, which is %2's").arg(detail, provider);
    case TFoundSettings::srcProbe:
      return TSettingsSearch::tr("a server that answered at %1").arg(detail);
    case TFoundSettings::srcNone: break;
  }
  return {};
}

// Levels 3, 2 and 1 have their own texts; 0 and any other value are described as unencrypted.
QString DescribeSecurity(int security)
{
  switch (security) {
    case 3: return TSettingsSearch::tr("TLS from the start: the password and the mail are encrypted");
    case 2: return TSettingsSearch::tr("STLS: the connection is encrypted before the password is sent");
    case 1: return TSettingsSearch::tr("STLS only when the server offers it: the password can travel in clear text");
    default: return TSettingsSearch::tr("no encryption: the password travels in clear text");
  }
}

// --- the search --------------------------------------------------------------------------------

namespace {

// A source stays Pending until it answers or the deadline passes; Decide waits on Pending items
// and skips Failed ones.
enum class TStatus { Pending, Failed, Ok };

struct TItem {
  TStatus Status = TStatus::Pending;
  TFoundSettings Found;
};

}  // namespace

// Everything one search run owns. Context is handed to every lookup, request and probe of the run,
// so releasing it and deleting it later drops them together. Generation ties callbacks to this
// run, and Done, set by Finish, silences callbacks that arrive before the state is freed.
struct TSettingsSearch::TState {
  std::unique_ptr<QObject> Context = std::make_unique<QObject>();
  std::string Address, Domain;
  QElapsedTimer Clock;
  QTimer Deadline;
  // The configuration files (2), the SRV records (2) and the MX hosts, in their order.
  std::array<TItem, 5> First;
  // Set once StartProbes has run; Decide then judges Tls and Plain instead of starting them.
  bool Probing = false;
  std::vector<std::string> ProbeHosts;
  std::vector<TItem> Tls;    // per probe host: TLS from the start on 995
  std::vector<TItem> Plain;  // per probe host: 110, with or without STLS
  int Generation = 0;
  // Set by the deadline; Decide then fails instead of starting the probes.
  bool TimedOut = false;
  bool Done = false;
};

namespace {
// Shared by all searches in the process, so each run gets a higher number than the runs before it.
int NextGeneration = 0;
}

// TARVEX_TEST_DNS must hold an IP address; a value that does not parse leaves FNameserver empty,
// and the system resolver stays in use.
TSettingsSearch::TSettingsSearch(QObject* parent) : QObject(parent)
{
  const QByteArray dns = qgetenv("TARVEX_TEST_DNS");
  if (!dns.isEmpty()) {
    const QHostAddress server(QString::fromLatin1(dns));
    if (!server.isNull()) FNameserver = server;
  }
}

TSettingsSearch::~TSettingsSearch() = default;

// Stops the deadline and hands Context to deleteLater, which lets any object still delivering a
// signal finish first. Resetting FState makes every pending callback's alive check fail.
void TSettingsSearch::Cancel()
{
  FRunning = false;
  if (FState) {
    FState->Deadline.stop();
    QObject* context = FState->Context.release();
    context->deleteLater();
    FState.reset();
  }
}

// Turns a table entry into settings. A provider marked NoPop3 gives Found false with the
// provider's explanation in Failure. FState must exist for the address, so this runs only during a
// search.
TFoundSettings TSettingsSearch::FromProvider(const TProvider& provider, TFoundSettings::TSource source,
                                             const std::string& detail) const
{
  TFoundSettings found;
  found.Address = FState->Address;
  found.Source = source;
  found.SourceDetail = detail;
  found.ProviderName = std::string(provider.Name);
  if (provider.NoPop3) {
    found.Failure = NoPop3Text(provider);
    return found;
  }
  found.Found = true;
  found.Host = std::string(provider.Pop3Host);
  found.Port = provider.Port;
  found.Security = provider.Security;
  // Security 0 in the table means no TLS at all, hence ClearText.
  found.ClearText = provider.Security == 0;
  found.UserName = ProviderUserName(provider, FState->Address);
  found.EnablePopPage = std::string(provider.EnablePopPage);
  found.AppPasswordPage = std::string(provider.AppPasswordPage);
  found.NeedsAppPassword = provider.NeedsAppPassword;
  found.BrowserSignInOnly = provider.BrowserSignInOnly;
  found.MinIntervalMinutes = provider.MinIntervalMinutes;
  return found;
}

// Adds what the table knows about the server's provider, matched by host, to settings found
// elsewhere. Flags are combined with OR and the interval takes the larger value, so a stricter
// requirement is kept: a file asking for 5 minutes, for a provider listed with 10, ends with 10.
void TSettingsSearch::AddProviderFacts(TFoundSettings& found) const
{
  const TProvider* provider = FindProviderForHost(found.Host);
  if (!provider) return;
  found.ProviderName = std::string(provider->Name);
  found.EnablePopPage = std::string(provider->EnablePopPage);
  found.AppPasswordPage = std::string(provider->AppPasswordPage);
  found.NeedsAppPassword = found.NeedsAppPassword || provider->NeedsAppPassword;
  found.BrowserSignInOnly = found.BrowserSignInOnly || provider->BrowserSignInOnly;
  found.MinIntervalMinutes = std::max(found.MinIntervalMinutes, provider->MinIntervalMinutes);
  // Where the address was only a guess, the provider knows the user-name form.
  if (found.Source == TFoundSettings::srcDnsSrv || found.Source == TFoundSettings::srcProbe)
    found.UserName = ProviderUserName(*provider, found.Address);
}

// Does the synchronous part: cancels any earlier run, checks the address, tries the table, and
// otherwise launches the five first sources and the deadline.
void TSettingsSearch::Start(const std::string& address)
{
  Cancel();
  FResult = {};
  FRunning = true;
  FState = std::make_unique<TState>();
  TState& st = *FState;
  st.Generation = ++NextGeneration;
  st.Clock.start();
  st.Address = S(U(address).trimmed());
  const auto at = st.Address.rfind('@');
  if (at != std::string::npos) st.Domain = S(U(st.Address.substr(at + 1)).toLower());
  if (st.Domain.size() > 1 && st.Domain.back() == '.') st.Domain.pop_back();

  // Rejected: no '@', nothing before it, a domain that is not a host name, or a domain without a
  // dot such as 'localhost'.
  if (at == std::string::npos || at == 0 || !IsHostName(U(st.Domain)) || !U(st.Domain).contains(QLatin1Char('.'))) {
    Fail(S(tr("\"%1\" is not an e-mail address.").arg(U(st.Address))));
    return;
  }
  // 1. The built-in table.
  if (const TProvider* provider = FindProviderForAddressDomain(st.Domain)) {
    TFoundSettings found = FromProvider(*provider, TFoundSettings::srcTable, st.Domain);
    // The table knows the provider but it offers no POP3, so the search ends here with its reason.
    // The provider's name is set after Fail, which has just replaced the whole result.
    if (!found.Found) {
      Fail(found.Failure);
      FResult.ProviderName = found.ProviderName;
      return;
    }
    Finish(found);
    return;
  }

  const int generation = st.Generation;
  // True only while this very run is current and unfinished. Every callback tests it first,
  // because a Cancel, a Finish or a newer Start may have happened since the callback was queued.
  auto alive = [this, generation] { return FRunning && FState && FState->Generation == generation && !FState->Done; };
  QObject* context = st.Context.get();
  // One timer for the whole search, counted from now. Its handler turns everything still pending,
  // first sources and probes alike, into Failed, so that Decide can conclude from what has
  // answered.
  st.Deadline.setSingleShot(true);
  st.Deadline.setTimerType(Qt::PreciseTimer);
  connect(&st.Deadline, &QTimer::timeout, this, [this, alive] {
    if (!alive()) return;
    // Whatever has not answered by now is given up.
    for (TItem& item : FState->First)
      if (item.Status == TStatus::Pending) item.Status = TStatus::Failed;
    for (auto* list : {&FState->Tls, &FState->Plain})
      for (TItem& item : *list)
        if (item.Status == TStatus::Pending) item.Status = TStatus::Failed;
    FState->TimedOut = true;
    FResult.Notes.push_back(S(tr("The search stopped after %1 seconds.").arg(FDeadlineMs / 1000.0)));
    Decide();
  });
  st.Deadline.start(FDeadlineMs);
  // Each first source gets at most 5 s, less when the whole deadline is shorter: with a 3000 ms
  // deadline they get 3000 ms.
  const int firstMs = std::min(FirstSourcesMs, FDeadlineMs);
  const QString domain = U(st.Domain);

  // 2. The configuration files.
  const std::array<QUrl, 2> urls = [&] {
    // Only the first URL carries the address as a query item; the displayed forms below drop the
    // query.
    QUrl first(QStringLiteral("https://autoconfig.%1/mail/config-v1.1.xml").arg(domain));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("emailaddress"), U(st.Address));
    first.setQuery(query);
    return std::array<QUrl, 2>{first,
                               QUrl(QStringLiteral("https://%1/.well-known/autoconfig/mail/config-v1.1.xml").arg(domain))};
  }();
  emit Progress(tr("Asking %1 ...").arg(urls[0].host()));
  for (int i = 0; i < 2; ++i) {
    auto* get = new THttpsGet(FNameserver, context);
    // Slot i of First is 0 for autoconfig.DOMAIN and 1 for the .well-known path. A failed reply,
    // or one that parses to nothing, marks the slot Failed with a note; a usable one gets the
    // table's facts and is stored.
    get->Get(urls[i], firstMs, [this, alive, i, url = urls[i]](const THttpsGet::TReply& reply) {
      if (!alive()) return;
      TItem& item = FState->First[i];
      const QString where = url.toDisplayString(QUrl::RemoveQuery);
      std::optional<TFoundSettings> found;
      if (reply.Ok) found = ParseAutoconfig(reply.Body, FState->Address);
      if (found) {
        found->SourceDetail = S(reply.FinalUrl.toDisplayString(QUrl::RemoveQuery));
        // A redirect to another host is noted, because the settings then come from somewhere other
        // than the domain that was asked.
        if (reply.FinalUrl.host() != url.host())
          FResult.Notes.push_back(S(tr("%1 sent the search on to %2.").arg(where, reply.FinalUrl.toDisplayString(QUrl::RemoveQuery))));
        AddProviderFacts(*found);
        item.Found = *found;
        item.Status = TStatus::Ok;
      } else {
        item.Status = TStatus::Failed;
        FResult.Notes.push_back(S(reply.Ok ? tr("%1: no usable POP3 server in the file, or the file is malformed").arg(where)
                                           : tr("%1: %2").arg(where, reply.Error)));
      }
      Decide();
    });
  }

  // 3. SRV records.
  const std::array<QString, 2> services = {QStringLiteral("_pop3s._tcp.%1").arg(domain),
                                           QStringLiteral("_pop3._tcp.%1").arg(domain)};
  for (int i = 0; i < 2; ++i) {
    // Slots 2 and 3 hold _pop3s and _pop3. Each lookup gets its own single-shot timer, owned by
    // the lookup, so the slot is settled within firstMs whether or not the lookup finishes.
    auto* lookup = FNameserver ? new QDnsLookup(QDnsLookup::SRV, services[i], *FNameserver, context)
                               : new QDnsLookup(QDnsLookup::SRV, services[i], context);
    auto* timer = new QTimer(lookup);
    timer->setSingleShot(true);
    auto done = [this, alive, i, lookup, name = services[i]](bool timedOut) {
      if (!alive()) return;
      TItem& item = FState->First[2 + i];
      // Either the timer or the finished signal may come first; whichever does settles the slot,
      // and the later one returns here.
      if (item.Status != TStatus::Pending) return;
      item.Status = TStatus::Failed;
      QList<QDnsServiceRecord> records;
      if (!timedOut && lookup->error() == QDnsLookup::NoError) records = lookup->serviceRecords();
      // Lower priority first, and among equal priorities higher weight first; the sort is stable,
      // so equal records keep their order. Priority/weight pairs 10/5, 10/20 and 5/0 come out as
      // 5/0, 10/20, 10/5.
      std::stable_sort(records.begin(), records.end(), [](const QDnsServiceRecord& a, const QDnsServiceRecord& b) {
        return a.priority() != b.priority() ? a.priority() < b.priority() : a.weight() > b.weight();
      });
      for (const QDnsServiceRecord& record : records) {
        QString target = record.target();
        if (target.endsWith(QLatin1Char('.'))) target.chop(1);
        // An empty target stops the walk over this record set and leaves the slot Failed.
        if (target.isEmpty()) {
          FResult.Notes.push_back(S(tr("%1: the domain says it offers no such service").arg(name)));
          break;  // "." means no service at all
        }
        // Targets that are not host names, and port 0, are passed over for the next record.
        if (!IsHostName(target) || record.port() == 0) continue;
        TFoundSettings& found = item.Found;
        found.Found = true;
        found.Address = FState->Address;
        found.Source = TFoundSettings::srcDnsSrv;
        found.SourceDetail = S(name);
        found.Host = S(target);
        found.Port = record.port();
        // _pop3s means TLS from the start (3) and _pop3 means STLS (2). The login name is guessed
        // as the whole address until AddProviderFacts knows the provider.
        found.Security = i == 0 ? 3 : 2;
        found.UserName = FState->Address;
        AddProviderFacts(found);
        item.Status = TStatus::Ok;
        break;
      }
      Decide();
    };
    connect(lookup, &QDnsLookup::finished, this, [done] { done(false); });
    connect(timer, &QTimer::timeout, this, [done] { done(true); });
    timer->start(firstMs);
    lookup->lookup();
  }

  // 4. MX hosts against the table.
  {
    // Slot 4 takes the MX hosts by preference, lowest first, and the first one the table maps to a
    // POP3 provider wins. A matched provider without POP3 leaves a note and lets the next MX host
    // try.
    auto* lookup = FNameserver ? new QDnsLookup(QDnsLookup::MX, domain, *FNameserver, context)
                               : new QDnsLookup(QDnsLookup::MX, domain, context);
    auto* timer = new QTimer(lookup);
    timer->setSingleShot(true);
    auto done = [this, alive, lookup](bool timedOut) {
      if (!alive()) return;
      TItem& item = FState->First[4];
      if (item.Status != TStatus::Pending) return;
      item.Status = TStatus::Failed;
      QList<QDnsMailExchangeRecord> records;
      if (!timedOut && lookup->error() == QDnsLookup::NoError) records = lookup->mailExchangeRecords();
      std::stable_sort(records.begin(), records.end(), [](const QDnsMailExchangeRecord& a, const QDnsMailExchangeRecord& b) {
        return a.preference() < b.preference();
      });
      for (const QDnsMailExchangeRecord& record : records) {
        // The table is asked with the exchange name as DNS returns it, trailing dot included; only
        // SourceDetail gets the form without the dot.
        if (const TProvider* provider = FindProviderForMx(S(record.exchange()))) {
          QString mx = record.exchange();
          if (mx.endsWith(QLatin1Char('.'))) mx.chop(1);
          TFoundSettings found = FromProvider(*provider, TFoundSettings::srcMx, S(mx));
          if (!found.Found) {
            FResult.Notes.push_back(found.Failure);
            continue;
          }
          item.Found = found;
          item.Status = TStatus::Ok;
          break;
        }
      }
      Decide();
    };
    connect(lookup, &QDnsLookup::finished, this, [done] { done(false); });
    connect(timer, &QTimer::timeout, this, [done] { done(true); });
    timer->start(firstMs);
    lookup->lookup();
  }
}

// Called after every reply and by the deadline; it finishes only when the answer can no longer
// change. The first sources are taken strictly in slot order: while slot 0 is pending, an Ok in
// slot 3 waits, but once slots 0 to 2 have failed, slot 3 wins even while slot 4 is pending. With
// all five failed it starts the probes, unless the deadline has already passed.
void TSettingsSearch::Decide()
{
  if (!FRunning || !FState) return;
  TState& st = *FState;
  for (TItem& item : st.First) {
    if (item.Status == TStatus::Pending) return;
    if (item.Status == TStatus::Ok) {
      Finish(item.Found);
      return;
    }
  }
  if (!st.Probing) {
    if (st.TimedOut)
      Fail(S(tr("No POP3 server was found for %1.").arg(U(st.Domain))));
    else
      StartProbes();
    return;
  }
  // TLS from the start on 995 first, then STLS on 110, host by host; a server without TLS last.
  for (const auto* list : {&st.Tls, &st.Plain})
    for (const TItem& item : *list) {
      if (item.Status == TStatus::Pending) return;
      // A clear-text result does not end the walk, so every later item must settle before a server
      // without TLS can be chosen.
      if (item.Status == TStatus::Ok && !item.Found.ClearText) {
        Finish(item.Found);
        return;
      }
    }
  // Only when nothing encrypted succeeded is the first clear-text server taken, in host order.
  for (const TItem& item : st.Plain)
    if (item.Status == TStatus::Ok) {
      Finish(item.Found);
      return;
    }
  Fail(S(tr("No POP3 server was found for %1.").arg(U(st.Domain))));
}

// Starts two probes for each of four names, pop.DOMAIN, pop3.DOMAIN, mail.DOMAIN and DOMAIN: TLS
// on 995 and plain on 110, with results in Tls[h] and Plain[h] in the order of ProbeHosts. If the
// first sources took 5000 ms of a 12000 ms deadline, each probe gets 12000 - 5000 - 250 = 6750 ms,
// and never less than 1 ms.
void TSettingsSearch::StartProbes()
{
  TState& st = *FState;
  st.Probing = true;
  st.ProbeHosts = {"pop." + st.Domain, "pop3." + st.Domain, "mail." + st.Domain, st.Domain};
  // Both lists are sized before any probe starts, so every callback's index is valid.
  st.Tls.assign(st.ProbeHosts.size(), {});
  st.Plain.assign(st.ProbeHosts.size(), {});
  const int generation = st.Generation;
  auto alive = [this, generation] { return FRunning && FState && FState->Generation == generation && !FState->Done; };
  // The probes give up a little before the whole search does, so that each can say so.
  const int timeoutMs = static_cast<int>(std::max<qint64>(1, FDeadlineMs - st.Clock.elapsed() - 250));
  emit Progress(tr("Trying %1 ...").arg(U(st.ProbeHosts.front())));
  for (std::size_t h = 0; h < st.ProbeHosts.size(); ++h) {
    for (bool tls : {true, false}) {
      auto* probe = new TPop3Probe(FNameserver, st.Context.get());
      const std::string host = st.ProbeHosts[h];
      const int port = tls ? 995 : 110;
      probe->Probe(U(host), static_cast<quint16>(port), tls, timeoutMs,
                   [this, alive, h, tls, host, port](const TPop3Probe::TResult& result) {
        if (!alive()) return;
        // A second reply for the same item, or one after the deadline has marked it Failed, is
        // ignored.
        TItem& item = (tls ? FState->Tls : FState->Plain)[h];
        if (item.Status != TStatus::Pending) return;
        const QString where = QStringLiteral("%1:%2").arg(U(host)).arg(port);
        switch (result.Outcome) {
          case TPop3Probe::Tls:
          case TPop3Probe::Stls:
          case TPop3Probe::PlainOnly: {
            TFoundSettings& found = item.Found;
            found.Found = true;
            found.Address = FState->Address;
            found.Source = TFoundSettings::srcProbe;
            found.SourceDetail = S(where);
            found.Host = host;
            found.Port = port;
            // Tls maps to 3, Stls to 2, and PlainOnly to 0 with ClearText set, which Decide ranks
            // last.
            found.Security = result.Outcome == TPop3Probe::Tls ? 3 : result.Outcome == TPop3Probe::Stls ? 2 : 0;
            found.ClearText = result.Outcome == TPop3Probe::PlainOnly;
            found.UserName = FState->Address;
            AddProviderFacts(found);
            item.Status = TStatus::Ok;
            if (found.ClearText)
              FResult.Notes.push_back(S(tr("%1: the server offers no TLS; the password would travel in clear text").arg(where)));
            break;
          }
          case TPop3Probe::BadCertificate:
            item.Status = TStatus::Failed;
            FResult.Notes.push_back(S(tr("%1: the certificate is not valid for this name, not used: %2").arg(where, result.Detail)));
            // Only the first refused certificate is also kept as its own field of the result.
            if (FResult.RejectedCertificate.empty()) FResult.RejectedCertificate = FResult.Notes.back();
            break;
          case TPop3Probe::NoServer:
            item.Status = TStatus::Failed;
            // A name that does not resolve is expected for most of the guessed hosts and leaves no
            // note; the detail is compared with the translated text.
            if (result.Detail != tr("host not found"))
              FResult.Notes.push_back(S(tr("%1: %2").arg(where, result.Detail)));
            break;
        }
        Decide();
      });
    }
  }
}

// Takes found as the result but keeps the notes and the refused certificate gathered during the
// run, which found's own fields would otherwise replace. It then closes the run: Done and the
// stopped deadline silence later callbacks, Context goes to deleteLater, and Finished is posted to
// the event loop.
void TSettingsSearch::Finish(TFoundSettings found)
{
  std::vector<std::string> notes = std::move(FResult.Notes);
  std::string rejected = std::move(FResult.RejectedCertificate);
  FResult = std::move(found);
  FResult.Notes = std::move(notes);
  FResult.RejectedCertificate = std::move(rejected);
  FResult.Address = FState ? FState->Address : FResult.Address;
  FResult.ElapsedMs = FState ? FState->Clock.elapsed() : 0;
  // A server that belongs to an issuer can be logged in to with a browser sign-in, whichever
  // source named it.
  FResult.OAuthIssuer.clear();
  if (FResult.Found)
    if (const std::optional<TOAuthIssuer> issuer = FindOAuthIssuerForHost(FResult.Host)) FResult.OAuthIssuer = issuer->Id;
  const int generation = FState ? FState->Generation : 0;
  if (FState) {
    FState->Done = true;
    FState->Deadline.stop();
    FState->Context.release()->deleteLater();
  }
  // Reported from the event loop, also when the table answered at once.
  QMetaObject::invokeMethod(this, [this, generation] {
    // A Cancel or a new Start before this runs clears or changes FState, and this stale report is
    // then dropped; otherwise the state is freed and Running turns false before Finished is
    // emitted.
    if (!FRunning || !FState || FState->Generation != generation) return;
    FState.reset();
    FRunning = false;
    emit Finished();
  }, Qt::QueuedConnection);
}

// Finishes with an otherwise empty result whose Failure holds the reason; Found stays false.
void TSettingsSearch::Fail(const std::string& why)
{
  TFoundSettings found;
  found.Failure = why;
  Finish(found);
}

// Finished is always posted through the event loop, so the quit it triggers is handled by the
// running exec.
TFoundSettings TSettingsSearch::Find(const std::string& address)
{
  TSettingsSearch search;
  QEventLoop loop;
  connect(&search, &TSettingsSearch::Finished, &loop, &QEventLoop::quit);
  search.Start(address);
  if (search.Running()) loop.exec();
  return search.Result();
}
