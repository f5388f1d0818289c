#include "platform/RegistryStore.h"

#include "platform/FormatText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The store's errors, in the user's language; %s is the value's name.
std::string InvalidDataTypeText()
{
  return QCoreApplication::translate("RegistryStore", "Invalid data type for '%s'").toStdString();
}

std::string SetDataFailedText()
{
  return QCoreApplication::translate("RegistryStore", "Failed to set data for '%s'").toStdString();
}

QString Key(const std::string& name)
{
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

RegistryStore::RegistryStore()
  : FSettings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Tarvex", "1.0"))
{
  // Only our own key: no organisation-wide or system-wide files underneath it.
  FSettings->setFallbacksEnabled(false);
  // Never write the file in place: a crash in the middle of a write must leave the old file.
  FSettings->setAtomicSyncRequired(true);
}

RegistryStore::~RegistryStore()
{
  try {
    Flush();
  } catch (const RegistryException&) {
    // Nobody is left to tell; Flush first to hear of it.
  }
}

QString RegistryStore::FileName() const
{
  return FSettings->fileName();
}

bool RegistryStore::KeyExists() const
{
  return QFileInfo::exists(FileName());
}

bool RegistryStore::OpenKey(bool CanCreate)
{
  if (KeyExists()) {
    KeepPrivate();
    return true;
  }
  if (!CanCreate) return false;
  const QString name = FileName();
  if (!QDir().mkpath(QFileInfo(name).absolutePath())) return false;
  // Created 0600 from the start: the temporary file of every later write copies this mode.
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivate)) return KeyExists();
  file.close();
  return true;
}

bool RegistryStore::ValueExists(const std::string& Name) const
{
  return FSettings->contains(Key(Name));
}

RegDataType RegistryStore::GetDataType(const std::string& Name) const
{
  const QString key = Key(Name);
  if (!FSettings->contains(key)) return RegDataType::Missing;
  return FSettings->value(key).typeId() == QMetaType::QString ? RegDataType::String : RegDataType::Other;
}

std::string RegistryStore::ReadString(const std::string& Name) const
{
  const QString key = Key(Name);
  if (!FSettings->contains(key)) return {};
  const QVariant value = FSettings->value(key);
  if (value.typeId() != QMetaType::QString)
    throw RegistryException(FormatText(InvalidDataTypeText(), {Name}));
  const QString text = value.toString();
  for (const QChar c : text)
    if (c.unicode() > 0xFF) return text.toStdString();
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void RegistryStore::WriteString(const std::string& Name, const std::string& Value)
{
  FSettings->setValue(Key(Name), QString::fromLatin1(Value.data(), static_cast<qsizetype>(Value.size())));
  if (!FPending) FFirstPending = Name;
  FPending = true;
}

void RegistryStore::DeleteValue(const std::string& Name)
{
  if (!FSettings->contains(Key(Name))) return;
  FSettings->remove(Key(Name));
  if (!FPending) FFirstPending = Name;
  FPending = true;
}

void RegistryStore::Flush()
{
  if (!FPending) return;
  // The key is created 0600 before QSettings first writes it: its temporary file copies the mode.
  OpenKey(true);
  KeepPrivate();
  FSettings->sync();
  if (FSettings->status() != QSettings::NoError)
    throw RegistryException(FormatText(SetDataFailedText(), {FFirstPending}));
  FPending = false;
  KeepPrivate();
}

void RegistryStore::KeepPrivate() const
{
  constexpr QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
      QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  QFile file(FileName());
  if (file.exists() && (file.permissions() & modeBits) != kPrivate) file.setPermissions(kPrivate);
}
