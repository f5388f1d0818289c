// The settings file of a test process, in its private settings folder: where it is, its bytes,
// its mode, and writing it by hand as a user with an editor (or an earlier run) leaves it.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

inline QString ConfigFile()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tarvex/1.0.conf";
}

// The file's bytes ("" when there is none).
inline QByteArray FileBytes()
{
  QFile file(ConfigFile());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The owner, group and other bits of a file's mode.
inline QFileDevice::Permissions FileMode(const QString& Path)
{
  constexpr QFileDevice::Permissions bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  return QFileInfo(Path).permissions() & bits;
}

// Takes the settings folder away, also when a plain file stands in its place.
inline void RemoveSettingsFolder()
{
  const QString folder = QFileInfo(ConfigFile()).absolutePath();
  QDir(folder).removeRecursively();
  QFile::remove(folder);
}

// Writes the settings file by hand, as a user with an editor would.
inline void WriteFileByHand(const QByteArray& Content)
{
  QDir().mkpath(QFileInfo(ConfigFile()).absolutePath());
  QFile file(ConfigFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(Content);
  file.close();
  // A distinct time stamp, so that a copy of the file cached by an earlier store is read again.
  static int bump = 0;
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  file.setFileTime(QDateTime::currentDateTime().addSecs(++bump * 10), QFileDevice::FileModificationTime);
}
