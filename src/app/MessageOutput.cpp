/*
 * Turns a message's text into a saved file or printed pages. SaveFileName and CreateSaveDialog
 * prepare the save dialog. WriteMessageFile writes the raw bytes and reports each failing step as
 * EFileWriteError. SplitLines breaks the text into lines, and PrintLines draws them through
 * TLinePrinter, which tracks the pen and starts new pages. Error texts come translated from the
 * TX_Consts table.
 */
#include "app/MessageOutput.h"

#include "app/TX_Consts.h"
#include "platform/FormatText.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

QString SaveFileName(const QString& Subject)
{
  QString name = Subject;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  // A file system takes no NUL in a name, so a NUL becomes "_" as well.
  name.replace(QChar(u'\0'), QLatin1Char('_'));
  return name + QStringLiteral(".txt");
}

std::unique_ptr<QFileDialog> CreateSaveDialog(QWidget* Parent, const QString& Folder, const QString& FileName)
{
  auto dialog = std::make_unique<QFileDialog>(Parent);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  // SSaveFilter holds the filters joined by ";;"; the dialog takes them as a list.
  dialog->setNameFilters(QTr(SSaveFilter).split(QStringLiteral(";;")));
  if (!Folder.isEmpty()) dialog->setDirectory(Folder);
  // A bare name is taken in the dialog's own folder.
  dialog->selectFile(FileName);
  return dialog;
}

void WriteMessageFile(const QString& FileName, const std::string& Bytes)
{
  QFile file(FileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EFileWriteError(FormatText(Tr(SFileCreateError), {FileName, file.errorString()}));
  const qint64 size = static_cast<qint64>(Bytes.size());
  // A short write or a failed flush counts as a write failure. The flush pushes buffered bytes to
  // the device before success is judged.
  if (file.write(Bytes.data(), size) != size || !file.flush())
    throw EFileWriteError(FormatText(Tr(SFileWriteError), {FileName, file.errorString()}));
  file.close();
  // Closing can still fail while it writes out, so its error is checked on its own.
  if (file.error() != QFileDevice::NoError)
    throw EFileWriteError(FormatText(Tr(SFileWriteError), {FileName, file.errorString()}));
}

std::vector<QString> SplitLines(const QString& Text)
{
  std::vector<QString> lines;
  qsizetype start = 0;
  const qsizetype size = Text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = Text.at(i);
    if (c != u'\r' && c != u'\n') continue;
    lines.push_back(Text.mid(start, i - start));
    // CR followed by LF ends one line, not two. "a\r\nb\rc\n" gives a, b, c, and "a\n\nb" gives a,
    // an empty line, b.
    if (c == u'\r' && i + 1 < size && Text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  // A last line with no line end is still taken; a text ending in a line end adds nothing here.
  if (start < size) lines.push_back(Text.mid(start));
  return lines;
}

namespace {

// Lays the lines out on the pages of one job: where each printed line goes, and when a page ends.
class TLinePrinter {
public:
  // Page size is in device units. The line height and the tab width are kept positive, so FY
  // always advances and the tab arithmetic never divides by zero.
  TLinePrinter(QPrinter& Printer, QPainter& Painter)
    : FPrinter(Printer), FPainter(Painter), FMetrics(Painter.fontMetrics()),
      FWidth(Painter.device()->width()), FHeight(Painter.device()->height()),
      FLineHeight(std::max(1, FMetrics.lineSpacing())),
      FTabWidth(8 * std::max(1, FMetrics.averageCharWidth()))
  {}

  void Print(const QString& Line)
  {
    StartLine();
    bool freshPage = false;  // a form feed began a new page and nothing followed on it yet
    qsizetype i = 0;
    while (i < Line.size()) {
      // One character, a surrogate pair taken whole.
      const qsizetype length = Line.at(i).isHighSurrogate() && i + 1 < Line.size() ? 2 : 1;
      const QString c = Line.mid(i, length);
      i += length;
      // A form feed ends the page at once; the rest of the line goes on at the top of the new one.
      if (c == QStringLiteral("\f")) {
        Flush();
        NewPage();
        freshPage = true;
        continue;
      }
      freshPage = false;
      if (c == QStringLiteral("\t")) {
        Flush();
        // Tab stops are multiples of FTabWidth. With FTabWidth 80 and FX 100, next is 160; at FX
        // 160 it is 240, so a tab always moves on.
        const int next = (FX / FTabWidth + 1) * FTabWidth;
        // A tab past the right edge wraps instead, unless the pen is still at the left edge.
        if (next > FWidth && FX > 0)
          Wrap();
        else
          FX = FRunX = next;
        continue;
      }
      const int width = FMetrics.horizontalAdvance(c);
      // A character that would pass the right edge goes to the next printed line. At FX 0 it is
      // drawn anyway, so one glyph wider than the page cannot wrap forever.
      if (FX + width > FWidth && FX > 0) {
        Flush();
        Wrap();
      }
      FRun += c;
      FX += width;
    }
    Flush();
    // A line that ends right after a form feed leaves the pen at the top of the new page, with no
    // empty line above.
    if (!freshPage) FY += FLineHeight;
  }

private:
  // The next printed line begins: on a new page when this one has no room for it.
  void StartLine()
  {
    FX = FRunX = 0;
    // At FY 0 the page is fresh, so a line even taller than the page prints there instead of
    // asking for new pages without end.
    if (FY > 0 && FY + FLineHeight > FHeight) NewPage();
  }
  void Wrap()
  {
    FY += FLineHeight;
    StartLine();
  }
  void NewPage()
  {
    if (!FPrinter.newPage()) throw EPrintError(Tr(SPrintError));
    FX = FRunX = FY = 0;
  }
  // Draws the characters gathered since the last tab, wrap or page.
  void Flush()
  {
    // drawText places text by its baseline; adding the ascent puts the top of the line at FY.
    if (!FRun.isEmpty()) FPainter.drawText(QPointF(FRunX, FY + FMetrics.ascent()), FRun);
    FRun.clear();
    FRunX = FX;
  }

  QPrinter& FPrinter;
  QPainter& FPainter;
  const QFontMetrics FMetrics;
  const int FWidth, FHeight, FLineHeight, FTabWidth;
  int FX = 0, FY = 0;
  int FRunX = 0;
  QString FRun;
};

}  // namespace

void PrintLines(QPrinter& Printer, const std::vector<QString>& Lines, const QString& JobName)
{
  Printer.setDocName(JobName);
  QPainter painter;
  if (!painter.begin(&Printer)) throw EPrintError(Tr(SPrintError));
  try {
    QFont font(QStringLiteral("Courier New"));
    font.setPointSize(10);
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    painter.setFont(font);
    painter.setPen(Qt::black);
    TLinePrinter printer(Printer, painter);
    for (const QString& line : Lines) printer.Print(line);
    // A failed end or a printer in its error state fails the job even when every drawing call went
    // through.
    if (!painter.end() || Printer.printerState() == QPrinter::Error) throw EPrintError(Tr(SPrintError));
  } catch (...) {
    // The painter is still active only when the error came before end; the job is then aborted and
    // the painter ended before the error passes on.
    if (painter.isActive()) {
      Printer.abort();
      painter.end();
    }
    throw;
  }
}
