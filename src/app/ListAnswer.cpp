#include "app/ListAnswer.h"

#include "app/TX_Consts.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"
#include "windows/ShownText.h"

#include "ui_TX_Form.h"

#include <QLocale>

QString MessageSizeText(std::int64_t Size)
{
  QLocale locale;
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

QJsonArray TTarvexForm::ListAnswer() const
{
  QJsonArray list;
  for (int row = 0;; ++row) {
    const TMailMessage* message = RowMessage(row);
    if (!message) break;
    list.append(QJsonObject{
        {QStringLiteral("number"), message->Number()},
        {QStringLiteral("uid"), QString::fromStdString(message->Uidl())},
        {QStringLiteral("messageId"), ShownHeaderField(message->Text(), "Message-ID:", FCharSet)},
        {QStringLiteral("sender"), ColumnText(*message, 0)},
        {QStringLiteral("subject"), ColumnText(*message, 1)},
        {QStringLiteral("date"), ColumnText(*message, 2)},
        {QStringLiteral("size"), message->Size()},
        {QStringLiteral("new"), FNewMessages.count(message) > 0},
    });
  }
  return list;
}
