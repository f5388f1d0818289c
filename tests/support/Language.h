#pragma once
// The user's language inside a test: the catalogs of a locale installed, and that locale the
// default for numbers and dates, as the program does at start from the desktop's locale; the
// test main's English again when the scope ends.
#include "TarvexTranslations.h"

#include <QLocale>
#include <QString>

class TScopedLanguage {
public:
  explicit TScopedLanguage(const QString& Locale) : FLanguage(InstallTarvexTranslations(QLocale(Locale)))
  {
    QLocale::setDefault(QLocale(Locale));
  }
  ~TScopedLanguage()
  {
    QLocale::setDefault(QLocale::c());
    InstallTarvexTranslations(QLocale::c());
  }
  TScopedLanguage(const TScopedLanguage&) = delete;
  TScopedLanguage& operator=(const TScopedLanguage&) = delete;

  // The language whose catalog is in use ("ru", "en").
  const QString& Language() const { return FLanguage; }

private:
  QString FLanguage;
};
