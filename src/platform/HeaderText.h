// Header fields as a mail reader shows them. The message list, the notification, the source and
// properties windows and the proposed file names read the header texts of a message through
// here when no Cyrillic code page is chosen: each encoded word by the charset it names, folded
// lines joined, and whatever is not encoded by what the message says of itself. Nothing here
// fails: a text that cannot be read one way is shown another way.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// The value of the header field Name (with its colon, "Subject:") in the header lines of
// Message (the text before its first empty line): the first line that begins with Name, ASCII
// letters compared without regard to case, with its continuation lines joined (RFC 5322
// unfolding), decoded by DecodeHeaderText with the charset of the message's Content-Type. Empty
// when the header lines have no such field.
QString HeaderFieldText(std::string_view Message, std::string_view Name);

// A header value for the eye. Encoded words (RFC 2047, B or Q, either letter case, lower-case
// hex accepted) are decoded by their own charsets, every charset that Qt's converters know;
// blanks between two encoded words are dropped; adjacent words of one charset are joined before
// conversion, so a character split between them survives. Bytes outside encoded words, and the
// bytes of a word whose charset is unknown or that its charset cannot read, are read as UTF-8
// where valid, else in Fallback (the message's charset) when that reads them, else as
// Windows-1252. Leading and trailing blanks are removed; line breaks and tabs stay as they are.
QString DecodeHeaderText(std::string_view Value, std::string_view Fallback = {});

// The charset parameter of the message's Content-Type field, lower case; empty when none.
std::string ContentCharset(std::string_view Message);

// Bytes in the named charset as text: Fallback-style reading (UTF-8, then Fallback, then
// Windows-1252) when the charset is unknown or does not read them.
QString CharsetText(std::string_view Bytes, std::string_view Charset, std::string_view Fallback = {});
