#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

class QSettings;

// Raised by RegistryStore: "Invalid data type for '%s'", "Failed to set data for '%s'".
class RegistryException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What a stored value is: missing, one string, or anything else (a list, a typed @Variant...).
enum class RegDataType { Missing, String, Other };

// The program's settings key, a flat set of named string values. It lives in
// QSettings(NativeFormat, UserScope, "Tarvex", "1.0"), that is $XDG_CONFIG_HOME/Tarvex/1.0.conf
// here. Values are byte strings, kept as QStrings made from their bytes with fromLatin1, so all
// 256 byte values come back exactly. The file holds the password: it is created readable and
// writable by the user alone (0600) and kept so on every write, and every write goes through a
// temporary file that replaces the old one whole.
class RegistryStore {
public:
  RegistryStore();
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Opens the key; when it is missing, creates it (an empty file, mode 0600) if CanCreate.
  // Answers whether the key exists now.
  bool OpenKey(bool CanCreate);
  bool KeyExists() const;
  bool ValueExists(const std::string& Name) const;
  RegDataType GetDataType(const std::string& Name) const;

  // The whole value, zero bytes included; a missing value reads as empty. A value that is not
  // one string raises "Invalid data type for '<Name>'". A hand-written value that holds a
  // character beyond U+00FF cannot be bytes of ours: it reads as its UTF-8 text.
  std::string ReadString(const std::string& Name) const;

  // Sets the value. The file is written by Flush, once for a whole series of values (every write
  // of the file costs a flush to the disk).
  void WriteString(const std::string& Name, const std::string& Value);
  // Removes the value; like WriteString, the file changes at the next Flush.
  void DeleteValue(const std::string& Name);
  // Writes the values set since the last Flush to the file. When the file cannot be written,
  // none of them is stored: raises "Failed to set data for '<Name>'", naming the first of them.
  // A store that ends with values not flushed writes them too, but cannot report a failure.
  void Flush();

  // The file that holds the key.
  QString FileName() const;

private:
  void KeepPrivate() const;

  std::unique_ptr<QSettings> FSettings;
  std::string FFirstPending;   // the first value set since the last Flush
  bool FPending = false;
};
