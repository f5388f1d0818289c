#include "app/TX_Form.h"

#include <QApplication>

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvex"));
  TTarvexForm form;
  form.show();
  return app.exec();
}
