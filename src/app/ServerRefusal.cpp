/*
 * Turns a server's negative reply into the text the program shows. CodeMeaning glosses a few
 * response codes, and CleanServerWords makes the server's free text short and printable.
 * ExplainRefusal joins the gloss, the provider advice and the cleaned words with "; " into one
 * reason, alongside the code's name and the advice page. Only a Negative failure is explained; any
 * other failure gives an empty result.
 */
#include "app/ServerRefusal.h"

#include "account/RefusalAdvice.h"

#include <QCoreApplication>
#include <QString>
#include <QStringConverter>

namespace {

QString Tr(const char* Text)
{
  // Texts are looked up under the context "ServerRefusal", the one that QT_TRANSLATE_NOOP marks
  // them with below.
  return QCoreApplication::translate("ServerRefusal", Text);
}

// The meaning of a response code that tells more than "refused".
QString CodeMeaning(TPop3RespCode Code)
{
  switch (Code) {
    case TPop3RespCode::InUse:
      return Tr(QT_TRANSLATE_NOOP("ServerRefusal",
                                  "the mailbox is in use by another program; it is tried again at the next check"));
    case TPop3RespCode::LoginDelay:
      return Tr(QT_TRANSLATE_NOOP("ServerRefusal", "the server asks to wait longer between logins"));
    case TPop3RespCode::SysTemp: return Tr(QT_TRANSLATE_NOOP("ServerRefusal", "a passing fault of the server"));
    case TPop3RespCode::SysPerm:
      return Tr(QT_TRANSLATE_NOOP("ServerRefusal", "the server refuses the mailbox until someone acts"));
    // Other codes have no gloss; the caller skips the empty text.
    default: return {};
  }
}

}  // namespace

std::string CleanServerWords(const std::string& Words)
{
  constexpr int MaxCharacters = 200;
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(QByteArray::fromStdString(Words));
  // Invalid UTF-8 anywhere makes the whole text Latin-1, never a mix.
  if (utf8.hasError()) text = QString::fromLatin1(Words.data(), static_cast<qsizetype>(Words.size()));
  QString clean;
  bool blank = false;
  int characters = 0;
  bool cut = false;
  for (qsizetype k = 0; k < text.size(); ++k) {
    char32_t code = text.at(k).unicode();
    qsizetype width = 1;
    // A surrogate pair is judged as one code point.
    if (text.at(k).isHighSurrogate() && k + 1 < text.size() && text.at(k + 1).isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text.at(k), text.at(k + 1));
      width = 2;
    }
    // A run of blanks only notes that a blank is owed. It is written before the next printable
    // character and never at the start, so leading and trailing blanks vanish.
    const bool space = code == ' ' || code == '\t' || QChar::isSpace(code);
    if (space) {
      blank = !clean.isEmpty();
    } else if (QChar::isPrint(code)) {
      // The limit counts the owed blank too. With 199 characters written and a blank pending, the
      // next character would make 201, so the text is cut there and the blank dropped.
      if (characters + (blank ? 1 : 0) + 1 > MaxCharacters) {
        cut = true;
        break;
      }
      if (blank) {
        clean.append(QLatin1Char(' '));
        ++characters;
      }
      blank = false;
      clean.append(text.mid(k, width));
      ++characters;
    }
    // Skips the low half of a pair just taken.
    k += width - 1;
  }
  // U+2026 is the ellipsis.
  if (cut) clean.append(QChar(0x2026));
  return clean.toStdString();
}

TServerRefusal ExplainRefusal(const TPOP3Session& Session, const std::string& Host, bool AtLogin)
{
  TServerRefusal result;
  if (Session.Failure() != TPop3Failure::Negative) return result;
  const TPop3Refusal refusal = Session.Refusal();
  result.Code = RespCodeName(refusal.Code);
  QStringList parts;
  const QString meaning = CodeMeaning(refusal.Code);
  if (!meaning.isEmpty()) parts.append(meaning);
  if (AtLogin) {
    const TRefusalAdvice advice = AdviseOnRefusal(Host, refusal);
    // The advice page is kept only together with advice text.
    if (advice.Kind != TRefusalAdvice::None) {
      parts.append(QString::fromStdString(advice.Text()));
      result.Page = advice.Page;
    }
  }
  const std::string words = CleanServerWords(refusal.Words);
  if (!words.empty())
    // %1: what the server wrote, cleaned
    parts.append(Tr(QT_TRANSLATE_NOOP("ServerRefusal", "the server said: %1")).arg(QString::fromStdString(words)));
  // Example: code InUse and the server's words "locked" give "the mailbox is in use by another
  // program; it is tried again at the next check; the server said: locked".
  result.Reason = parts.join(QStringLiteral("; ")).toStdString();
  return result;
}
