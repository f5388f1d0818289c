/*
 * Registers the compiled Qt resources once and reads the program's pictures from them; each
 * picture is a folder under :/icons holding one PNG per size. TarvexIconNames lists the folders,
 * TarvexIconFiles gives one folder's files, and TarvexIcon adds those files to a QIcon.
 */
#include "TarvexResources.h"

#include <QDir>

#include <algorithm>

// Q_INIT_RESOURCE must stand outside any namespace.
static void RegisterTarvexQrc()
{
  Q_INIT_RESOURCE(tarvex);
}

void InitTarvexResources()
{
  // A function-local static runs the registration only on the first call.
  static const bool registered = (RegisterTarvexQrc(), true);
  (void)registered;
}

QStringList TarvexIconNames()
{
  InitTarvexResources();
  return QDir(QStringLiteral(":/icons")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList TarvexIconFiles(const QString& Name)
{
  InitTarvexResources();
  // A name is one folder below :/icons; anything that could leave it is no picture's name.
  if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.startsWith(QLatin1Char('.')))
    return {};
  const QDir dir(QStringLiteral(":/icons/") + Name);
  if (!dir.exists()) return {};
  QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
  // The sort is numeric, so "16.png" comes before "22.png", and "100.png" would follow "32.png"
  // even though name order puts it first.
  std::sort(files.begin(), files.end(),
            [](const QString& a, const QString& b) { return a.section('.', 0, 0).toInt() < b.section('.', 0, 0).toInt(); });
  for (QString& file : files) file = dir.path() + QLatin1Char('/') + file;
  return files;
}

QIcon TarvexIcon(const QString& Name)
{
  QIcon icon;
  for (const QString& file : TarvexIconFiles(Name)) icon.addFile(file);
  return icon;
}
