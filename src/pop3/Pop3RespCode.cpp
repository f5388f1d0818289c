/*
 * Takes a negative POP3 reply apart into a known response code, the code text as written, an
 * optional number of seconds and the trailing words. Classify maps the upper-cased code text to
 * the enum, and RespCodeName maps it back.
 */
#include "pop3/Pop3RespCode.h"

#include <cctype>

namespace {

std::string Upper(std::string Text)
{
  // Upper-casing lets "[in-use]" classify the same as "[IN-USE]".
  for (char& c : Text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Text;
}

bool CodeChar(char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/';
}

TPop3RespCode Classify(const std::string& Code)
{
  if (Code == "IN-USE") return TPop3RespCode::InUse;
  if (Code == "LOGIN-DELAY") return TPop3RespCode::LoginDelay;
  if (Code == "SYS/TEMP") return TPop3RespCode::SysTemp;
  if (Code == "SYS/PERM") return TPop3RespCode::SysPerm;
  if (Code == "AUTH") return TPop3RespCode::Auth;
  return TPop3RespCode::Other;
}

}  // namespace

TPop3Refusal ParseRefusal(const std::string& Line)
{
  TPop3Refusal refusal;
  std::size_t pos = 0;
  // The status indicator, whatever it is: the engine already judged the line negative.
  while (pos < Line.size() && Line[pos] != ' ' && Line[pos] != '\t') ++pos;
  while (pos < Line.size() && (Line[pos] == ' ' || Line[pos] == '\t')) ++pos;
  // A code is recognised only when "[" directly follows the status word and its blanks.
  if (pos < Line.size() && Line[pos] == '[') {
    std::size_t end = pos + 1;
    while (end < Line.size() && CodeChar(Line[end])) ++end;
    const std::size_t codeEnd = end;
    int seconds = 0;
    if (end < Line.size() && Line[end] == ' ') {
      std::size_t digits = end + 1;
      // At most nine digits are read, so seconds stay below 1000000000 and fit an int.
      while (digits < Line.size() && std::isdigit(static_cast<unsigned char>(Line[digits])) && digits - end <= 9) {
        seconds = seconds * 10 + (Line[digits] - '0');
        ++digits;
      }
      // A blank with no digits after it leaves end on the blank, so "[IN-USE x]" finds no "]" and
      // stays in Words whole.
      if (digits > end + 1) end = digits;
    }
    // An empty "[]" or a missing "]" leaves pos at the bracket, so the bracket starts Words.
    if (end < Line.size() && Line[end] == ']' && codeEnd > pos + 1) {
      refusal.CodeText = Upper(Line.substr(pos + 1, codeEnd - pos - 1));
      refusal.Code = Classify(refusal.CodeText);
      refusal.Seconds = seconds;
      pos = end + 1;
      while (pos < Line.size() && (Line[pos] == ' ' || Line[pos] == '\t')) ++pos;
    }
  }
  refusal.Words = Line.substr(pos);
  while (!refusal.Words.empty() && static_cast<unsigned char>(refusal.Words.back()) <= ' ') refusal.Words.pop_back();
  return refusal;
}

std::string RespCodeName(TPop3RespCode Code)
{
  switch (Code) {
    case TPop3RespCode::InUse: return "IN-USE";
    case TPop3RespCode::LoginDelay: return "LOGIN-DELAY";
    case TPop3RespCode::SysTemp: return "SYS/TEMP";
    case TPop3RespCode::SysPerm: return "SYS/PERM";
    case TPop3RespCode::Auth: return "AUTH";
    case TPop3RespCode::Other:
    case TPop3RespCode::None: break;
  }
  // Other and None both give an empty name.
  return {};
}
