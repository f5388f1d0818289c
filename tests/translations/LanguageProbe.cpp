// Prints the language the program's catalogs are chosen in from this process's environment, as
// the program chooses them at start, with a caption of each catalog and whether Qt's own catalog
// is in use: "ru &Да qt".
#include "TarvexTranslations.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QString language = InstallTarvexTranslations();
  std::printf("%s %s %s\n", qPrintable(language), qPrintable(QCoreApplication::translate("TX_MsgBox", "&Yes")),
              QtTranslationsInstalled() ? "qt" : "-");
  return language.isEmpty() ? 1 : 0;
}
