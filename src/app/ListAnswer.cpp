#include "app/ListAnswer.h"

#include "app/TX_Consts.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"
#include "windows/ShownText.h"

#include "ui_TX_Form.h"

#include <QLocale>
#include <QTreeWidget>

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
  const QTreeWidget* view = FUi->MailView;
  for (int row = 0; row < view->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = view->topLevelItem(row);
    const TMailMessage* message = ItemMessage(item);
    if (!message) continue;  // a row that refers to no message shows none
    list.append(QJsonObject{
        {QStringLiteral("number"), message->Number()},
        {QStringLiteral("uid"), QString::fromStdString(message->Uidl())},
        {QStringLiteral("messageId"), ShownHeaderField(message->Text(), "Message-ID:", FCharSet)},
        {QStringLiteral("sender"), item->text(0)},
        {QStringLiteral("subject"), item->text(1)},
        {QStringLiteral("date"), item->text(2)},
        {QStringLiteral("size"), message->Size()},
        {QStringLiteral("new"), FNewMessages.count(message) > 0},
    });
  }
  return list;
}
