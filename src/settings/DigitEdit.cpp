#include "settings/DigitEdit.h"

#include <QLineEdit>
#include <QObject>
#include <QString>

#include <memory>

namespace {

bool IsDigit(QChar c)
{
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

}  // namespace

void FilterInsertedDigits(QLineEdit* Edit)
{
  auto before = std::make_shared<QString>(Edit->text());
  QObject::connect(Edit, &QLineEdit::textChanged, Edit, [before](const QString& Text) { *before = Text; });
  // textEdited comes for the user's edits only, before textChanged.
  QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, before](const QString& Text) {
    const QString& old = *before;
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < Text.size() && old[prefix] == Text[prefix]) ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < Text.size() - prefix &&
           old[old.size() - 1 - suffix] == Text[Text.size() - 1 - suffix])
      ++suffix;
    const QString inserted = Text.mid(prefix, Text.size() - prefix - suffix);
    QString kept;
    for (const QChar c : inserted)
      if (IsDigit(c)) kept += c;
    if (kept == inserted) return;
    const QString filtered = Text.left(prefix) + kept + Text.right(suffix);
    Edit->setText(filtered.left(Edit->maxLength()));
    Edit->setCursorPosition(static_cast<int>(std::min<qsizetype>(prefix + kept.size(), Edit->text().size())));
  });
}
