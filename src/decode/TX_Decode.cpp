#include "decode/TX_Decode.h"

#include "decode/Hourglass.h"
#include "decode/Mime.h"

std::string DecodeBase64Text(std::string_view Text)
{
  Hourglass hourglass;
  std::string buffer(Text.size(), '\0');  // as many bytes as the text has characters
  buffer.resize(DecodeBase64(Text, buffer.data()));
  return buffer;
}

std::string DecodeQPText(std::string_view Text)
{
  Hourglass hourglass;
  return DecodeQP(Text);
}
