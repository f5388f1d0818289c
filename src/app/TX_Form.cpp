#include "app/TX_Form.h"

TTarvexForm::TTarvexForm(QWidget* parent) : QMainWindow(parent)
{
  setObjectName(QStringLiteral("TarvexForm"));
  setWindowTitle(QStringLiteral("Tarvex"));
  resize(520, 300);
}
