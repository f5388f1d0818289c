#include "windows/TX_Source.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

const std::string kMessageA =
  "Message-ID: <a@example.org>\r\nSubject: First\r\nFrom: a@example.org\r\n\r\nHello, world.\r\nSecond line.\r\n";
const std::string kMessageB =
  "Message-ID: <b@example.org>\r\nSubject: Second\r\n\r\nOther body\r\n";
const std::string kMessageAUpper =
  "Message-ID: <A@example.org>\r\nSubject: First again\r\n\r\nHello\r\n";
const std::string kMessageAOther =
  "Message-ID: <a@example.org>\r\nSubject: First, other copy\r\n\r\nHello\r\n";
const std::string kNoId1 = "Subject: No id one\r\n\r\nBody one\r\n";
const std::string kNoId2 = "Subject: No id two\r\n\r\nBody two\r\n";

class SourceFormTest : public testing::Test {
protected:
  void TearDown() override
  {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (TSourceForm* form : SourceForms()) delete form;
  }

  static TSourceForm* Only()
  {
    const std::vector<TSourceForm*> forms = SourceForms();
    EXPECT_EQ(forms.size(), 1u);
    return forms.empty() ? nullptr : forms.front();
  }
  static QPlainTextEdit* Memo(TSourceForm* Form) { return Form->findChild<QPlainTextEdit*>("SourceMemo"); }
  static QString MemoText(TSourceForm* Form) { return Memo(Form)->toPlainText(); }
  static QAction* Item(TSourceForm* Form, const char* Name) { return Form->findChild<QAction*>(Name); }
  static QMenu* Menu(TSourceForm* Form) { return Form->findChild<QMenu*>("PopupMenu"); }
};

// One window per message: the same Message-ID, compared exactly, and the same text. Texts
// without a Message-ID, or with one that another message carries too, each have their own.
TEST_F(SourceFormTest, OneWindowPerMessage)
{
  struct Case {
    const char* Name;
    std::vector<std::string> Texts;
    std::vector<QString> Captions;  // of the windows, oldest first
  } cases[] = {
    {"same message twice", {kMessageA, kMessageA}, {"First"}},
    {"two messages", {kMessageA, kMessageB}, {"First", "Second"}},
    {"IDs differing in letter case", {kMessageA, kMessageAUpper}, {"First", "First again"}},
    {"two messages without an ID", {kNoId1, kNoId2, kNoId2}, {"No id one", "No id two"}},
    {"the same ID on two messages", {kMessageA, kMessageAOther, kMessageA}, {"First", "First, other copy"}},
  };
  for (const Case& c : cases) {
    for (const std::string& text : c.Texts) ShowSource(text, -1);
    std::vector<QString> captions;
    for (TSourceForm* form : SourceForms()) {
      EXPECT_TRUE(form->isVisible()) << c.Name;
      captions.push_back(form->windowTitle());
    }
    EXPECT_EQ(captions, c.Captions) << c.Name;
    TearDown();
  }
}

TEST_F(SourceFormTest, OpeningAgainKeepsWhatTheUserChose)
{
  ShowSource(kMessageA, -1);
  TSourceForm* form = Only();
  Item(form, "PopupBase64Item")->trigger();
  const QString shown = MemoText(form);
  ShowSource(kMessageA, 2);
  EXPECT_EQ(Only(), form);
  EXPECT_EQ(form->Format(), 2);
  EXPECT_EQ(form->CharSet(), -1);
  EXPECT_EQ(MemoText(form), shown);
}

// All header: the whole text once, the empty line's breaks, and no body in any format.
TEST_F(SourceFormTest, TextWithoutEmptyLine)
{
  ShowSource("Subject: Lone\r\nFrom: x@example.org\r\n", -1);
  TSourceForm* form = Only();
  for (int format : {0, 1, 2}) {
    form->SetFormat(format);
    EXPECT_EQ(MemoText(form), "Subject: Lone\nFrom: x@example.org\n\n\n") << format;
  }
}

// The body alone is decoded, as one piece; the header never is.
TEST_F(SourceFormTest, BodyViews)
{
  const std::string header = "Subject: =?utf-8?Q?Caf=C3=A9?=\r\nX-Note: a=3Db";
  struct Case {
    int Format;
    std::string Body;
    QString Shown;
  } cases[] = {
    {1, "caf=C3=A9 =\r\nsoft break=\r\n", QString::fromUtf8("café soft break")},
    {2, "SGVsbG8sIHdv\r\ncmxkLg==\r\n", "Hello, world."},
    {1, "", ""},
    {2, "", ""},
  };
  for (const Case& c : cases) {
    ShowSource(header + "\r\n\r\n" + c.Body, -1);
    TSourceForm* form = Only();
    form->SetFormat(c.Format);
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Café"));
    EXPECT_EQ(MemoText(form), "Subject: =?utf-8?Q?Caf=C3=A9?=\nX-Note: a=3Db\n\n" + c.Shown) << c.Format;
    TearDown();
  }
}

TEST_F(SourceFormTest, Base64ViewOfPlainTextAndBackRestoresTheText)
{
  ShowSource(kMessageA, -1);
  TSourceForm* form = Only();
  const QString plain = MemoText(form);
  ASSERT_EQ(plain, "Message-ID: <a@example.org>\nSubject: First\nFrom: a@example.org\n\nHello, world.\nSecond line.\n");
  Item(form, "PopupBase64Item")->trigger();
  EXPECT_NE(MemoText(form), plain);
  EXPECT_TRUE(MemoText(form).startsWith("Message-ID: <a@example.org>\nSubject: First\nFrom: a@example.org\n\n"));
  Item(form, "PopupPlainTextItem")->trigger();
  EXPECT_EQ(MemoText(form), plain);
  EXPECT_EQ(form->Text(), kMessageA);
}

// "Привет" in KOI8-R, as an encoded word in the subject and as the body's bytes.
TEST_F(SourceFormTest, Koi8rCaptionAndText)
{
  const std::string text = "Subject: =?koi8-r?B?8NLJ18XU?=\r\n\r\n\xF0\xD2\xC9\xD7\xC5\xD4\r\n";
  ShowSource(text, 2);
  TSourceForm* form = Only();
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Привет"));
  EXPECT_EQ(MemoText(form), QString::fromUtf8("Subject: =?koi8-r?B?8NLJ18XU?=\n\nПривет\n"));

  // "&No Change": the text as received, each of the invalid UTF-8 shown as its Windows-1252 sign;
  // the caption as a mail reader reads it, by the charset its encoded word names.
  Item(form, "PopupNoItem")->trigger();
  EXPECT_EQ(form->CharSet(), -1);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Привет"));
  EXPECT_EQ(MemoText(form), QString::fromUtf8("Subject: =?koi8-r?B?8NLJ18XU?=\n\nðÒÉ×ÅÔ\n"));
}

TEST_F(SourceFormTest, EncodingMenuOffersNoChangeAlone)
{
  ShowSource(kMessageA, 2);
  TSourceForm* form = Only();
  QMenu* encoding = form->findChild<QMenu*>("PopupCharSetItem");
  QStringList visible;
  for (QAction* item : encoding->actions())
    if (item->isVisible()) visible << item->text();
  EXPECT_EQ(visible, QStringList{"&No Change"});

  // Opening the menu marks the window's format and code page (the hidden KOI8-R item here).
  form->SetFormat(1);
  Menu(form)->popup(QPoint(0, 0));
  EXPECT_TRUE(Item(form, "PopupQuotedPrintableItem")->isChecked());
  EXPECT_FALSE(Item(form, "PopupPlainTextItem")->isChecked());
  EXPECT_TRUE(Item(form, "PopupKOIItem")->isChecked());
  EXPECT_FALSE(Item(form, "PopupNoItem")->isChecked());
  Menu(form)->hide();
}

TEST_F(SourceFormTest, CopyOnlyWithASelection)
{
  ShowSource(kMessageA, -1);
  TSourceForm* form = Only();
  QMenu* menu = Menu(form);
  menu->popup(QPoint(0, 0));
  EXPECT_FALSE(Item(form, "PopupCopyItem")->isEnabled());
  menu->hide();

  QTextCursor cursor = Memo(form)->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  Memo(form)->setTextCursor(cursor);
  menu->popup(QPoint(0, 0));
  ASSERT_TRUE(Item(form, "PopupCopyItem")->isEnabled());
  menu->hide();
  Item(form, "PopupCopyItem")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Message-ID");

  Item(form, "PopupSelectAllItem")->trigger();
  EXPECT_EQ(Memo(form)->textCursor().selectedText().size(), MemoText(form).size());
}

// Shift+F10 (Shift alone) and the Menu key open the menu at the memo's corner with its first item
// active; Escape and Ctrl+W close the window.
TEST_F(SourceFormTest, KeysOfTheMemo)
{
  ShowSource(kMessageA, -1);
  TSourceForm* form = Only();
  QPlainTextEdit* memo = Memo(form);
  QMenu* menu = Menu(form);
  // The keys act in the active window, as when the user types.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  memo->setFocus();

  QTest::keyClick(memo, Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(menu->isVisible());
  for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
    QTest::keyClick(memo, key, modifiers);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), memo->mapToGlobal(QPoint(0, 0)));
    EXPECT_EQ(menu->activeAction(), form->findChild<QMenu*>("PopupDecodeItem")->menuAction());
    menu->hide();
  }

  // Keys still move and select in the memo; they change nothing.
  QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(memo->textCursor().selectedText(), "Message-ID: <a@example.org>");
  QTest::keyClicks(memo, "typed");
  EXPECT_TRUE(MemoText(form).startsWith("Message-ID"));

  QTest::keyClick(memo, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_TRUE(SourceForms().empty());
  ShowSource(kMessageA, -1);
  Only()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Only()));
  QTest::keyClick(Memo(Only()), Qt::Key_W, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_TRUE(SourceForms().empty());
}

TEST_F(SourceFormTest, ClosingDestroysTheWindowAndANewOneOpens)
{
  ShowSource(kMessageA, -1);
  QPointer<TSourceForm> first = Only();
  first->close();
  EXPECT_TRUE(SourceForms().empty());
  ShowSource(kMessageA, -1);
  EXPECT_NE(Only(), first.data());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
}

// Fields whose U word is no uuencode open all the same, in every code page: the caption shows
// the raw subject, and the Message-ID still tells the window of the message again.
TEST_F(SourceFormTest, AFieldThatDoesNotDecodeShowsItsRawText)
{
  const std::string text = "Message-ID: =?x?U?~~?=\r\nSubject: =?x?U?~~?=\r\n\r\nbody\r\n";
  for (const int charSet : {-1, 0, 1, 2}) {
    ShowSource(text, charSet);
    TSourceForm* form = Only();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("=?x?U?~~?=")) << charSet;
    ShowSource(text, charSet);
    EXPECT_EQ(SourceForms().size(), 1u) << charSet;
    delete form;
  }
}

// "Courier New" at 13 pixels resolves through fontconfig to its metric twin, Liberation Mono.
// A long message shows line for line, whatever ends its lines (CR LF, LF alone, CR alone): its
// text, the copy of all of it, and the keys reach its last line. Long enough for the memo to
// hold several lines in one block.
TEST_F(SourceFormTest, LongMessageShowsEveryLine)
{
  std::string message = "Message-ID: <long@example.org>\r\nSubject: Long\r\n\r\n";
  QString shown = "Message-ID: <long@example.org>\nSubject: Long\n\n";
  const char* ends[] = {"\r\n", "\n", "\r"};
  const int lines = 40000;
  for (int i = 0; i < lines; ++i) {
    message += "line " + std::to_string(i) + ends[i % 7 == 0 ? 1 + i % 2 : 0];
    shown += QStringLiteral("line %1\n").arg(i);
  }
  ShowSource(message, -1);
  TSourceForm* form = Only();
  QPlainTextEdit* memo = Memo(form);
  EXPECT_EQ(MemoText(form), shown);
  Item(form, "PopupSelectAllItem")->trigger();
  memo->copy();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);

  // The last line is reached by the keys and shows.
  form->show();
  QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_Up);
  QTest::keyClick(memo, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClick(memo, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(memo->textCursor().selectedText(), QStringLiteral("line %1").arg(lines - 1));
}

// A message of several megabytes goes into the memo a piece at a time while the event loop runs,
// and ends up as the whole would have: every line (CR LF, LF, lone CR), UTF-8 and a byte that is
// no UTF-8, lines grouped into no more blocks than a short text's way allows. A change of the
// view while the pieces come in starts again; closing the window stops them.
TEST_F(SourceFormTest, AMessageOfManyMegabytesComesInPiecesAsTheWholeWould)
{
  std::string message = "Message-ID: <big@example.org>\r\nSubject: Big\r\n\r\n";
  QString shown = "Message-ID: <big@example.org>\nSubject: Big\n\n";
  const char* ends[] = {"\r\n", "\n", "\r"};
  const int lines = 200000;
  for (int i = 0; i < lines; ++i) {
    message += "line " + std::to_string(i) + (i % 3 == 0 ? " caf\xC3\xA9" : i % 3 == 1 ? " caf\xE9" : "") + " padding to thirty" +
               ends[i % 7 == 0 ? 1 + i % 2 : 0];
    shown += QStringLiteral("line %1%2 padding to thirty\n").arg(i).arg(i % 3 == 2 ? QString() : QStringLiteral(" caf\u00E9"));
  }
  ASSERT_GT(message.size(), 5u << 20);
  const qsizetype lineEnds = shown.count(QLatin1Char('\n'));
  const qsizetype perBlock = (lineEnds + 1 + 16383) / 16384;

  const auto waitForAll = [](TSourceForm* form) {
    QElapsedTimer clock;
    clock.start();
    while (form->Filling() && clock.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !form->Filling();
  };
  for (const bool changeMeanwhile : {false, true}) {
    ShowSource(message, -1);
    TSourceForm* form = Only();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->Filling());
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    EXPECT_LT(MemoText(form).size(), shown.size());  // some pieces are in, not all
    if (changeMeanwhile) form->SetFormat(0);           // the same view, begun again
    ASSERT_TRUE(waitForAll(form));
    EXPECT_EQ(MemoText(form), shown) << changeMeanwhile;
    EXPECT_EQ(Memo(form)->document()->blockCount(), lineEnds / perBlock + 1) << changeMeanwhile;
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  ShowSource(message, -1);
  QCoreApplication::processEvents();
  QPointer<TSourceForm> closing = Only();
  closing->close();  // while the pieces come in
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(closing.isNull());
}

TEST_F(SourceFormTest, MemoFontIsCourierNewsMetricTwin)
{
  ShowSource(kMessageA, -1);
  const QFontInfo font(Memo(Only())->font());
  EXPECT_EQ(font.family(), "Liberation Mono");
  EXPECT_EQ(font.pixelSize(), 13);
  EXPECT_TRUE(font.fixedPitch());
}

} // namespace

// The "Text" view: the message as a mail reader shows it, found through its MIME structure.
namespace {

struct TextViewCase {
  const char* Name;
  std::string Message;
  QString Shown;
};

const std::string kHeads =
    "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\nTo: you@example.org\r\n"
    "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\nMIME-Version: 1.0\r\n";
const QString kShownHeads = QString::fromUtf8(
    "From: Jürgen <j@example.org>\nTo: you@example.org\nDate: Mon, 14 Dec 2026 09:00:00 +0000\nSubject: Grüße\n\n");

// A web server of the test's own that only counts who comes: a listening socket on 127.0.0.1
// whose queue of connections the system fills whether or not anyone accepts them.
class CountingWebServer {
public:
  CountingWebServer()
  {
    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(FSocket, 64) == 0 &&
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      FPort = ntohs(address.sin_port);
  }
  ~CountingWebServer() { close(FSocket); }
  std::string Port() const { return std::to_string(FPort); }
  // The connections that came since the last call.
  int Visits()
  {
    int visits = 0;
    for (int peer; (peer = accept(FSocket, nullptr, nullptr)) >= 0; ++visits) close(peer);
    return visits;
  }

private:
  int FSocket = -1;
  int FPort = 0;
};

CountingWebServer& WebServer()
{
  static CountingWebServer server;
  return server;
}

std::vector<TextViewCase> TextViewCases()
{
  const std::string web = "http://127.0.0.1:" + WebServer().Port();
  return {
      {"multipart/alternative: the plain part",
       kHeads + "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\npreamble\r\n--b1\r\n"
                "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                "Gr=C3=BC=C3=9Fe aus K=C3=B6ln\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                "<p>HTML <b>version</b></p>\r\n--b1--\r\n",
       kShownHeads + QString::fromUtf8("Grüße aus Köln\n")},
      {"nested multipart/mixed with an attachment",
       kHeads + "Content-Type: multipart/mixed; boundary=outer\r\n\r\n--outer\r\n"
                "Content-Type: multipart/alternative; boundary=inner\r\n\r\n--inner\r\n"
                "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                "Caf\xE9 au lait\r\n--inner\r\nContent-Type: text/html\r\n\r\n<p>no</p>\r\n--inner--\r\n--outer\r\n"
                "Content-Type: application/pdf; name=\"report.pdf\"\r\nContent-Disposition: attachment; "
                "filename=\"=?UTF-8?Q?R=C3=A9sum=C3=A9.pdf?=\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                "JVBERi0xLjQK\r\n--outer--\r\n",
       kShownHeads + QString::fromUtf8("Café au lait\n\nAttachment: Résumé.pdf (9 byte)\n")},
      {"HTML only, nothing remote loaded",
       kHeads + "Content-Type: text/html; charset=utf-8\r\n\r\n"
                "<html><head><style>p{color:red}</style><link rel=\"stylesheet\" href=\"" + web + "/style.css\">"
                "</head><body><p>First &amp; <i>second</i></p><img src=\"" + web + "/track.png\">"
                "<img src=\"file:///etc/hostname\"><p style=\"background-image: url(" + web + "/bg.png)\">Third</p>"
                "</body></html>\r\n",
       kShownHeads + QString::fromUtf8("First & second\nThird\n")},
      {"an 8-bit KOI8-R body",
       kHeads + "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2!\r\n",
       kShownHeads + QString::fromUtf8("Привет, мир!\n")},
      {"a Base64 UTF-8 body",
       kHeads + "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                "0J/RgNC40LLQtdGCLCDQvNC40YAhCtCS0YLQvtGA0LDRjyDRgdGC0YDQvtC60LAuCg==\r\n",
       kShownHeads + QString::fromUtf8("Привет, мир!\nВторая строка.\n")},
      {"a multipart without its end boundary",
       kHeads + "Content-Type: multipart/mixed; boundary=cut\r\n\r\n--cut\r\n"
                "Content-Type: text/plain; charset=utf-8\r\n\r\nStill here.\r\n--cut\r\n"
                "Content-Type: text/plain; name=notes.txt\r\nContent-Disposition: attachment; filename=notes.txt\r\n\r\n"
                "abc\r\n",
       kShownHeads + QString::fromUtf8("Still here.\n\nAttachment: notes.txt (5 byte)\n")},
      {"no MIME at all, 8-bit UTF-8",
       "From: a@example.org\r\nSubject: plain\r\n\r\nna\xC3\xAFve\r\n",
       QString::fromUtf8("From: a@example.org\nSubject: plain\n\nnaïve\n")},
  };
}

}  // namespace

TEST_F(SourceFormTest, TextViewShowsTheMessageAsAReaderDoes)
{
  for (const TextViewCase& c : TextViewCases()) {
    ShowSource(c.Message, -1);
    TSourceForm* form = Only();
    ASSERT_NE(form, nullptr) << c.Name;
    Item(form, "PopupTextItem")->trigger();
    EXPECT_EQ(form->Format(), TSourceForm::TextFormat) << c.Name;
    EXPECT_EQ(MemoText(form).toStdString(), c.Shown.toStdString()) << c.Name;
    // Nothing was fetched, now or while the window stayed open a moment.
    QTest::qWait(100);
    EXPECT_EQ(WebServer().Visits(), 0) << c.Name << ": the view went to the web server";
    // The source is unchanged underneath, and the other views are as they were.
    Item(form, "PopupPlainTextItem")->trigger();
    EXPECT_TRUE(MemoText(form).startsWith(QStringLiteral("From: "))) << c.Name;
    delete form;
  }
}

// The view is one more choice of "&Format", marked when chosen; the source stays the default.
TEST_F(SourceFormTest, TextViewIsAFormatChoice)
{
  ShowSource(kMessageA, -1);
  TSourceForm* form = Only();
  EXPECT_EQ(form->Format(), 0);
  EXPECT_EQ(Item(form, "PopupTextItem")->text(), QStringLiteral("&Text"));
  Item(form, "PopupTextItem")->trigger();
  emit Menu(form)->aboutToShow();
  EXPECT_TRUE(Item(form, "PopupTextItem")->isChecked());
  EXPECT_FALSE(Item(form, "PopupPlainTextItem")->isChecked());
  EXPECT_EQ(MemoText(form), QStringLiteral("From: a@example.org\nSubject: First\n\nHello, world.\nSecond line.\n"));
}

// Broken structure of every kind still opens: the view shows what it can, nothing fails.
TEST_F(SourceFormTest, TextViewOfBrokenStructureShowsWhatItCan)
{
  const std::string messages[] = {
      "Content-Type: multipart/mixed\r\n\r\nno boundary parameter\r\n",
      "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\n--x\r\n--x--\r\n",
      "Content-Type: multipart/alternative; boundary=x\r\n\r\n--x\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n--x--\r\n",
      "Content-Type: text/plain; charset=no-such-charset\r\nContent-Transfer-Encoding: base64\r\n\r\n!!!\r\n",
      "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>a=\r\n",
      "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ninner body\r\n",
      "",
      "\r\n\r\n",
  };
  for (const std::string& message : messages) {
    ShowSource("Message-ID: <" + std::to_string(&message - messages) + "@x>\r\n" + message, -1);
    TSourceForm* form = SourceForms().back();
    Item(form, "PopupTextItem")->trigger();
    EXPECT_EQ(form->Format(), TSourceForm::TextFormat);
  }
  EXPECT_EQ(SourceForms().size(), std::size(messages));
  // The message inside a message is one attachment; the part that is no text too.
  EXPECT_TRUE(MemoText(SourceForms()[5]).contains(QStringLiteral("Attachment: (no name)")));
  EXPECT_TRUE(MemoText(SourceForms()[2]).contains(QStringLiteral("Attachment: (no name) (4 byte)")));
}

// The source follows the theme: black on white in a light theme, the theme's own text and
// background in a dark one, also for a window that is open when the theme changes.
TEST_F(SourceFormTest, TextAndBackgroundFollowTheTheme)
{
  const QPalette original = QApplication::palette();
  QPalette light = original;
  light.setColor(QPalette::Text, Qt::black);
  light.setColor(QPalette::Base, Qt::white);
  QPalette dark = original;
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));

  QApplication::setPalette(light);
  ShowSource(kMessageA, -1);
  QPlainTextEdit* memo = Memo(Only());
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(memo->palette().color(QPalette::Base), QColor(Qt::white));

  QApplication::setPalette(dark);
  QCoreApplication::processEvents();
  EXPECT_EQ(memo->palette().color(QPalette::Text), dark.color(QPalette::Text));
  EXPECT_EQ(memo->palette().color(QPalette::Base), dark.color(QPalette::Base));

  ShowSource(kMessageB, -1);
  QCoreApplication::processEvents();
  for (TSourceForm* form : SourceForms()) {
    EXPECT_EQ(Memo(form)->palette().color(QPalette::Text), dark.color(QPalette::Text));
    EXPECT_EQ(Memo(form)->palette().color(QPalette::Base), dark.color(QPalette::Base));
  }
  QApplication::setPalette(original);
}
