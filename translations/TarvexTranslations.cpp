#include "TarvexTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

const QString kCatalogDir = QStringLiteral(":/translations");

struct Installed {
  std::unique_ptr<QTranslator> Program;
  std::unique_ptr<QTranslator> Qt;
};

Installed& Current()
{
  static Installed installed;
  return installed;
}

void Remove(std::unique_ptr<QTranslator>& translator)
{
  if (!translator) return;
  QCoreApplication::removeTranslator(translator.get());
  translator.reset();
}

// The language part of a catalog's file name: "tarvex_ru.qm" gives "ru".
QString LanguageOf(const QString& file)
{
  return file.section(QLatin1Char('_'), 1).section(QLatin1Char('.'), 0, 0);
}

} // namespace

QStringList TarvexLanguages()
{
  QStringList languages;
  for (const QString& file : QDir(kCatalogDir).entryList({QStringLiteral("tarvex_*.qm")}, QDir::Files, QDir::Name))
    languages << LanguageOf(file);
  return languages;
}

QString InstallTarvexTranslations(const QLocale& Locale)
{
  Installed& installed = Current();
  Remove(installed.Program);
  Remove(installed.Qt);

  // QTranslator tries each UI language in turn ("ru-RU", then "ru"), as the desktop orders them.
  auto program = std::make_unique<QTranslator>();
  if (!program->load(Locale, QStringLiteral("tarvex"), QStringLiteral("_"), kCatalogDir) &&
      !program->load(QStringLiteral("tarvex_en"), kCatalogDir))
    return {};
  const QString language = LanguageOf(QFileInfo(program->filePath()).fileName());
  QCoreApplication::installTranslator(program.get());
  installed.Program = std::move(program);

  // Qt's own texts (file and print dialogs, standard context menus) in the same language. English
  // needs none: Qt's source texts are English.
  if (language != QLatin1String("en")) {
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(qt.get());
      installed.Qt = std::move(qt);
    }
  }
  return language;
}

bool QtTranslationsInstalled()
{
  return Current().Qt != nullptr;
}
