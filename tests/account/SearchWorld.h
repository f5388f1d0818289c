// The world the settings-search tests search (tests/account/search-test-servers): where its DNS
// server listens and which authority signed its certificates.
#pragma once

#include <QFile>
#include <QHostAddress>
#include <QString>

#include <string>

namespace search_world {

inline QString Dir() { return QStringLiteral(TARVEX_SEARCH_DIR); }

// "127.A.B": the prefix of every address of the world; empty when it is not running.
inline QString Prefix()
{
  QFile file(Dir() + QStringLiteral("/prefix"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll()).trimmed();
}

inline QHostAddress Nameserver() { return QHostAddress(Prefix() + QStringLiteral(".77")); }
inline std::string Authority() { return (Dir() + QStringLiteral("/ca/ca.pem")).toStdString(); }

}  // namespace search_world
