#pragma once

#include <memory>
#include <string>

// What a keyring answered.
enum class KeyringStatus {
  Ok,           // done; for Read, the secret is there
  NotFound,     // the keyring answered and holds nothing under the key (Read only)
  Unavailable,  // no answer in time, locked, refused, or no keyring service at all
};

// The desktop's keyring: secrets of the program's own service, one per key. Keys and secrets are
// byte strings. Every call returns within a bounded time; a keyring that asks the user to unlock
// it and gets no answer reads as Unavailable.
class Keyring {
public:
  virtual ~Keyring() = default;
  virtual KeyringStatus Read(const std::string& Key, std::string& Secret) = 0;
  virtual KeyringStatus Write(const std::string& Key, const std::string& Secret) = 0;
  // Removing a key that holds nothing counts as done.
  virtual KeyringStatus Remove(const std::string& Key) = 0;
};

// The status texts, in the user's language (UTF-8), of a keyring that does not answer: when the
// password could not be saved in it, and when it could not be read from it.
std::string KeyringNotAvailableText();
std::string KeyringNotReadText();

// The service name under which the program's secrets are kept.
inline constexpr char KeyringService[] = "Tarvex";
// How long one call to the desktop's keyring may take, in milliseconds.
inline constexpr int KeyringWaitMs = 3000;

// The Secret Service (or KWallet) through QtKeychain. Each call waits at most WaitMs in a nested
// event loop that takes no user input. Once a call has failed or run out of time, every later call
// of this object answers Unavailable at once: a keyring that did not answer is not asked again, so
// the program never waits twice and never piles up unlock prompts.
std::unique_ptr<Keyring> MakeDesktopKeyring(int WaitMs = KeyringWaitMs);

// The keyring the program uses: the desktop's, shared by the whole run; null (the settings file
// only) when TARVEX_KEYRING=off or when there is no D-Bus session bus to reach one over.
std::shared_ptr<Keyring> ProgramKeyring();
