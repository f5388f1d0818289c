#include "settings/TX_Options.h"

#include "account/OAuthIssuers.h"
#include "platform/Keyring.h"
#include "platform/RegistryStore.h"
#include "settings/EncryptIt.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace {

bool Blank(const std::string& Text)
{
  for (const char c : Text)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text value up to its first zero byte.
std::string ReadText(const RegistryStore& store, const char* name, const std::string& def)
{
  if (!store.ValueExists(name)) return def;
  std::string text = store.ReadString(name);
  if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

std::int32_t ReadInteger(const RegistryStore& store, const char* name, std::int32_t def)
{
  if (!store.ValueExists(name)) return def;
  return StrToIntDef(store.ReadString(name), def);
}

bool ReadBool(const RegistryStore& store, const char* name, bool def)
{
  return ReadInteger(store, name, def ? 1 : 0) != 0;
}

void WriteInteger(RegistryStore& store, const char* name, std::int32_t value)
{
  store.WriteString(name, std::to_string(value));
}

void WriteBool(RegistryStore& store, const char* name, bool value)
{
  store.WriteString(name, value ? "1" : "0");
}

} // namespace

std::int32_t StrToIntDef(const std::string& Text, std::int32_t Default)
{
  std::size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  int base = 10;
  if (i < Text.size() && Text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 2 < Text.size() && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= Text.size()) return Default;
  // Magnitudes up to 2^31, enough for the most negative value.
  constexpr long long limit = 1LL << 31;
  long long magnitude = 0;
  for (; i < Text.size(); ++i) {
    const int digit = HexDigit(Text[i]);
    if (digit < 0 || digit >= base) return Default;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return Default;
  }
  const long long value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return Default;
  return static_cast<std::int32_t>(value);
}

TOptions::TOptions() : TOptions(ProgramKeyring()) {}

TOptions::TOptions(std::shared_ptr<Keyring> PasswordKeyring) : FKeyring(std::move(PasswordKeyring))
{
  Load();
}

TOptions::~TOptions()
{
  if (!FWhole) return;
  try {
    Save();
  } catch (const RegistryException&) {
    // At exit there is no one left to tell.
  }
}

void TOptions::Load()
{
  FWhole = false;
  RegistryStore store;
  store.OpenKey(true);
  Host = ReadText(store, "Host", "");
  // No server yet: a new setup, which proposes TLS from the start. A file that names a server
  // was written by a program whose defaults were port 110 and STLS when offered.
  const bool newSetup = !store.ValueExists("Host") || Blank(Host);
  Port = ReadText(store, "Port", newSetup ? "995" : "110");
  UserName = ReadText(store, "UserName", "");
  FPasswordKeyStored = store.ValueExists("PasswordKey");
  FPasswordKey = static_cast<std::uint16_t>(ReadInteger(store, "PasswordKey", kPasswordKey));
  Checking = ReadBool(store, "Checking", true);
  CheckInterval = ReadInteger(store, "CheckInterval", 5);
  CheckOnStartup = ReadBool(store, "CheckOnStartup", true);
  TimeOut = ReadInteger(store, "TimeOut", 60);
  MessageBox = ReadBool(store, "MessageBox", true);
  MessageBeep = ReadBool(store, "MessageBeep", true);
  ShowReader = ReadBool(store, "ShowReader", false);
  MailReader = ReadText(store, "MailReader", "");
  Visible = ReadBool(store, "Visible", true);
  Security = ReadInteger(store, "Security", newSetup ? 3 : 1);
  if (Security < 0 || Security > 3) Security = newSetup ? 3 : 1;
  // A first run that was cancelled wrote the old defaults without a server: still a new setup.
  if (newSetup && Port == "110" && Security == 1) {
    Port = "995";
    Security = 3;
  }
  PinnedCertificates = ReadText(store, "PinnedCertificates", "");
  ServerQuirkList = ReadText(store, "ServerQuirks", "");
  StlsServerList = ReadText(store, "StlsServers", "");
  LoadSecret(store, FPassword, KeyringKey(UserName, Host, Port), Password, true);
  ShowNotification = ReadBool(store, "ShowNotification", true);
  SignIn = ReadText(store, "SignIn", "");
  // A password login has no token to look up: the keyring is not asked for one.
  LoadSecret(store, FToken, RefreshTokenKey(UserName, Host, Port), RefreshToken, !SignIn.empty());
  LoadRegistrations(store);
  FWhole = true;
}

void TOptions::Save()
{
  // Saving on purpose makes the fields the settings, whatever a failed Load left in them.
  FWhole = true;
  RegistryStore store;
  store.OpenKey(true);
  store.WriteString("Host", Host);
  store.WriteString("Port", Port);
  store.WriteString("UserName", UserName);
  SaveSecret(store, FPassword, KeyringKey(UserName, Host, Port), Password, true);
  WriteBool(store, "Checking", Checking);
  WriteInteger(store, "CheckInterval", CheckInterval);
  WriteBool(store, "CheckOnStartup", CheckOnStartup);
  WriteInteger(store, "TimeOut", TimeOut);
  WriteBool(store, "MessageBox", MessageBox);
  WriteBool(store, "MessageBeep", MessageBeep);
  WriteBool(store, "Visible", Visible);
  WriteBool(store, "ShowReader", ShowReader);
  store.WriteString("MailReader", MailReader);
  WriteInteger(store, "Security", Security);
  store.WriteString("PinnedCertificates", PinnedCertificates);
  // A remembered quirk belongs to the server it was found on: a changed host or port forgets it.
  if (!ServerQuirkList.empty() && ServerQuirks(Host, Port) == 0) ServerQuirkList.clear();
  store.WriteString("ServerQuirks", ServerQuirkList);
  store.WriteString("StlsServers", StlsServerList);
  WriteBool(store, "ShowNotification", ShowNotification);
  store.WriteString("SignIn", SignIn);
  SaveSecret(store, FToken, RefreshTokenKey(UserName, Host, Port), RefreshToken, false);
  if (FPasswordKeyStored) WriteInteger(store, "PasswordKey", FPasswordKey);
  store.Flush();
}

namespace {

std::string ServerName(const std::string& host, const std::string& port)
{
  std::size_t begin = 0, end = host.size();
  while (begin < end && static_cast<unsigned char>(host[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(host[end - 1]) <= ' ') --end;
  return host.substr(begin, end - begin) + ":" + port + "=";
}

// The value of a server's entry in a "host:port=value;..." list, empty when none.
std::string ListEntry(const std::string& list, const std::string& name)
{
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    if (entry.rfind(name, 0) == 0) return entry.substr(name.size());
    start = end + 1;
  }
  return {};
}

// Sets (or replaces) a server's entry in such a list.
void SetListEntry(std::string& list, const std::string& name, const std::string& value)
{
  std::string kept;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(start, end - start);
    if (!entry.empty() && entry.rfind(name, 0) != 0) kept += entry + ";";
    start = end + 1;
  }
  list = kept + name + value;
}

}  // namespace

std::string TOptions::PinnedCertificate(const std::string& host, const std::string& port) const
{
  return ListEntry(PinnedCertificates, ServerName(host, port));
}

void TOptions::PinCertificate(const std::string& host, const std::string& port, const std::string& sha256Hex)
{
  SetListEntry(PinnedCertificates, ServerName(host, port), sha256Hex);
}

namespace {

struct TQuirkEntry {
  int flags = 0;
  std::int64_t since = 0;  // 0: not known (an entry of the older form)
  int checks = 0;
};

// "flags", or "flags,since,checks"; anything unreadable is no entry.
TQuirkEntry ParseQuirk(const std::string& text)
{
  TQuirkEntry entry;
  const std::size_t first = text.find(',');
  entry.flags = std::max(0, StrToIntDef(text.substr(0, first), 0));
  if (first == std::string::npos) return entry;
  const std::size_t second = text.find(',', first + 1);
  const std::string since = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  try {
    std::size_t used = 0;
    entry.since = std::stoll(since, &used);
    if (used != since.size() || entry.since < 0) entry.since = 0;
  } catch (...) {
    entry.since = 0;
  }
  if (second != std::string::npos) entry.checks = std::max(0, StrToIntDef(text.substr(second + 1), 0));
  return entry;
}

std::string QuirkText(const TQuirkEntry& entry)
{
  return std::to_string(entry.flags) + "," + std::to_string(entry.since) + "," + std::to_string(entry.checks);
}

}  // namespace

int TOptions::ServerQuirks(const std::string& host, const std::string& port) const
{
  return ParseQuirk(ListEntry(ServerQuirkList, ServerName(host, port))).flags;
}

int TOptions::UseServerQuirks(const std::string& host, const std::string& port, std::int64_t now)
{
  const std::string name = ServerName(host, port);
  TQuirkEntry entry = ParseQuirk(ListEntry(ServerQuirkList, name));
  ServerQuirkList.clear();  // another server's entry goes; this one is written back below
  if (entry.flags == 0) return 0;
  if (entry.since == 0 || entry.since > now) entry.since = now;  // older form, or a clock set back
  if (now - entry.since >= QuirkSeconds || entry.checks >= QuirkChecks) return 0;
  ++entry.checks;
  ServerQuirkList = name + QuirkText(entry);
  return entry.flags;
}

void TOptions::RememberServerQuirks(const std::string& host, const std::string& port, int quirks, std::int64_t now)
{
  ServerQuirkList = quirks == 0 ? std::string() : ServerName(host, port) + QuirkText({quirks, now, 1});
}

bool TOptions::StlsSeen(const std::string& host, const std::string& port) const
{
  return ListEntry(StlsServerList, ServerName(host, port)) == "1";
}

void TOptions::RememberStls(const std::string& host, const std::string& port)
{
  if (!StlsSeen(host, port)) SetListEntry(StlsServerList, ServerName(host, port), "1");
}

// ----------------------------------------------------------------------------------------------
// The password in the keyring

std::string TOptions::KeyringKey(const std::string& UserName, const std::string& Host, const std::string& Port)
{
  return UserName + "@" + Host + ":" + Port;
}

std::string TOptions::TakeKeyringNotice()
{
  return std::exchange(FKeyringNotice, std::string());
}

void TOptions::NoteKeyring(const std::string& Notice)
{
  if (FKeyringNoticed) return;
  FKeyringNoticed = true;
  FKeyringNotice = Notice;
}

std::string TOptions::RefreshTokenKey(const std::string& UserName, const std::string& Host, const std::string& Port)
{
  return "oauth:" + KeyringKey(UserName, Host, Port);
}

void TOptions::LoadSecret(const RegistryStore& store, TSecretPlace& place, const std::string& key, std::string& secret,
                          bool lookUp)
{
  place.InFile = store.ValueExists(place.Value);
  // The scrambled secret is read whole: it may hold zero bytes.
  secret = place.InFile ? Decrypt(store.ReadString(place.Value), FPasswordKey) : std::string();
  place.KeyringKey.clear();
  place.Held.clear();
  place.UnreadKey.clear();
  // A value in the file stands before the keyring: it is either there from before the keyring or
  // was written because the keyring did not answer; the next Save moves it.
  // Nothing configured yet, nothing to look up.
  if (!FKeyring || !lookUp || place.InFile || (Host.empty() && UserName.empty())) return;
  std::string found;
  switch (FKeyring->Read(key, found)) {
    case KeyringStatus::Ok:
      secret = found;
      place.KeyringKey = key;
      place.Held = found;
      break;
    case KeyringStatus::NotFound:
      break;
    case KeyringStatus::Unavailable:
      // The secret stays in the keyring, unread; an empty one is not saved over it (SaveSecret).
      NoteKeyring(KeyringNotReadText());
      place.UnreadKey = key;
      break;
  }
}

bool TOptions::RetryKeyringPassword()
{
  return RetrySecret(FPassword, KeyringKey(UserName, Host, Port), Password);
}

bool TOptions::RetryKeyringRefreshToken()
{
  return RetrySecret(FToken, RefreshTokenKey(UserName, Host, Port), RefreshToken);
}

bool TOptions::RetrySecret(TSecretPlace& place, const std::string& key, std::string& secret)
{
  if (place.UnreadKey.empty()) return false;
  // Only while nothing has taken the unread secret's place: the same account, none set since.
  if (!secret.empty() || place.UnreadKey != key) {
    place.UnreadKey.clear();
    return false;
  }
  std::string found;
  switch (FKeyring->Read(place.UnreadKey, found)) {
    case KeyringStatus::Ok:
      secret = found;
      place.KeyringKey = place.UnreadKey;
      place.Held = found;
      place.UnreadKey.clear();
      return true;
    case KeyringStatus::NotFound:
      place.UnreadKey.clear();
      return false;
    case KeyringStatus::Unavailable:
      return false;
  }
  return false;
}

void TOptions::SaveSecret(RegistryStore& store, TSecretPlace& place, const std::string& key, const std::string& secret,
                          bool keepEmpty)
{
  if (!FKeyring) {
    if (secret.empty() && !keepEmpty) {
      store.DeleteValue(place.Value);
      place.InFile = false;
      return;
    }
    store.WriteString(place.Value, Encrypt(secret, FPasswordKey));
    place.InFile = true;
    return;
  }
  if (secret.empty()) {
    // None. Where the keyring holds one of ours, it goes; when that fails, an empty value in the
    // file stands before it. An empty value already in the file stays (it may stand before an
    // older copy in the keyring); else the file gets none, so a secret in a keyring that could
    // not be read is never hidden by an empty one.
    if (!place.KeyringKey.empty() && FKeyring->Remove(place.KeyringKey) == KeyringStatus::Ok) {
      place.KeyringKey.clear();
      place.Held.clear();
    }
    if (!place.KeyringKey.empty() || place.InFile) {
      store.WriteString(place.Value, std::string());
      place.InFile = true;
    }
    return;
  }
  if (key != place.KeyringKey || secret != place.Held) {
    if (FKeyring->Write(key, secret) != KeyringStatus::Ok) {
      NoteKeyring(KeyringNotAvailableText());
      store.WriteString(place.Value, Encrypt(secret, FPasswordKey));
      place.InFile = true;
      return;
    }
    // The secret follows the account: the old account's entry goes.
    if (!place.KeyringKey.empty() && place.KeyringKey != key) FKeyring->Remove(place.KeyringKey);
    place.KeyringKey = key;
    place.Held = secret;
  }
  // The keyring has confirmed it: the file keeps none.
  store.DeleteValue(place.Value);
  place.InFile = false;
}

void TOptions::SaveRefreshToken()
{
  RegistryStore store;
  store.OpenKey(true);
  SaveSecret(store, FToken, RefreshTokenKey(UserName, Host, Port), RefreshToken, false);
  store.Flush();
}

void TOptions::LoadRegistrations(const RegistryStore& store)
{
  // A packager's or the user's own registration with an issuer, over the one built in.
  std::map<std::string, TOAuthRegistration> registrations;
  for (const TOAuthIssuer& issuer : OAuthIssuers()) {
    const std::string clientId = ReadText(store, ("OAuthClientId." + issuer.Id).c_str(), "");
    if (Blank(clientId)) continue;
    registrations[issuer.Id] = {clientId, ReadText(store, ("OAuthClientSecret." + issuer.Id).c_str(), "")};
  }
  SetOAuthRegistrations(registrations);
}
