#include "platform/HeaderText.h"

#include "platform/GMimeLibrary.h"

#include <QStringDecoder>


#include <algorithm>
#include <vector>

namespace {

constexpr char AsciiLower(char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithText(std::string_view s, std::string_view prefix)
{
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(s[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

bool IsBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimControls(std::string_view s)
{
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

bool IsAscii(std::string_view s)
{
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The raw value of the field Name in the header lines of Message, its folded lines joined: the
// line break before a continuation line goes, a tab that begins it becomes a blank. False when
// there is no such field.
bool RawField(std::string_view Message, std::string_view Name, std::string& Value)
{
  std::size_t at = 0;
  bool found = false;
  while (at < Message.size()) {
    std::size_t end = Message.find('\n', at);
    if (end == std::string_view::npos) end = Message.size();
    std::string_view line = Message.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the empty line ends the header lines
    if (found) {
      if (line.front() != ' ' && line.front() != '\t') break;
      Value += ' ';
      Value.append(line.substr(1));
    } else if (StartsWithText(line, Name)) {
      found = true;
      Value.assign(line.substr(Name.size()));
    }
    at = end + 1;
  }
  return found;
}

// The charset names mail uses, as Qt's converters (ICU) know them: the labels that mail readers
// read as a larger charset are read as that one.
std::string ConverterName(std::string_view Charset)
{
  std::string name;
  for (char c : Charset) {
    if (c == '*') break;  // a language tag (RFC 2231): "utf-8*en"
    name.push_back(AsciiLower(c));
  }
  if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "euc-cn" || name == "cp936") return "GB18030";
  if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii") return "windows-1252";
  if (name == "utf8") return "UTF-8";
  return name;
}

// Bytes in the converter's charset; false when the charset is unknown or the bytes are not valid in it.
bool Convert(std::string_view Bytes, const std::string& Converter, QString& Text)
{
  if (Converter.empty()) return false;
  QStringDecoder decoder(Converter.c_str(), QStringConverter::Flag::Stateless);
  if (!decoder.isValid()) return false;
  Text = decoder.decode(QByteArrayView(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  return !decoder.hasError();
}

// Bytes that say nothing of their charset: UTF-8 where valid, else the message's charset when it
// reads them, else Windows-1252.
QString FallbackText(std::string_view Bytes, std::string_view Fallback)
{
  if (IsAscii(Bytes)) return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
  QString text;
  if (Convert(Bytes, "UTF-8", text)) return text;
  if (!Fallback.empty() && Convert(Bytes, ConverterName(Fallback), text)) return text;
  Convert(Bytes, "windows-1252", text);
  return text;
}

struct TEncodedWord {
  std::string_view Charset;
  char Encoding = 0;  // 'B' or 'Q'
  std::string_view Payload;
  std::size_t End = 0;  // just after the closing "?="
};

// An encoded word "=?charset?B|Q?text?=" beginning at Start, with no blank inside it.
bool ReadEncodedWord(std::string_view s, std::size_t Start, TEncodedWord& Word)
{
  if (s.compare(Start, 2, "=?") != 0) return false;
  std::size_t at = Start + 2;
  const std::size_t charsetEnd = s.find('?', at);
  if (charsetEnd == std::string_view::npos || charsetEnd == at) return false;
  Word.Charset = s.substr(at, charsetEnd - at);
  if (std::any_of(Word.Charset.begin(), Word.Charset.end(), [](char c) { return IsBlank(c); })) return false;
  at = charsetEnd + 1;
  if (at + 1 >= s.size() || s[at + 1] != '?') return false;
  const char letter = static_cast<char>(s[at] & ~0x20);  // upper case
  if (letter != 'B' && letter != 'Q') return false;
  Word.Encoding = letter;
  at += 2;
  for (std::size_t i = at; i + 1 < s.size(); ++i) {
    if (IsBlank(s[i])) return false;
    if (s[i] == '?') {
      if (s[i + 1] != '=') return false;
      Word.Payload = s.substr(at, i - at);
      Word.End = i + 2;
      return true;
    }
  }
  return false;
}

// The bytes an encoded word carries, decoded by GMime's Base64 and quoted-printable decoders.
std::string WordBytes(const TEncodedWord& Word)
{
  std::string input(Word.Payload);
  if (Word.Encoding == 'Q') std::replace(input.begin(), input.end(), '_', ' ');
  std::string bytes(input.size() + 4, '\0');
  int state = 0;
  guint32 save = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  const std::size_t length = Word.Encoding == 'B'
                                 ? g_mime_encoding_base64_decode_step(in, input.size(), out, &state, &save)
                                 : g_mime_encoding_quoted_decode_step(in, input.size(), out, &state, &save);
  bytes.resize(length);
  return bytes;
}

}  // namespace

QString CharsetText(std::string_view Bytes, std::string_view Charset, std::string_view Fallback)
{
  QString text;
  if (Convert(Bytes, ConverterName(Charset), text)) return text;
  return FallbackText(Bytes, Fallback);
}

QString DecodeHeaderText(std::string_view Value, std::string_view Fallback)
{
  UseGMime();
  Value = TrimControls(Value);
  // The value in pieces: runs of plain bytes, and the bytes of encoded words, adjacent words of
  // one charset joined.
  struct TPiece {
    std::string Bytes;
    std::string_view Charset;
    bool Encoded = false;
  };
  std::vector<TPiece> pieces;
  std::string plain;
  std::size_t at = 0;
  while (at < Value.size()) {
    TEncodedWord word;
    if (Value[at] == '=' && ReadEncodedWord(Value, at, word)) {
      const bool afterWord = !pieces.empty() && pieces.back().Encoded;
      if (afterWord && std::all_of(plain.begin(), plain.end(), IsBlank)) plain.clear();
      if (!plain.empty()) pieces.push_back({std::move(plain), {}, false});
      plain.clear();
      std::string bytes = WordBytes(word);
      const bool sameCharset = !pieces.empty() && pieces.back().Encoded &&
                               ConverterName(pieces.back().Charset) == ConverterName(word.Charset);
      if (sameCharset)
        pieces.back().Bytes += bytes;
      else
        pieces.push_back({std::move(bytes), word.Charset, true});
      at = word.End;
    } else {
      plain.push_back(Value[at++]);
    }
  }
  if (!plain.empty()) pieces.push_back({std::move(plain), {}, false});

  QString text;
  for (const TPiece& piece : pieces)
    text += piece.Encoded ? CharsetText(piece.Bytes, piece.Charset, Fallback) : FallbackText(piece.Bytes, Fallback);
  return text;
}

std::string ContentCharset(std::string_view Message)
{
  std::string value;
  if (!RawField(Message, "Content-Type:", value)) return {};
  UseGMime();
  GMimeContentType* type = g_mime_content_type_parse(nullptr, value.c_str());
  if (!type) return {};
  std::string charset;
  if (const char* parameter = g_mime_content_type_get_parameter(type, "charset")) charset = parameter;
  g_object_unref(type);
  for (char& c : charset) c = AsciiLower(c);
  return charset;
}

QString HeaderFieldText(std::string_view Message, std::string_view Name)
{
  std::string value;
  if (!RawField(Message, Name, value)) return {};
  // The message's own charset matters only to bytes that do not say theirs.
  const bool plainAscii = IsAscii(value) && value.find("=?") == std::string::npos;
  if (plainAscii) {
    const std::string_view trimmed = TrimControls(value);
    return QString::fromLatin1(trimmed.data(), static_cast<qsizetype>(trimmed.size()));
  }
  return DecodeHeaderText(value, ContentCharset(Message));
}
