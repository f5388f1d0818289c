// The header texts of a message as the windows show them, in one place for the list, the
// notification, the source and properties windows and the proposed file names.
#pragma once

#include <QString>

#include <string>
#include <string_view>

// The header field Name ("Subject:") of the message text Text for the eye, read in the code
// page CharSet. With no code page chosen (-1): as a mail reader reads it, each encoded word by
// its charset and folded lines joined. With a Cyrillic code page (0, 1, 2): the field as the
// header reader decodes it, converted from that code page to Windows-1251. Never an error: a
// field that cannot be decoded shows its raw text.
QString ShownHeaderField(std::string_view Text, std::string_view Name, int CharSet);
