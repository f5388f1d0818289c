// A keyring of the tests' own, in memory, that answers or does not answer at all.
#pragma once

#include "platform/Keyring.h"

#include <map>
#include <string>

class MemoryKeyring : public Keyring {
public:
  KeyringStatus Read(const std::string& Key, std::string& Secret) override
  {
    // While Answers is false, every call returns Unavailable before touching Entries, so a test
    // can silence the keyring and later find its entries unchanged.
    if (!Answers) return KeyringStatus::Unavailable;
    const auto found = Entries.find(Key);
    // A missing key leaves Secret as the caller passed it.
    if (found == Entries.end()) return KeyringStatus::NotFound;
    Secret = found->second;
    return KeyringStatus::Ok;
  }
  KeyringStatus Write(const std::string& Key, const std::string& Secret) override
  {
    if (!Answers) return KeyringStatus::Unavailable;
    // Writing an existing key replaces its secret.
    Entries[Key] = Secret;
    return KeyringStatus::Ok;
  }
  KeyringStatus Remove(const std::string& Key) override
  {
    if (!Answers) return KeyringStatus::Unavailable;
    // Removing a key that is absent still answers Ok.
    Entries.erase(Key);
    return KeyringStatus::Ok;
  }

  bool Answers = true;
  std::map<std::string, std::string> Entries;
};
