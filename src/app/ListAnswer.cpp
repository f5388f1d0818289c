/*
 * Builds the running copy's answer to --list and the asking copy's printed form of it. Each
 * message in the form's list becomes a compact JSON object, and those objects are joined row by
 * row into one JSON array text. ListAnswer parses that text back into an array. ListLine turns one
 * object into a tab-separated printed line.
 */
#include "app/ListAnswer.h"

#include "app/TX_Consts.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"
#include "windows/ShownText.h"

#include "ui_TX_Form.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocale>

QString MessageSizeText(std::int64_t Size)
{
  QLocale locale;
  // Group separators are switched on even when the user's locale omits them; the number replaces
  // "%0.0n" in the translated text, so 1234 becomes "1,234" in an English locale.
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return QTr(SMessageSize).replace(QLatin1String("%0.0n"), locale.toString(qlonglong(Size)));
}

QString ListLine(const QJsonObject& Message)
{
  QStringList columns;
  for (const char* key : {"sender", "subject", "date"}) {
    QString text = Message.value(QLatin1String(key)).toString();
    for (QChar& c : text)
      if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) c = QLatin1Char(' ');
    columns.append(text);
  }
  columns.append(MessageSizeText(Message.value(QLatin1String("size")).toInteger()));
  return columns.join(QLatin1Char('\t'));
}

QJsonObject TTarvexForm::ListEntry(const TMailMessage& Message) const
{
  return QJsonObject{
      {QStringLiteral("number"), Message.Number()},
      {QStringLiteral("uid"), QString::fromUtf8(Message.Uidl().data(), qsizetype(Message.Uidl().size()))},
      {QStringLiteral("messageId"), ShownHeaderField(Message.Text(), "Message-ID:", FCharSet)},
      {QStringLiteral("sender"), ColumnText(Message, 0)},
      {QStringLiteral("subject"), ColumnText(Message, 1)},
      {QStringLiteral("date"), ColumnText(Message, 2)},
      {QStringLiteral("size"), Message.Size()},
      {QStringLiteral("new"), IsNewMessage(&Message)},
  };
}

QJsonArray TTarvexForm::ListAnswer() const
{
  const QJsonDocument list = QJsonDocument::fromJson(ListAnswerJson());
  return list.array();
}

QByteArray TTarvexForm::ListAnswerJson() const
{
  // A long list lets the event loop run now and then, and is written out a piece at a time; a
  // fill or sort of the list meanwhile starts the answer again, so it never mixes two lists.
  QElapsedTimer slice;
  slice.start();
  for (;;) {
    // The list's generation is taken before the pass. From row 63 on, every 64th row asks
    // ListBreak whether to go on; if it says no, the partial text is thrown away and the array is
    // rebuilt from row 0.
    const int generation = FListGeneration;
    QByteArray json("[");
    bool whole = true;
    for (int row = 0;; ++row) {
      if (row % 64 == 63 && !ListBreak(slice, generation)) {
        whole = false;
        break;
      }
      const TMailMessage* message = RowMessage(row);
      // A row without a message ends the list, so an empty list yields "[]".
      if (!message) break;
      if (row > 0) json += ',';
      json += QJsonDocument(ListEntry(*message)).toJson(QJsonDocument::Compact);
    }
    if (whole) return json += ']';
  }
}
