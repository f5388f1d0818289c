#include "settings/DigitEdit.h"

#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QValidator>
#include <QVariant>

#include <algorithm>
#include <limits>

namespace {

constexpr char DigitLimitProperty[] = "tarvexDigitLimit";

bool IsDigit(QChar c)
{
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Keeps only the digits of what an edit of the user's inserted. The edit checks every change
// with its validator, a paste or a drop as well as a typed key, and takes the text as mended
// here. The text before the change is followed through textChanged.
class TInsertedDigits : public QValidator {
public:
  explicit TInsertedDigits(QLineEdit* Edit) : QValidator(Edit), FEdit(Edit), FBefore(Edit->text())
  {
    QObject::connect(Edit, &QLineEdit::textChanged, this, [this](const QString& Text) { FBefore = Text; });
  }

  State validate(QString& Input, int& Pos) const override
  {
    // Text the program sets (the stored port, which may be a service name) is shown as it is.
    if (!FEdit->hasFocus()) return Acceptable;
    // The cursor stands behind what was just inserted; the text after it was there before.
    const qsizetype end = std::clamp<qsizetype>(Pos, 0, Input.size());
    qsizetype prefix = 0;
    while (prefix < end && prefix < FBefore.size() && FBefore[prefix] == Input[prefix]) ++prefix;
    const qsizetype suffix = Input.size() - end;
    const QString inserted = Input.mid(prefix, end - prefix);
    QString kept;
    for (const QChar c : inserted)
      if (IsDigit(c)) kept += c;
    // The length is bounded here, after the filter, not by the edit, which would cut a paste
    // before its blanks and letters were taken out (" 995 " into three places gives "995").
    const qsizetype room = std::max<qsizetype>(0, DigitLimit(FEdit) - prefix - suffix);
    if (kept.size() > room) kept.truncate(room);
    if (kept.size() != inserted.size()) {
      Input = Input.left(prefix) + kept + Input.right(suffix);
      Pos = static_cast<int>(prefix + kept.size());
    }
    return Acceptable;
  }

private:
  QLineEdit* FEdit;
  QString FBefore;
};

}  // namespace

void FilterInsertedDigits(QLineEdit* Edit)
{
  // The edit's own bound becomes the filter's; the edit then takes a paste whole.
  SetDigitLimit(Edit, Edit->maxLength());
  Edit->setValidator(new TInsertedDigits(Edit));
}

void SetDigitLimit(QLineEdit* Edit, int Limit)
{
  Edit->setProperty(DigitLimitProperty, Limit);
  Edit->setMaxLength(std::numeric_limits<int>::max());
}

int DigitLimit(const QLineEdit* Edit)
{
  const QVariant limit = Edit->property(DigitLimitProperty);
  return limit.isValid() ? limit.toInt() : Edit->maxLength();
}
