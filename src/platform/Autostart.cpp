/*
 * Reads and writes the XDG autostart desktop entry for the program. AutostartEnabled scans the
 * entry's [Desktop Entry] group for the two keys that switch it off. SetAutostart removes the file
 * or rewrites it whole through QSaveFile, with the Exec value taken from DesktopExecValue.
 */
#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

QString AutostartFile()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/tarvex.desktop");
}

bool AutostartEnabled()
{
  QFile file(AutostartFile());
  // A file that is missing or cannot be read means the program does not start at login.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  bool inEntry = false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      // Each group header turns scanning on only for [Desktop Entry], so keys in any other group
      // are ignored.
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = line.left(equals).trimmed();
    const QString value = line.mid(equals + 1).trimmed();
    // The comparison is exact and case-sensitive, so "Hidden=True" does not switch the entry off.
    if (key == QLatin1String("Hidden") && value == QLatin1String("true")) return false;
    if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")) return false;
  }
  // An entry with neither switch-off key counts as enabled.
  return true;
}

QString DesktopExecValue(const QString& Program)
{
  // Reserved characters of the Exec key make the argument quoted; inside the quotes ", `, $ and
  // \ take a backslash. The file's string escapes then double every backslash, and a literal %
  // is written %%.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // Example: "/opt/my app" has a space, so it is written as "/opt/my app" in double quotes.
  bool quote = false;
  for (const QChar c : Program)
    if (reserved.contains(c)) quote = true;
  QString value;
  if (quote) {
    value += QLatin1Char('"');
    for (const QChar c : Program) {
      if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
        value += QLatin1Char('\\');
      value += c;
    }
    value += QLatin1Char('"');
  } else {
    value = Program;
  }
  // Example: /x$y is quoted as "/x\$y", and the doubling then stores it as "/x\\$y".
  value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  value.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return value;
}

bool SetAutostart(bool Enabled, const QString& Program, QString* Error)
{
  const QString path = AutostartFile();
  if (!Enabled) {
    // QFileInfo::exists follows links, so a link whose target is gone reads as absent; the
    // isSymLink test still removes it. Having nothing to remove counts as success.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return true;
    QFile file(path);
    if (file.remove()) return true;
    if (Error) *Error = file.errorString();
    return false;
  }
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(QFileInfo(path).path())) {
    if (Error) *Error = QCoreApplication::translate("Autostart", "cannot make the folder %1").arg(QFileInfo(path).path());
    return false;
  }
  // QSaveFile writes to a temporary file and replaces the entry only at commit, so a failed write
  // leaves the old entry whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    if (Error) *Error = file.errorString();
    return false;
  }
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Tarvex\n"
                            "Comment=Watch a POP3 mailbox from the notification area\n"
                            "Exec=%1\n"
                            "Icon=tarvex\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n")
                            .arg(DesktopExecValue(Program));
  file.write(entry.toUtf8());
  if (file.commit()) return true;
  if (Error) *Error = file.errorString();
  return false;
}
