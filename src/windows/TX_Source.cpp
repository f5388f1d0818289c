#include "windows/TX_Source.h"

#include "ui_TX_Source.h"

#include "decode/TX_CharSet.h"
#include "decode/TX_Decode.h"
#include "mail/TX_Mail.h"
#include "platform/DisplayText.h"
#include "platform/MessageText.h"
#include "windows/KeyboardAccess.h"
#include "windows/ShownText.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFont>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

// The open source windows in the order they were created.
std::vector<TSourceForm*>& OpenForms()
{
  static std::vector<TSourceForm*> forms;
  return forms;
}

constexpr char kEmptyLine[] = "\r\n\r\n";

int TagOf(const QAction* Item)
{
  return Item->property("Tag").toInt();
}

// Checks the item whose Tag is Tag and clears the others (none is checked when no Tag matches).
void CheckByTag(std::initializer_list<QAction*> Items, int Tag)
{
  for (QAction* item : Items)
    if (TagOf(item) == Tag) item->setChecked(true);
  for (QAction* item : Items)
    if (TagOf(item) != Tag) item->setChecked(false);
}

void BringToFront(QWidget* Window)
{
  if (Window->isMinimized())
    Window->showNormal();
  else
    Window->show();
  Window->raise();
  Window->activateWindow();
}

// The message as a reader shows it: the header fields one reads, the text, then a line for each
// attachment.
QString ReaderText(const std::string& Text)
{
  const TReadableMessage message = ReadMessage(Text);
  QString text;
  const std::pair<const char*, const QString*> fields[] = {
      {QT_TRANSLATE_NOOP("TSourceForm", "From: "), &message.From},
      {QT_TRANSLATE_NOOP("TSourceForm", "To: "), &message.To},
      {QT_TRANSLATE_NOOP("TSourceForm", "Cc: "), &message.Cc},
      {QT_TRANSLATE_NOOP("TSourceForm", "Date: "), &message.Date},
      {QT_TRANSLATE_NOOP("TSourceForm", "Subject: "), &message.Subject}};
  for (const auto& [label, value] : fields)
    if (!value->isEmpty()) text += QCoreApplication::translate("TSourceForm", label) + *value + QLatin1Char('\n');
  QString body = message.Body;
  while (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  text += QLatin1Char('\n');
  if (!body.isEmpty()) text += body + QLatin1Char('\n');
  if (!message.Attachments.empty()) {
    text += QLatin1Char('\n');
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    for (const auto& attachment : message.Attachments) {
      const QString name = attachment.FileName.isEmpty() ? TSourceForm::tr("(no name)") : attachment.FileName;
      text += TSourceForm::tr("Attachment: %1 (%2 byte)").arg(name, locale.toString(qlonglong(attachment.Size))) +
              QLatin1Char('\n');
    }
  }
  return text;
}

// A big message must open at once. The memo's document costs far more for each block (line)
// it holds than for a character, so a text of more lines than kMaxBlocks goes into it in
// blocks of several lines: inside a block a line ends with a line separator, which the memo
// shows as a line end and gives back as LF in its text and in what it copies, like the LF that
// ends a block. A text of fewer lines keeps one block per line, as the memo makes them itself.
// Every line end (CR LF, LF or a lone CR) becomes one of the two in one pass over the text.
constexpr qsizetype kMaxBlocks = 16384;

// The lines of a piece of text: each LF and each CR that no LF follows ends one. A piece that
// ends with an LF is counted exactly by its parts.
template <typename TChar>
qsizetype LineEnds(const TChar* in, const TChar* end)
{
  qsizetype lines = 0;
  for (; in != end; ++in)
    if (*in == TChar('\n') || (*in == TChar('\r') && (in + 1 == end || in[1] != TChar('\n')))) ++lines;
  return lines;
}

qsizetype LinesPerBlock(qsizetype Lines)
{
  return (Lines + kMaxBlocks - 1) / kMaxBlocks;
}

// The line ends of a piece of a text: LineEnds counts the line ends before it and goes on
// counting, so that the pieces of a text give what the whole would.
void ToMemoLineEnds(QString& Text, qsizetype LinesPerBlock, qsizetype& LineEnds)
{
  QChar* const begin = Text.data();
  const QChar* const end = begin + Text.size();
  const qsizetype linesPerBlock = LinesPerBlock;
  QChar* out = begin;
  qsizetype& lineEnds = LineEnds;
  for (const QChar* in = begin; in != end; ++in) {
    if (*in == u'\r' || *in == u'\n') {
      if (*in == u'\r' && in + 1 != end && in[1] == u'\n') ++in;
      ++lineEnds;
      *out++ = lineEnds % linesPerBlock == 0 ? QChar(u'\n') : QChar(QChar::LineSeparator);
      continue;
    }
    *out++ = *in;
  }
  Text.truncate(out - begin);
}

void SetMemoText(QPlainTextEdit* Memo, QString Text)
{
  const QChar* const begin = Text.constData();
  qsizetype lineEnds = 0;
  ToMemoLineEnds(Text, LinesPerBlock(1 + LineEnds(begin, begin + Text.size())), lineEnds);
  Memo->setPlainText(Text);
}

// A text of more bytes than this goes into the memo a piece of about this size at a time, each
// in a turn of the event loop of its own: the window answers while a message of hundreds of
// megabytes comes in, and only one piece is held twice (as bytes and as display text) at once.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
constexpr std::size_t kWholeBytes = std::size_t(4) << 20;

} // namespace

TSourceForm::TSourceForm()
  : QMainWindow(nullptr), FUi(std::make_unique<Ui::SourceForm>())
{
  FUi->setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose);  // FormClose: the window is destroyed when it closes

  // The memo: "Courier New" (Liberation Mono through fontconfig), 13 pixels high. Its text and
  // background are the theme's (black on white in a light theme), so that a dark theme stays
  // readable and a change of theme reaches an open window.
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(13);
  FUi->SourceMemo->setFont(font);

  // The context menu: the menu bar's Format and Encoding menus, Copy and Select All. Its
  // separators carry their names; the one before "&No Change" stays hidden with the three
  // code-page items.
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addMenu(FUi->PopupDecodeItem);
  PopupMenu->addSeparator()->setObjectName(QStringLiteral("PopupN1Item"));
  PopupMenu->addMenu(FUi->PopupCharSetItem);
  PopupMenu->addSeparator()->setObjectName(QStringLiteral("PopupN2Item"));
  PopupMenu->addAction(FUi->PopupCopyItem);
  PopupMenu->addSeparator()->setObjectName(QStringLiteral("PopupN3Item"));
  PopupMenu->addAction(FUi->PopupSelectAllItem);
  for (QAction* item : FUi->PopupCharSetItem->actions())
    if (item->isSeparator()) {
      item->setObjectName("PopupN11Item");
      item->setVisible(false);
    }

  // Radio items: one format and at most one code page is marked.
  auto* formats = new QActionGroup(this);
  for (QAction* item : {FUi->PopupPlainTextItem, FUi->PopupQuotedPrintableItem, FUi->PopupBase64Item, FUi->PopupTextItem})
    formats->addAction(item);
  auto* charSets = new QActionGroup(this);
  charSets->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* item : {FUi->PopupDOSItem, FUi->PopupWINItem, FUi->PopupKOIItem, FUi->PopupNoItem})
    charSets->addAction(item);
  connect(formats, &QActionGroup::triggered, this, &TSourceForm::PopupDecodeItemClick);
  connect(charSets, &QActionGroup::triggered, this, &TSourceForm::PopupCharSetItemClick);

  connect(PopupMenu, &QMenu::aboutToShow, this, &TSourceForm::PopupMenuPopup);
  for (QMenu* menu : {FUi->PopupDecodeItem, FUi->PopupCharSetItem, FUi->EditMenu})
    connect(menu, &QMenu::aboutToShow, this, &TSourceForm::PopupMenuPopup);
  connect(FUi->PopupCopyItem, &QAction::triggered, this, &TSourceForm::PopupCopyItemClick);
  connect(FUi->PopupSelectAllItem, &QAction::triggered, this, &TSourceForm::PopupSelectAllItemClick);
  connect(FUi->SourceMemo, &QPlainTextEdit::copyAvailable, FUi->PopupCopyItem, &QAction::setEnabled);
  connect(FUi->SourceMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    if (!PopupMenu->isVisible()) PopupMenu->popup(FUi->SourceMemo->viewport()->mapToGlobal(At));
  });

  // The keys, on the items that the menus show. Copy and Select All are the memo's own keys too.
  SetItemKeys(FUi->PopupCopyItem, {QKeySequence(QKeySequence::Copy)});
  SetItemKeys(FUi->PopupSelectAllItem, {QKeySequence(QKeySequence::SelectAll)});
  SetItemKeys(FUi->EditCloseItem, {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  connect(FUi->EditCloseItem, &QAction::triggered, this, &QWidget::close);
  auto* menuBarKey = new QAction(this);
  menuBarKey->setObjectName(QStringLiteral("MenuBarKey"));
  SetItemKeys(menuBarKey, {QKeySequence(Qt::Key_F10)});
  connect(menuBarKey, &QAction::triggered, this, [this] { OpenMenuBarFromKeyboard(menuBar()); });
  addAction(menuBarKey);
  auto* contextMenuKey = new QAction(this);
  contextMenuKey->setObjectName(QStringLiteral("ContextMenuKey"));
  SetItemKeys(contextMenuKey, {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
  connect(contextMenuKey, &QAction::triggered, this, &TSourceForm::SourceMemoMenuKey);
  addAction(contextMenuKey);
  NameMemo();

  OpenForms().push_back(this);
}

TSourceForm::~TSourceForm()
{
  auto& forms = OpenForms();
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void TSourceForm::SetText(const std::string& Text)
{
  SetText(std::make_shared<const std::string>(Text));
}

void TSourceForm::SetText(std::shared_ptr<const std::string> Text)
{
  FText = Text ? std::move(Text) : std::make_shared<const std::string>();
  UpdateView();
}

void TSourceForm::SetCharSet(int CharSet)
{
  FCharSet = CharSet;
  UpdateView();
}

void TSourceForm::SetFormat(int Format)
{
  FFormat = Format;
  NameMemo();
  UpdateView();
}

void TSourceForm::UpdateView()
{
  StopFill();
  const std::string& whole = *FText;
  if (FFormat == TextFormat) {
    setWindowTitle(ShownHeaderField(whole, "Subject:", FCharSet));
    SetMemoText(FUi->SourceMemo, ReaderText(whole));
    return;
  }
  // The header is never decoded; a text without an empty line is all header and has no body.
  // The shown text is the header, an empty line and the body: in plain text with an empty line
  // that is the message text itself, which is then shown without a copy.
  const std::string_view text = whole;
  const std::size_t emptyLine = text.find(kEmptyLine);
  const std::string_view header = text.substr(0, emptyLine);
  const std::string_view rawBody = emptyLine == std::string_view::npos ? std::string_view() : text.substr(emptyLine + 4);
  std::string built;
  std::string_view shown = text;
  if (FFormat == 1 || FFormat == 2 || emptyLine == std::string_view::npos) {
    const std::string body = FFormat == 1 ? DecodeQPText(rawBody) : FFormat == 2 ? DecodeBase64Text(rawBody) : std::string(rawBody);
    built.reserve(header.size() + 4 + body.size());
    built.append(header).append(kEmptyLine).append(body);
    shown = built;
  }

  setWindowTitle(ShownHeaderField(whole, "Subject:", FCharSet));
  // Without a code page (-1) the conversion leaves the bytes as they are.
  if (FCharSet >= 0) {
    built = ConvertCharSet(shown, FCharSet, CharSetWin1251);
    shown = built;
  }
  if (shown.size() <= kWholeBytes) {
    SetMemoText(FUi->SourceMemo, ToDisplayText(shown, FCharSet));
    return;
  }
  // In pieces: the line ends are counted first (they decide the memo's blocks), a piece at a
  // time too; then each piece, cut after an LF, is made display text and added.
  if (shown.data() == built.data()) {
    FShown = std::move(built);
    shown = FShown;
  }
  FUi->SourceMemo->clear();
  FFill = shown;
  FFillAt = 0;
  FFillLines = 1;
  FFillCounted = false;
  FFillLineEnds = 0;
  if (!FFillTimer) {
    FFillTimer = new QTimer(this);
    FFillTimer->setInterval(0);
    connect(FFillTimer, &QTimer::timeout, this, &TSourceForm::FillPiece);
  }
  FFillTimer->start();
}

bool TSourceForm::Filling() const
{
  return FFillTimer && FFillTimer->isActive();
}

void TSourceForm::StopFill()
{
  if (FFillTimer) FFillTimer->stop();
  FFill = {};
  FShown.clear();
  FShown.shrink_to_fit();
}

void TSourceForm::FillPiece()
{
  std::size_t end = std::min(FFill.size(), FFillAt + kPieceBytes);
  if (end < FFill.size()) {
    const std::size_t lf = FFill.find('\n', end);
    end = lf == std::string_view::npos ? FFill.size() : lf + 1;
  }
  const std::string_view piece = FFill.substr(FFillAt, end - FFillAt);
  if (!FFillCounted) {
    // Counting is cheaper than showing: several pieces a turn.
    end = std::min(FFill.size(), FFillAt + 8 * kPieceBytes);
    if (end < FFill.size()) {  // after an LF, so that a CR LF is never cut
      const std::size_t lf = FFill.find('\n', end);
      end = lf == std::string_view::npos ? FFill.size() : lf + 1;
    }
    FFillLines += LineEnds(FFill.data() + FFillAt, FFill.data() + end);
    FFillAt = end;
    if (FFillAt == FFill.size()) {
      FFillCounted = true;
      FFillAt = 0;
    }
    return;
  }
  QString text = ToDisplayText(piece, FCharSet);
  ToMemoLineEnds(text, LinesPerBlock(FFillLines), FFillLineEnds);
  QTextDocument* document = FUi->SourceMemo->document();
  const bool undo = document->isUndoRedoEnabled();
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  document->setUndoRedoEnabled(undo);
  FFillAt = end;
  if (FFillAt == FFill.size()) StopFill();
}

void TSourceForm::PopupMenuPopup()
{
  CheckByTag({FUi->PopupPlainTextItem, FUi->PopupQuotedPrintableItem, FUi->PopupBase64Item, FUi->PopupTextItem}, FFormat);
  CheckByTag({FUi->PopupDOSItem, FUi->PopupWINItem, FUi->PopupKOIItem, FUi->PopupNoItem}, FCharSet);
  FUi->PopupCopyItem->setEnabled(FUi->SourceMemo->textCursor().hasSelection());
}

void TSourceForm::PopupDecodeItemClick(QAction* Sender)
{
  SetFormat(TagOf(Sender));
}

void TSourceForm::PopupCharSetItemClick(QAction* Sender)
{
  SetCharSet(TagOf(Sender));
}

void TSourceForm::PopupCopyItemClick()
{
  FUi->SourceMemo->copy();
}

void TSourceForm::PopupSelectAllItemClick()
{
  FUi->SourceMemo->selectAll();
}

void TSourceForm::SourceMemoMenuKey()
{
  PopupFromKeyboard(PopupMenu, FUi->SourceMemo->mapToGlobal(QPoint(0, 0)));
}

void TSourceForm::NameMemo()
{
  for (QAction* item : {FUi->PopupPlainTextItem, FUi->PopupQuotedPrintableItem, FUi->PopupBase64Item, FUi->PopupTextItem})
    if (TagOf(item) == FFormat) FUi->SourceMemo->setAccessibleName(SpokenText(item->text()));
}

void TSourceForm::closeEvent(QCloseEvent* Event)
{
  FClosed = true;  // destroyed later (WA_DeleteOnClose); a new ShowSource must not pick it
  QMainWindow::closeEvent(Event);
}

std::vector<TSourceForm*> SourceForms()
{
  std::vector<TSourceForm*> forms;
  for (TSourceForm* form : OpenForms())
    if (!form->FClosed) forms.push_back(form);
  return forms;
}

void ShowSource(const std::string& Text, int CharSet)
{
  // The open window of this very message: the same text, and so the same Message-ID. The
  // Message-ID alone does not tell messages apart (messages without one all have the empty one,
  // and a message can arrive twice with the same one), and each window shows its own message.
  for (TSourceForm* form : SourceForms())
    if (form->Text() == Text) {
      BringToFront(form);
      return;
    }

  ShowSource(std::make_shared<const std::string>(Text), CharSet);
}

void ShowSource(std::shared_ptr<const std::string> Text, int CharSet)
{
  if (!Text) Text = std::make_shared<const std::string>();
  for (TSourceForm* form : SourceForms())
    if (form->Text() == *Text) {
      BringToFront(form);
      return;
    }
  auto form = std::make_unique<TSourceForm>();  // destroyed again if filling it fails
  form->SetCharSet(CharSet);
  form->SetText(std::move(Text));
  form->show();
  form.release();
}
