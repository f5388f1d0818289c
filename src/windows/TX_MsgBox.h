#pragma once

#include "platform/FormatText.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QFontMetrics;

// The program's own modal message box. Flags and results use the encoding of the Windows
// message-box styles and results: bits 0-3 the button set, 4-7 the icon, 8-11 the focused button.

// Result codes.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Flags.
inline constexpr std::uint32_t MB_OK = 0x000;
inline constexpr std::uint32_t MB_OKCANCEL = 0x001;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x002;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x003;
inline constexpr std::uint32_t MB_YESNO = 0x004;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x005;
inline constexpr std::uint32_t MB_ICONERROR = 0x010;
inline constexpr std::uint32_t MB_ICONQUESTION = 0x020;
inline constexpr std::uint32_t MB_ICONWARNING = 0x030;
inline constexpr std::uint32_t MB_ICONINFORMATION = 0x040;
inline constexpr std::uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr std::uint32_t MB_DEFBUTTON4 = 0x300;

// Shows the box modally and returns the result code of the button that ended it, or IDCANCEL
// when it was closed from its title bar (or its loop was ended from outside). The box is
// destroyed on every path; an error raised while showing it passes on to the caller.
int MsgBox(const QString& Text, const QString& Caption, std::uint32_t Flags);

// MsgBox of FormatText(Format, Args); Format and the text arguments are UTF-8.
int MsgBoxFmt(const QString& Format, const QString& Caption, std::uint32_t Flags,
              std::initializer_list<FormatArg> Args);

// Builds the box, laid out and centred on the screen, without showing it; the caller owns it.
QDialog* CreateMsgBox(const QString& Text, const QString& Caption, std::uint32_t Flags);

// X: the width of "A".."Z" followed by "a".."z" on one line, div 52; Y: the height of that line.
// One-line widths are the sums of the characters' advances, as the text is drawn.
QPoint AverageCharSize(const QFontMetrics& Metrics);

// The box's geometry, from the average character size, the text's own size, the widest
// cached caption among the set's buttons and the screen's size (everything in pixels).
struct TMsgBoxLayout {
  int HorzMargin = 0, VertMargin = 0, HorzSpacing = 0, VertSpacing = 0, TextExtra = 0;
  int ButtonWidth = 0, ButtonHeight = 0, ButtonSpacing = 0;
  QSize Client;              // the box's client area
  QPoint Position;           // the box's top-left corner on the screen
  QRect Icon;                // empty without an icon
  QRect Message;             // the text label
  std::vector<QRect> Buttons;
};
// The width limit that the text is wrapped to.
int MsgBoxTextLimit(QPoint AverageChar, QSize Screen);
TMsgBoxLayout MsgBoxLayout(QPoint AverageChar, QSize Text, bool HasIcon, int ButtonCount,
                           int WidestCaption, QSize Screen, QSize OuterExtra = QSize(0, 0));

// Width of each button kind's caption + 4, measured the first time a box shows that kind and
// kept for the whole run (0: not measured yet); measured again only when the catalogs have given
// the kind another caption since. Kinds: Yes, No, OK, Cancel, Abort, Retry, Ignore.
std::array<int, 7>& MsgBoxCaptionWidths();

// Test hook: while answers are queued, MsgBox builds each box as usual, records what it was asked,
// and, without showing the box, destroys it and returns the next answer (an answer may look at
// the built box first). Later tests use it to drive confirmations.
struct TMsgBoxRequest {
  QString Text;
  QString Caption;
  std::uint32_t Flags = 0;
};
namespace MsgBoxTestHook {
void AnswerNext(int Result);
void AnswerNext(std::function<int(QDialog& Box)> Answer);
// What the answered boxes were asked, oldest first; taking it empties the record.
std::vector<TMsgBoxRequest> TakeRequests();
// Drops the answers still queued and the record.
void Reset();
// How many answers are still queued.
int Pending();
} // namespace MsgBoxTestHook
