#pragma once
// The program's catalogs (tarvex_<language>.qm, compiled from the .ts files beside this header
// and served from the Qt resource system) and Qt's own (qtbase_<language>.qm where the system
// has them), installed for one locale.
#include <QLocale>
#include <QString>
#include <QStringList>

// Installs the catalogs for the first of Locale's UI languages that the program has a catalog
// for (QLocale::system() follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG), or the English one when
// none matches, and Qt's own catalog of that language when it is installed. Catalogs installed by
// an earlier call are removed first. Returns the language whose catalog is now in use ("ru", "en").
QString InstallTarvexTranslations(const QLocale& Locale = QLocale::system());

// The languages the program has a catalog of, sorted ("en", "ru").
QStringList TarvexLanguages();

// Whether Qt's own catalog (qtbase) is in use next to the program's.
bool QtTranslationsInstalled();
