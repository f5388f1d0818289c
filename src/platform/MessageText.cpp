/*
 * Turns a raw message into a TReadableMessage. Header fields come straight from the text, while
 * GMime parses the MIME tree and TReader walks it depth-first, appending inline text parts to Body
 * and listing every other part in Attachments in order. ReadMessage releases the stream, the
 * parser and the message before it returns.
 */
#include "platform/MessageText.h"

#include "platform/GMimeLibrary.h"
#include "platform/HeaderText.h"

#include <QTextDocument>


#include <string>

namespace {

// A document that loads nothing an HTML text refers to: no image, no style sheet, no file.
class TOfflineDocument : public QTextDocument {
protected:
  // Every resource request gets an empty answer, so images and style sheets are never loaded.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The part's content with its transfer encoding undone.
std::string DecodedContent(GMimePart* Part)
{
  GMimeDataWrapper* content = g_mime_part_get_content(Part);
  if (!content) return {};
  GMimeStream* stream = g_mime_stream_mem_new();
  // Writing the wrapper out undoes the transfer encoding, so base64 or quoted-printable content
  // arrives as raw bytes.
  g_mime_data_wrapper_write_to_stream(content, stream);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  std::string result(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(stream);
  return result;
}

QString PartText(GMimePart* Part)
{
  const std::string bytes = DecodedContent(Part);
  const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(Part), "charset");
  QString text = CharsetText(bytes, charset ? charset : "");
  // CRLF pairs are replaced first: replacing lone CR before them would turn each "\r\n" into two
  // breaks.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

bool IsType(GMimeObject* Object, const char* Type, const char* Subtype)
{
  GMimeContentType* type = g_mime_object_get_content_type(Object);
  return type && g_mime_content_type_is_type(type, Type, Subtype);
}

class TReader {
public:
  explicit TReader(TReadableMessage& Message) : FMessage(Message) {}

  void Read(GMimeObject* Object)
  {
    if (GMIME_IS_MULTIPART(Object)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(Object);
      // Only one alternative is read, while every other multipart contributes all its children in
      // order.
      if (IsType(Object, "multipart", "alternative")) {
        ReadAlternative(multipart);
        return;
      }
      const int count = g_mime_multipart_get_count(multipart);
      for (int i = 0; i < count; ++i) Read(g_mime_multipart_get_part(multipart, i));
    } else if (GMIME_IS_MESSAGE_PART(Object)) {
      // An embedded message is never read inline; its size is the length of its serialized form.
      AddAttachment(Object, MessagePartSize(GMIME_MESSAGE_PART(Object)));
    } else if (GMIME_IS_PART(Object)) {
      GMimePart* part = GMIME_PART(Object);
      const bool text = IsType(Object, "text", "plain") || IsType(Object, "text", "html");
      // Plain or HTML text becomes body text unless GMime marks it as an attachment; any other
      // leaf is listed with its decoded size.
      if (text && !g_mime_part_is_attachment(part))
        AddText(part);
      else
        AddAttachment(Object, static_cast<std::int64_t>(DecodedContent(part).size()));
    }
  }

private:
  // The plain text of the alternatives, else the HTML one, else the first that shows anything.
  void ReadAlternative(GMimeMultipart* Multipart)
  {
    const int count = g_mime_multipart_get_count(Multipart);
    // Because subtypes form the outer loop, a plain part wins even when an HTML part comes before
    // it.
    for (const char* subtype : {"plain", "html"})
      for (int i = 0; i < count; ++i) {
        GMimeObject* part = g_mime_multipart_get_part(Multipart, i);
        if (GMIME_IS_PART(part) && IsType(part, "text", subtype)) {
          AddText(GMIME_PART(part));
          return;
        }
      }
    if (count > 0) Read(g_mime_multipart_get_part(Multipart, 0));  // a nested multipart, say
  }

  void AddText(GMimePart* Part)
  {
    QString text = PartText(Part);
    if (IsType(GMIME_OBJECT(Part), "text", "html")) text = HtmlToPlainText(text);
    // Parts are joined by one blank line: "Hi" followed by "Yo" gives "Hi\n\nYo", and a body that
    // already ends in a break gains only one more.
    if (!FMessage.Body.isEmpty() && !FMessage.Body.endsWith(QLatin1Char('\n'))) FMessage.Body += QLatin1Char('\n');
    if (!FMessage.Body.isEmpty()) FMessage.Body += QLatin1Char('\n');
    FMessage.Body += text;
  }

  void AddAttachment(GMimeObject* Object, std::int64_t Size)
  {
    QString name;
    // Only leaf parts carry a file name; embedded messages are listed with an empty one.
    if (GMIME_IS_PART(Object)) {
      if (const char* file = g_mime_part_get_filename(GMIME_PART(Object))) name = QString::fromUtf8(file);
    }
    FMessage.Attachments.push_back({name, Size});
  }

  static std::int64_t MessagePartSize(GMimeMessagePart* Part)
  {
    GMimeMessage* message = g_mime_message_part_get_message(Part);
    if (!message) return 0;
    GMimeStream* stream = g_mime_stream_null_new();
    // Writing to a null stream counts the bytes without keeping them; a negative count, which
    // means failure, is reported as size 0.
    const gint64 size = g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, stream);
    g_object_unref(stream);
    return size < 0 ? 0 : size;
  }

  TReadableMessage& FMessage;
};

}  // namespace

QString HtmlToPlainText(const QString& Html)
{
  TOfflineDocument document;
  document.setHtml(Html);
  QString text = document.toPlainText();
  text.replace(QChar::Nbsp, QLatin1Char(' '));
  text.remove(QChar::ObjectReplacementCharacter);  // where an image would be
  QStringList lines = text.split(QLatin1Char('\n'));
  // Trailing spaces are cut from each line and trailing empty lines are dropped, so the text ends
  // with its last visible character.
  for (QString& line : lines) {
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
  }
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines.join(QLatin1Char('\n'));
}

TReadableMessage ReadMessage(std::string_view Text)
{
  UseGMime();
  TReadableMessage result;
  // Header fields come from the raw text, so they are filled even when GMime cannot build a
  // message.
  result.From = HeaderFieldText(Text, "From:");
  result.To = HeaderFieldText(Text, "To:");
  result.Cc = HeaderFieldText(Text, "Cc:");
  result.Date = HeaderFieldText(Text, "Date:");
  result.Subject = HeaderFieldText(Text, "Subject:");

  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(Text.data(), Text.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  if (message) {
    if (GMimeObject* body = g_mime_message_get_mime_part(message)) TReader(result).Read(body);
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return result;
}
