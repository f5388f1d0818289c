/*
 * Decodes a header field for display according to the chosen code page.
 */
#include "windows/ShownText.h"

#include "decode/TX_CharSet.h"
#include "mail/TX_Mail.h"
#include "platform/DisplayText.h"
#include "platform/HeaderText.h"

QString ShownHeaderField(std::string_view Text, std::string_view Name, int CharSet)
{
  // Values outside the Cyrillic range, -1 included, take the mail-reader path.
  if (CharSet < CharSetCP866 || CharSet > CharSetKOI8R) return HeaderFieldText(Text, Name);
  return ToDisplayText(ConvertCharSet(GetHeaderFieldOrRaw(Text, Name), CharSet, CharSetWin1251), CharSet);
}
