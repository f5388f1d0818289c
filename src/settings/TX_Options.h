#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Keyring;
class RegistryStore;

// The program's one settings object: server, account, checking and notification settings, and
// whether the main window shows at start-up. Created once by the main window; reads the settings
// key when created, writes it back when destroyed and when the Options dialog ends with OK.
// Strings are byte strings; the password is plain in memory. Where the desktop's keyring answers,
// the password lives there and the settings file keeps none; else it stays scrambled in the file.
// The refresh token of a browser sign-in is kept the same way, under a keyring key of its own.
class TOptions {
public:
  std::string Host;
  std::string Port = "995";
  std::string UserName;
  std::string Password;
  // How the login is made: empty for the user name and password; else the id of the issuer of a
  // browser sign-in (TOAuthIssuer::Id), whose refresh token stands in for the password. The
  // password stays stored as it was, for a switch back.
  std::string SignIn;
  // The refresh token of that sign-in, plain in memory, a secret kept as the password is kept:
  // in the keyring under "oauth:" + KeyringKey(...), else scrambled in the settings file. It
  // follows the account as the password does.
  std::string RefreshToken;
  bool Checking = true;
  std::int32_t CheckInterval = 5;   // minutes
  bool CheckOnStartup = true;
  std::int32_t TimeOut = 60;        // seconds
  bool MessageBox = true;
  bool MessageBeep = true;
  bool ShowReader = false;
  // A desktop notification listing the new messages, beside the box, sound and reader.
  bool ShowNotification = true;
  std::string MailReader;
  bool Visible = true;
  // How the connection is secured: 0 none, 1 STLS when the server offers it, 2 STLS required,
  // 3 TLS from the first byte (POP3S). A new setup proposes TLS from the start on 995, which every
  // big provider serves; a settings file that names a server keeps what it stores (and an older
  // one without these values the defaults it was written with, 110 and STLS when offered).
  std::int32_t Security = 3;
  // Certificates the user trusted although they do not verify: "host:port=sha256hex" entries
  // separated by ";".
  std::string PinnedCertificates;

  // Servers found to break the ways a check asks quickly: "host:port=flags,since,checks" entries
  // separated by ";", flags the sum of the Quirk values, since the time the entry was made
  // (seconds since 1970, UTC) and checks the number of checks that went by it. An entry of the
  // older form "host:port=flags" reads as made the first time a check uses it. The list holds
  // the entry of the configured server alone: another host or port forgets it.
  std::string ServerQuirkList;
  static constexpr int QuirkOneAtATime = 1;       // one command at a time, no pipelining
  static constexpr int QuirkNoCapa = 2;           // CAPA is not answered: not asked
  static constexpr int QuirkBurstClosed = 4;      // why: commands sent together closed the connection
  static constexpr int QuirkBurstUnanswered = 8;  // why: commands sent together went unanswered
  // A remembered quirk is tried again after a week, or after this many checks, whichever comes first.
  static constexpr int QuirkChecks = 50;
  static constexpr std::int64_t QuirkSeconds = 7 * 24 * 60 * 60;
  // A server's flags as stored, 0 when none.
  int ServerQuirks(const std::string& host, const std::string& port) const;
  // The flags a check of this server goes by, the check counted: 0 once the entry has had its
  // week or its checks (the entry is then dropped, and the quick way tried again). Entries of
  // other servers are dropped. Now: seconds since 1970.
  int UseServerQuirks(const std::string& host, const std::string& port, std::int64_t now);
  // Stores a server's flags as found now, by the check that found them (the first to count).
  void RememberServerQuirks(const std::string& host, const std::string& port, int quirks, std::int64_t now);

  // Not stored: why the last check's login was refused, where a provider's own page helps with
  // it (an app password to make, POP to switch on); the Options dialog offers that page.
  std::string RefusalAdvice;
  std::string RefusalPage;

  // Servers that offered STLS once: "host:port" entries separated by ";". With "STLS when the
  // server offers it" such a server never gets the password in the clear again.
  std::string StlsServerList;
  bool StlsSeen(const std::string& host, const std::string& port) const;
  void RememberStls(const std::string& host, const std::string& port);

  // The pinned SHA-256 for a server, empty when none. Blanks around the host name do not
  // count: the pin belongs to the server, not to the way its name was typed.
  std::string PinnedCertificate(const std::string& host, const std::string& port) const;
  // Pins (or replaces the pin of) a server's certificate.
  void PinCertificate(const std::string& host, const std::string& port, const std::string& sha256Hex);

  // Loads the settings; a stored value of the wrong type throws RegistryException, and then no
  // object exists and nothing is written.
  // The password goes through the program's keyring (ProgramKeyring: none when TARVEX_KEYRING=off).
  TOptions();
  // The same with the keyring given; null keeps the password in the settings file alone.
  explicit TOptions(std::shared_ptr<Keyring> PasswordKeyring);
  // Saves the settings, unless the last Load stopped half-way (see Load). Errors of that last
  // write have nowhere to go at this point and are dropped; call Save first to see them.
  ~TOptions();
  // One object per settings key: a copy would write the settings again when it dies, and a
  // moved-from one would write what is left of it.
  TOptions(const TOptions&) = delete;
  TOptions& operator=(const TOptions&) = delete;
  TOptions(TOptions&&) = delete;
  TOptions& operator=(TOptions&&) = delete;

  // Reads the values in the store's order. A file without a "Password" value leaves the
  // password to the keyring, under the account's key; a keyring that does not answer leaves it
  // empty (and the keyring's copy untouched) and says so through TakeKeyringNotice. A value that is not one string throws
  // RegistryException and leaves the object half-loaded: from then on the destructor writes
  // nothing, so the stored settings are not overwritten with it, until Save is called on purpose.
  void Load();
  // Writes all values, changed or not, in one write of the store. When the store cannot
  // be written, none of them is stored and RegistryException names the first, "Host".
  // The password goes to the keyring first; only once the keyring has confirmed it does the
  // file's "Password" value go. When the keyring does not answer, the scrambled password stays in
  // the file. A changed account takes the password along to its own key. The refresh token goes
  // the same way; an empty one leaves no entry and, without a keyring, no value in the file.
  // Registrations of the browser sign-in found in the file ("OAuthClientId.<issuer id>" and
  // "OAuthClientSecret.<issuer id>") are handed to SetOAuthRegistrations by Load and never written.
  void Save();
  // Stores RefreshToken at once (an issuer that gives a new one with each refresh), where Save
  // would store it, leaving the other values alone. A store that cannot be written raises
  // RegistryException.
  void SaveRefreshToken();
  // Runs the Options dialog on this object; true when the user pressed OK, the fields then hold
  // the new settings and Save has run. Defined together with the Options dialog. OpenBrowser
  // opens a web address in the user's browser for a sign-in (true when it did); empty: the
  // desktop's own way.
  bool Execute(std::function<bool(const std::string& Url)> OpenBrowser = {});

  // The key the password is scrambled with: the setting "PasswordKey" where present, else the
  // program's own.
  std::uint16_t PasswordKey() const { return FPasswordKey; }

  // The keyring key of an account's password: "user@host:port".
  static std::string KeyringKey(const std::string& UserName, const std::string& Host, const std::string& Port);
  // The keyring key of an account's refresh token: "oauth:user@host:port".
  static std::string RefreshTokenKey(const std::string& UserName, const std::string& Host, const std::string& Port);
  // A short text for the status bar when the keyring did not answer: the first time only, empty
  // afterwards and when the keyring answered.
  std::string TakeKeyringNotice();
  // A password the keyring could not give at start-up is asked for once more before each login:
  // a keyring whose unlock prompt was answered late gives it then. Never waits: a keyring that
  // has not answered is not asked again, only its late answer is taken. True when the password
  // is known now.
  bool RetryKeyringPassword();
  // The same for the refresh token.
  bool RetryKeyringRefreshToken();

private:
  bool FWhole = false;
  std::uint16_t FPasswordKey = 0;  // set by Load
  bool FPasswordKeyStored = false;   // the fields hold a complete set of settings, fit to be written at exit

  // Where one secret (the password, the refresh token) is kept.
  struct TSecretPlace {
    const char* Value;        // its value in the settings file
    bool InFile = false;      // the file holds that value, as loaded or last saved
    std::string KeyringKey;   // the key the keyring holds it under; empty when none known
    std::string Held;         // what the keyring holds there
    std::string UnreadKey;    // the key whose secret the keyring could not give at start-up
  };
  // LookUp: the keyring is asked where the file holds none.
  void LoadSecret(const RegistryStore& store, TSecretPlace& place, const std::string& key, std::string& secret,
                  bool lookUp);
  // KeepEmpty: without a keyring an empty secret is written as an empty value (the password, as
  // it always was), rather than removed.
  void SaveSecret(RegistryStore& store, TSecretPlace& place, const std::string& key, const std::string& secret,
                  bool keepEmpty);
  bool RetrySecret(TSecretPlace& place, const std::string& key, std::string& secret);
  void LoadRegistrations(const RegistryStore& store);
  void NoteKeyring(const std::string& Notice);

  std::shared_ptr<Keyring> FKeyring;
  TSecretPlace FPassword{"Password", false, {}, {}, {}};
  TSecretPlace FToken{"RefreshToken", false, {}, {}, {}};
  std::string FKeyringNotice;
  bool FKeyringNoticed = false;
};

// Reads an integer setting's text: after leading blanks, an optional sign, then decimal digits,
// or hexadecimal digits after "$" or "0x"/"0X". Anything else, trailing characters included,
// and any number outside the signed 32-bit range, gives Default.
std::int32_t StrToIntDef(const std::string& Text, std::int32_t Default);
