// The message list for scripts: what the running copy answers to "tarvex --list", and how the
// asking copy prints it.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

// A size as the list's "Size" column shows it: "1,234 byte", with the user's thousands separator.
QString MessageSizeText(std::int64_t Size);

// One message of the answer as a line: sender, subject, date and size as the list shows them,
// separated by tabs. Tabs and line breaks inside a text become blanks, so that every message
// stays one line of four columns.
QString ListLine(const QJsonObject& Message);
