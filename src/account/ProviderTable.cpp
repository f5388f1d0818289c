/*
 * Holds a fixed table of mail providers and finds an entry by an address's domain, by a mail
 * exchanger's host name or by a POP3 host. MakeProviders builds the table once, on the first call
 * to Providers, and every lookup scans it in order, so the first matching entry wins. Each query
 * is first normalized by Key (blanks trimmed, one trailing dot dropped, lower case) and then
 * compared with the stored values as they are written. ProviderUserName and NoPop3Text turn a
 * found entry into the login user name and a translated message.
 */
#include "account/ProviderTable.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cctype>

// Each entry names only what differs from the defaults of TProvider.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Named values for TProvider's Security field where entries set it by name; the @nifty entry and
// NoPop3 write 0 directly.
constexpr int StlsRequired = 2;
constexpr int ImplicitTls = 3;

// Pages used by entries below, Google's by Gmail, Zoho's and Inbox.lv's by every entry their
// helpers make.
constexpr std::string_view GooglePage = "https://mail.google.com/mail/?ui=2&shva=1#settings/fwdandpop";
constexpr std::string_view GoogleAppPasswords = "https://support.google.com/accounts/answer/185833";
constexpr std::string_view ZohoPopPage = "https://www.zoho.com/mail/help/pop-access.html#EnablePOPAccess";
constexpr std::string_view InboxLvPage = "https://help.inbox.lv/?keyword=email_clients_access";

// The six Zoho regions share the name and the enable-POP page and differ only in domains and host,
// so each region's addresses reach that region's server.
TProvider Zoho(std::vector<std::string_view> domains, std::string_view host) {
  return {.Name = "Zoho", .AddressDomains = std::move(domains), .Pop3Host = host,
          .EnablePopPage = ZohoPopPage};
}

// Each Inbox.lv entry covers a single domain; the calls below give each one its own host.
TProvider InboxLv(std::string_view domain, std::string_view host) {
  return {.Name = "Inbox.lv", .AddressDomains = {domain}, .Pop3Host = host, .EnablePopPage = InboxLvPage};
}

// A provider with TLS from the start on 995, the address as user name and password login.
TProvider Plain995(std::string_view name, std::vector<std::string_view> domains, std::string_view host,
                   bool localPart = false) {
  // localPart set makes the login name the part before the '@' (see ProviderUserName); fields not
  // named keep TProvider's defaults.
  return {.Name = name, .AddressDomains = std::move(domains), .Pop3Host = host, .UserIsLocalPart = localPart};
}

// Port and Security are set to 0 and NoPop3 marks the entry, so the lookups still find these
// providers and NoPop3Text can tell the user why.
TProvider NoPop3(std::string_view name, std::vector<std::string_view> domains) {
  return {.Name = name, .AddressDomains = std::move(domains), .Port = 0, .Security = 0, .NoPop3 = true};
}

// Order matters because every lookup returns the first entry that matches. For example,
// Outlook.com and Microsoft 365 both use outlook.office365.com, so FindProviderForHost on that
// host yields Outlook.com, and AOL and Verizon share pop.aol.com, so that host yields AOL.
std::vector<TProvider> MakeProviders() {
  std::vector<TProvider> p;
  p.push_back({.Name = "Gmail", .AddressDomains = {"gmail.com", "googlemail.com", "jazztel.es", "nyu.edu"},
               .MxSuffixes = {"google.com", "googlemail.com"}, .Pop3Host = "pop.gmail.com",
               .EnablePopPage = GooglePage, .AppPasswordPage = GoogleAppPasswords, .NeedsAppPassword = true,
               .OAuthIssuer = "accounts.google.com"});
  p.push_back({.Name = "Outlook.com",
               .AddressDomains = {"hotmail.com", "outlook.com", "live.com", "msn.com", "windowslive.com",
                                  "hotmail.co.uk", "hotmail.fr", "hotmail.de", "hotmail.it", "hotmail.es",
                                  "hotmail.ca", "hotmail.com.br", "hotmail.com.ar", "hotmail.co.jp",
                                  "live.co.uk", "live.fr", "live.de", "live.it", "live.nl", "outlook.fr",
                                  "outlook.de", "outlook.es", "outlook.it", "hotmail.nl", "hotmail.be",
                                  "live.ca", "live.com.au", "live.be", "live.at", "live.se"},
               .MxSuffixes = {"olc.protection.outlook.com"}, .Pop3Host = "outlook.office365.com",
               .BrowserSignInOnly = true, .OAuthIssuer = "login.microsoftonline.com"});
  p.push_back({.Name = "Microsoft 365", .AddressDomains = {"office365.com", "onmicrosoft.com"},
               .MxSuffixes = {"mail.protection.outlook.com"}, .Pop3Host = "outlook.office365.com",
               .BrowserSignInOnly = true, .OAuthIssuer = "login.microsoftonline.com"});
  p.push_back({.Name = "Yahoo",
               .AddressDomains = {"yahoo.com", "yahoo.ca", "yahoo.de", "yahoo.it", "yahoo.fr", "yahoo.es",
                                  "yahoo.se", "yahoo.co.in", "yahoo.co.uk", "yahoo.co.nz", "yahoo.com.au",
                                  "yahoo.com.ar", "yahoo.com.br", "yahoo.com.mx", "ymail.com", "myyahoo.com",
                                  "rocketmail.com", "cox.net"},
               .MxSuffixes = {"mail.am0.yahoodns.net", "am0.yahoodns.net", "yahoodns.net"},
               .Pop3Host = "pop.mail.yahoo.com", .NeedsAppPassword = true, .OAuthIssuer = "login.yahoo.com"});
  p.push_back({.Name = "AOL",
               .AddressDomains = {"aol.com", "aim.com", "netscape.net", "netscape.com", "compuserve.com", "cs.com",
                                  "wmconnect.com", "aol.de", "aol.it", "aol.fr", "aol.es", "aol.se", "aol.co.uk",
                                  "aol.co.nz", "aol.com.au", "aol.com.ar", "aol.com.br", "aol.com.mx"},
               .MxSuffixes = {"mail.gm0.yahoodns.net"}, .Pop3Host = "pop.aol.com", .NeedsAppPassword = true,
               .OAuthIssuer = "login.aol.com"});
  p.push_back({.Name = "Verizon", .AddressDomains = {"verizon.net"}, .Pop3Host = "pop.aol.com",
               .NeedsAppPassword = true, .OAuthIssuer = "login.aol.com"});
  p.push_back({.Name = "GMX",
               .AddressDomains = {"gmx.net", "gmx.de", "gmx.at", "gmx.ch", "gmx.eu", "gmx.biz", "gmx.org",
                                  "gmx.info", "mein.gmx", "mail.gmx", "email.gmx"},
               .Pop3Host = "pop.gmx.net", .EnablePopPage = "https://hilfe.gmx.net/pop-imap/einschalten.html"});
  // A second GMX entry with other domains and another host; names are not unique here (GMX,
  // NetEase, Yahoo Japan, Spectrum and Virgin Media repeat), so a name alone does not pick one
  // entry.
  p.push_back(Plain995("GMX", {"gmx.com", "gmx.us", "gmx.co.uk", "gmx.fr", "gmx.es", "gmx.it", "gmx.ca",
                               "gmx.ie", "gmx.pt", "gmx.se", "gmx.ru", "gmx.com.br", "gmx.com.tr", "gmx.cn",
                               "gmx.hk", "gmx.tw", "gmx.sg", "gmx.ph", "gmx.co.in", "gmx.com.my", "gmx.tm",
                               "gmx.li"},
                       "pop.gmx.com"));
  // The only entry in this table that sets MinIntervalMinutes.
  p.push_back({.Name = "WEB.DE", .AddressDomains = {"web.de"}, .Pop3Host = "pop3.web.de", .UserIsLocalPart = true,
               .EnablePopPage = "https://hilfe.web.de/pop-imap/einschalten.html", .MinIntervalMinutes = 15});
  p.push_back(Plain995("mail.com", {"mail.com", "mail.org", "email.com", "post.com", "usa.com"}, "pop.mail.com"));
  p.push_back({.Name = "Yandex",
               .AddressDomains = {"yandex.ru", "yandex.com", "yandex.net", "yandex.by", "yandex.kz", "yandex.ua",
                                  "ya.ru", "narod.ru"},
               .Pop3Host = "pop.yandex.com", .EnablePopPage = "http://mail.yandex.ru/neo/setup_client",
               .NeedsAppPassword = true});
  p.push_back(Plain995("Mail.ru", {"mail.ru", "inbox.ru", "list.ru", "bk.ru", "corp.mail.ru"}, "pop.mail.ru"));
  p.push_back(Plain995("Rambler", {"rambler.ru"}, "pop.rambler.ru"));
  p.push_back({.Name = "Fastmail", .AddressDomains = {"fastmail.com", "fastmail.fm"},
               .MxSuffixes = {"messagingengine.com"}, .Pop3Host = "pop.fastmail.com", .NeedsAppPassword = true,
               .OAuthIssuer = "www.fastmail.com"});
  p.push_back(Zoho({"zoho.com", "zohomail.com"}, "pop.zoho.com"));
  p.push_back(Zoho({"zoho.eu", "zohomail.eu"}, "pop.zoho.eu"));
  p.push_back(Zoho({"zoho.in", "zohomail.in"}, "pop.zoho.in"));
  p.push_back(Zoho({"zoho.com.au", "zohomail.com.au"}, "pop.zoho.com.au"));
  p.push_back(Zoho({"zoho.jp", "zohomail.jp"}, "pop.zoho.jp"));
  p.push_back(Zoho({"zohocloud.ca", "zohomailcloud.ca"}, "pop.zohocloud.ca"));
  p.push_back(Plain995("mailbox.org", {"mailbox.org"}, "pop3.mailbox.org"));
  p.push_back(Plain995("Posteo", {"posteo.de", "posteo.at", "posteo.ch", "posteo.net", "posteo.org", "posteo.eu",
                                  "posteo.com", "posteo.co.uk", "posteo.nl"},
                       "posteo.de"));
  p.push_back({.Name = "T-Online", .AddressDomains = {"t-online.de", "magenta.de"},
               .Pop3Host = "securepop.t-online.de",
               .AppPasswordPage = "https://www.telekom.de/hilfe/apps-dienste/e-mail/programme/passwort-verwalten",
               .NeedsAppPassword = true});
  p.push_back(Plain995("freenet", {"freenet.de"}, "mx.freenet.de"));
  p.push_back(NoPop3("iCloud", {"icloud.com", "me.com", "mac.com"}));
  p.push_back(NoPop3("Proton", {"proton.me", "protonmail.com", "pm.me"}));
  p.push_back({.Name = "Xfinity", .AddressDomains = {"comcast.net"}, .Pop3Host = "mail.comcast.net",
               .OAuthIssuer = "comcast.net"});
  p.push_back({.Name = "AT&T",
               .AddressDomains = {"att.net", "sbcglobal.net", "bellsouth.net", "pacbell.net", "prodigy.net",
                                  "swbell.net", "ameritech.net", "flash.net", "nvbell.net", "snet.net", "wans.net",
                                  "currently.com"},
               .Pop3Host = "inbound.att.net", .OAuthIssuer = "login.yahoo.com"});
  p.push_back(Plain995("BT", {"btinternet.com", "btopenworld.com", "talk21.com"}, "mail.btinternet.com"));
  p.push_back(Plain995("Free", {"free.fr"}, "pop.free.fr", true));
  p.push_back(Plain995("Orange", {"orange.fr", "wanadoo.fr"}, "pop.orange.fr"));
  p.push_back(Plain995("Libero", {"libero.it", "iol.it", "blu.it", "inwind.it", "giallo.it"}, "popmail.libero.it"));
  p.push_back(Plain995("Naver", {"naver.com"}, "pop.naver.com"));
  p.push_back(NoPop3("Daum", {"daum.net"}));
  // QQ and NetEase give mail programs an authorization code instead of the account's password.
  p.push_back({.Name = "QQ Mail", .AddressDomains = {"qq.com"}, .Pop3Host = "pop.qq.com", .NeedsAppPassword = true});
  p.push_back({.Name = "NetEase", .AddressDomains = {"163.com"}, .Pop3Host = "pop.163.com", .NeedsAppPassword = true});
  p.push_back({.Name = "NetEase", .AddressDomains = {"126.com"}, .Pop3Host = "pop.126.com", .NeedsAppPassword = true});

  // Other large providers.
  p.push_back(Plain995("Yahoo Japan", {"yahoo.co.jp"}, "pop.mail.yahoo.co.jp", true));
  p.push_back(Plain995("Yahoo Japan", {"ybb.ne.jp"}, "ybbpop.mail.yahoo.co.jp", true));
  p.push_back({.Name = "Seznam", .AddressDomains = {"seznam.cz", "email.cz", "post.cz", "spoluzaci.cz"},
               .Pop3Host = "pop3.seznam.cz", .OAuthIssuer = "Seznam.cz"});
  p.push_back(Plain995("Onet", {"onet.pl", "op.pl", "vp.pl", "onet.eu", "poczta.onet.pl"}, "pop3.poczta.onet.pl"));
  p.push_back(Plain995("WP", {"wp.pl"}, "pop3.wp.pl", true));
  p.push_back(Plain995("o2", {"o2.pl", "go2.pl", "tlen.pl", "prokonto.pl"}, "poczta.o2.pl", true));
  p.push_back(Plain995("La Poste", {"laposte.net"}, "pop.laposte.net", true));
  p.push_back(Plain995("SFR", {"sfr.fr", "neuf.fr", "club-internet.fr"}, "pop.sfr.fr"));
  p.push_back(Plain995("Virgilio", {"virgilio.it"}, "in.virgilio.it"));
  // TIM and Alice give port 110 with StlsRequired instead of the Plain995 setup.
  p.push_back({.Name = "TIM", .AddressDomains = {"tim.it"}, .Pop3Host = "pop.tim.it", .Port = 110,
               .Security = StlsRequired});
  p.push_back({.Name = "Alice", .AddressDomains = {"alice.it"}, .Pop3Host = "in.alice.it", .Port = 110,
               .Security = StlsRequired});
  p.push_back(Plain995("Tiscali", {"tiscali.it"}, "pop.tiscali.it"));
  p.push_back(Plain995("Vodafone", {"vodafonemail.de", "arcor.de", "kabelmail.de"}, "pop3.vodafonemail.de"));
  p.push_back(Plain995("1&1", {"online.de", "onlinehome.de", "kundenserver.de", "schlund.de"}, "pop.1und1.de"));
  p.push_back(Plain995("Strato", {"strato.de", "rzone.de"}, "pop3.strato.de"));
  p.push_back(Plain995("KPN", {"kpnmail.nl", "planet.nl", "xs4all.nl", "hetnet.nl", "telfort.nl"}, "pop.kpnmail.nl"));
  p.push_back(Plain995("Ziggo", {"ziggo.nl", "upcmail.nl", "chello.nl", "home.nl", "casema.nl"}, "pop.ziggo.nl"));
  p.push_back(Plain995("Bluewin", {"bluewin.ch", "bluemail.ch"}, "pop3s.bluewin.ch"));
  p.push_back(Plain995("Proximus", {"skynet.be", "proximus.be", "belgacom.net", "kidcity.be"}, "pop.proximus.be"));
  p.push_back(Plain995("Telstra", {"bigpond.com", "bigpond.net.au", "telstra.com", "bigpond.net"}, "pop.telstra.com"));
  p.push_back(Plain995("Xtra", {"xtra.co.nz"}, "pop3.xtra.co.nz"));
  p.push_back(Plain995("Bell", {"bell.net", "sympatico.ca"}, "pophm.sympatico.ca"));
  p.push_back(Plain995("Spectrum", {"charter.net", "spectrum.net", "bresnan.net"}, "mobile.charter.net"));
  p.push_back(Plain995("Spectrum", {"rr.com"}, "mail.twc.com"));
  p.push_back(Plain995("CenturyLink", {"centurylink.net", "embarqmail.com"}, "pop.centurylink.net"));
  p.push_back(Plain995("EarthLink", {"earthlink.net", "mindspring.com", "ix.netcom.com"}, "pop.earthlink.net"));
  p.push_back(Plain995("Sky", {"sky.com"}, "pop.tools.sky.com"));
  p.push_back(Plain995("Virgin Media", {"virginmedia.com"}, "pop3.virginmedia.com"));
  p.push_back(Plain995("Virgin Media", {"virgin.net"}, "pop.virgin.net"));
  p.push_back(Plain995("Virgin Media", {"ntlworld.com"}, "pop3.ntlworld.com"));
  p.push_back(Plain995("Virgin Media", {"blueyonder.co.uk"}, "pop3.blueyonder.co.uk"));
  p.push_back(Plain995("OCN", {"ocn.ne.jp", "ocn.ad.jp"}, "pop.ocn.ne.jp"));
  p.push_back(Plain995("BIGLOBE", {"biglobe.ne.jp"}, "mail.biglobe.ne.jp"));
  // @nifty's server speaks no TLS at all.
  p.push_back({.Name = "@nifty", .AddressDomains = {"nifty.com"}, .Pop3Host = "pop.nifty.com", .Port = 110,
               .Security = 0, .UserIsLocalPart = true});
  p.push_back({.Name = "UOL", .AddressDomains = {"uol.com.br"}, .Pop3Host = "pop3.uol.com.br",
               .UserIsLocalPart = true, .EnablePopPage = "http://bmail.uol.com.br/configuration/imap_access_config"});
  p.push_back(Plain995("BOL", {"bol.com.br"}, "pop3.bol.com.br", true));
  p.push_back(Plain995("SAPO", {"sapo.pt", "meo.pt", "sapo.ao", "sapo.cv", "sapo.mz", "sapo.tl"}, "pop.sapo.pt"));
  p.push_back(Plain995("Rediffmail", {"rediffmail.com"}, "pop.rediffmail.com"));
  p.push_back(InboxLv("inbox.lv", "mail.inbox.lv"));
  p.push_back(InboxLv("inbox.eu", "mail.inbox.eu"));
  p.push_back(InboxLv("inbox.lt", "mail.inbox.lt"));
  p.push_back(InboxLv("inbox.la", "mail.inbox.la"));
  // With no address domains, this entry can only be returned by FindProviderForMx
  // (secureserver.net or any host under it) or by FindProviderForHost.
  p.push_back({.Name = "GoDaddy", .MxSuffixes = {"secureserver.net"}, .Pop3Host = "pop.secureserver.net"});
  return p;
}

// Lower case (ASCII: host names are), without blanks around it and without the root's dot.
std::string Key(std::string_view name) {
  // Blanks are trimmed before the dot check, so "gmail.com. " loses both and becomes gmail.com;
  // the unsigned char cast keeps std::isspace defined for bytes above 127.
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front())))
    name.remove_prefix(1);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
    name.remove_suffix(1);
  // Only one trailing dot goes: "a.com.." becomes "a.com." and then matches no entry.
  if (!name.empty() && name.back() == '.')
    name.remove_suffix(1);
  // Example: " Pop.GMAIL.com " gives "pop.gmail.com".
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

template <typename Field>
const TProvider* FindExact(const std::string& key, Field field) {
  // An empty query, from blank input or a lone dot, matches nothing, even if some list held an
  // empty value.
  if (key.empty())
    return nullptr;
  // A linear scan of the whole table; field returns the list by reference, so no vector is copied
  // per entry.
  for (const TProvider& provider : Providers())
    for (std::string_view value : field(provider))
      if (value == key)
        return &provider;
  return nullptr;
}

}  // namespace

const std::vector<TProvider>& Providers() {
  // Built on the first call and then kept unchanged for the program's life, so the pointers the
  // lookups return stay valid; C++ initializes it only once even if several threads make that
  // first call.
  static const std::vector<TProvider> providers = MakeProviders();
  return providers;
}

const TProvider* FindProviderForAddressDomain(std::string_view domain) {
  // Whole-domain match only: sub.gmail.com does not find Gmail here, unlike the suffix walk of the
  // MX lookup.
  return FindExact(Key(domain), [](const TProvider& p) -> const auto& { return p.AddressDomains; });
}

const TProvider* FindProviderForMx(std::string_view mxHost) {
  std::string key = Key(mxHost);
  std::string_view rest = key;
  // Tries the whole host, then drops one leading label at a time, so the longest listed suffix
  // wins. Example: mx-aol.mail.gm0.yahoodns.net misses, then mail.gm0.yahoodns.net finds AOL
  // before yahoodns.net could find Yahoo; x.mail.protection.outlook.com finds Microsoft 365, not
  // Outlook.com.
  while (!rest.empty()) {
    if (const TProvider* found = FindExact(std::string(rest), [](const TProvider& p) -> const auto& { return p.MxSuffixes; }))
      return found;
    // Cuts happen only at dots, so notgoogle.com is tried as notgoogle.com and then com, never as
    // google.com.
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos)
      break;
    rest.remove_prefix(dot + 1);
  }
  return nullptr;
}

const TProvider* FindProviderForHost(std::string_view pop3Host) {
  const std::string key = Key(pop3Host);
  // Pop3Host values are compared as written, so only entries stored in lower case can match the
  // lower-cased key.
  if (key.empty())
    return nullptr;
  // The first match wins; see the shared hosts noted at MakeProviders.
  for (const TProvider& provider : Providers())
    if (provider.Pop3Host == key)
      return &provider;
  return nullptr;
}

std::string ProviderUserName(const TProvider& provider, std::string_view address) {
  if (!provider.UserIsLocalPart)
    return std::string(address);
  const auto at = address.rfind('@');
  return std::string(at == std::string_view::npos ? address : address.substr(0, at));
}

std::string NoPop3Text(const TProvider& provider) {
  // Translated in the TProvider context with the provider's name as %1; fromUtf8 is given an
  // explicit size, so Name need not end in a null byte, and the result comes back as UTF-8.
  return QCoreApplication::translate("TProvider", "%1 offers no POP3 access")
      .arg(QString::fromUtf8(provider.Name.data(), static_cast<qsizetype>(provider.Name.size())))
      .toStdString();
}
