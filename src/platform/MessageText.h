// A whole message as a mail reader shows it: its MIME structure taken apart by GMime, the text
// to read picked from it, every transfer encoding and charset undone. Nothing here fails: what
// cannot be read is shown as well as it can be.
#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

struct TReadableMessage {
  // The header fields, decoded as HeaderFieldText decodes them; empty when absent.
  QString From, To, Cc, Date, Subject;
  // The text to read: of multipart/alternative the text/plain part, else the HTML part turned
  // into plain text (nothing it refers to is ever loaded); the inline text parts of other
  // multiparts one after the other, nested ones included. Line breaks are "\n".
  QString Body;
  struct TAttachment {
    QString FileName;   // as the part names it, decoded; may be empty
    std::int64_t Size;  // in bytes, decoded
  };
  // The parts that are not read inline, in their order in the message.
  std::vector<TAttachment> Attachments;
};

TReadableMessage ReadMessage(std::string_view Text);

// HTML as plain text, the way a reader without a browser shows it. Images and style sheets are
// never fetched, neither from the network nor from files.
QString HtmlToPlainText(const QString& Html);
