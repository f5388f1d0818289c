// Printing a message from the real main window into a PDF file, read back with the poppler tools:
// the lines, the tab stops, a long line continued, the page breaks, the font and the job's name.
#include "CommandsFixture.h"

#include "app/MessageOutput.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTimer>

#include <functional>
#include <QStringList>

namespace {

// What a poppler tool prints for the file.
std::string Tool(const QString& Program, QStringList Arguments)
{
  QProcess process;
  process.start(Program, Arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return "(" + Program.toStdString() + " failed)";
  return process.readAllStandardOutput().toStdString();
}

std::vector<std::string> Split(const std::string& Text, char Separator)
{
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = Text.find(Separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(Text.substr(start, end - start));
  parts.push_back(Text.substr(start));
  return parts;
}

// The pages of a PDF as pdftotext -layout reads them, each a list of lines.
std::vector<std::vector<std::string>> Pages(const QString& Pdf)
{
  std::vector<std::vector<std::string>> pages;
  std::vector<std::string> texts = Split(Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")}), '\f');
  if (!texts.empty() && texts.back().find_first_not_of(" \n") == std::string::npos) texts.pop_back();
  for (const std::string& text : texts) pages.push_back(Split(text, '\n'));
  return pages;
}

// The line of a page that holds Text, or "" when none does.
std::string LineWith(const std::vector<std::string>& Page, const std::string& Text)
{
  for (const std::string& line : Page)
    if (line.find(Text) != std::string::npos) return line;
  return {};
}

class PrintTest : public CommandsTest {
protected:
  // A message of these body lines, printed into a PDF file whose path is returned.
  QString PrintBody(const std::string& Body, bool* Result = nullptr)
  {
    const ServerMessage message{MakeHeaders("Ann", "Printed subject", "Mon, 14 Dec 2026 09:00:00 +0000", "<p@x>"), 100};
    Fill({message});
    Quit(Retr(Confirm(LoggedIn(Server), 1, message), 1, WholeText(message, Body)));
    const QString pdf = Folder.filePath(QStringLiteral("message.pdf"));
    Form->SetPrintDialog([pdf](QPrinter& Printer) {
      Printer.setOutputFormat(QPrinter::PdfFormat);
      Printer.setOutputFileName(pdf);
      return true;
    });
    Select({1});
    const bool result = Form->PrintMessage(1);
    if (Result) *Result = result;
    return pdf;
  }
};

}  // namespace

TEST_F(PrintTest, LinesTabStopsALongLineAndAFormFeed)
{
  const std::string digits = [] {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "0123456789";
    return text;
  }();
  bool result = false;
  const QString pdf = PrintBody("a\tb\r\nabcdefgh\tc\rabc\tdefghijkl\tm\n" + digits + "\r\nbefore feed\fafter feed\r\nlast\r\n",
                                &result);
  EXPECT_TRUE(result);
  const auto pages = Pages(pdf);
  ASSERT_EQ(pages.size(), 2u);

  // The header lines first, one printed line each.
  EXPECT_NE(LineWith(pages[0], "From: Ann"), "");
  EXPECT_NE(LineWith(pages[0], "Subject: Printed subject"), "");

  // Tabs stop at every eighth character position (CR LF, lone CR, lone LF all end a line).
  const auto column = [&](const std::string& Line, const std::string& Text) {
    return static_cast<int>(Line.rfind(Text)) - static_cast<int>(Line.find_first_not_of(' '));
  };
  const std::string first = LineWith(pages[0], "a ");
  EXPECT_EQ(column(first, "b"), 8) << first;
  const std::string second = LineWith(pages[0], "abcdefgh");
  EXPECT_EQ(column(second, "c"), 16) << second;
  const std::string third = LineWith(pages[0], "abc ");
  EXPECT_EQ(column(third, "defghijkl"), 8) << third;
  EXPECT_EQ(column(third, "m"), 24) << third;

  // The long line goes on at the start of the next printed lines, every character kept.
  std::vector<std::string> pieces;
  for (const std::string& line : pages[0])
    if (line.find("0123") != std::string::npos) pieces.push_back(line.substr(line.find_first_not_of(' ')));
  ASSERT_GE(pieces.size(), 2u);
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  EXPECT_EQ(joined, digits);
  EXPECT_LT(pieces[0].size(), digits.size());
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].size(), pieces[0].size());

  // The form feed begins a new page, and the rest of its line stands at its top.
  EXPECT_NE(LineWith(pages[0], "before feed"), "");
  EXPECT_EQ(LineWith(pages[0], "after feed"), "");
  const auto firstText = std::find_if(pages[1].begin(), pages[1].end(),
                                      [](const std::string& line) { return line.find_first_not_of(' ') != std::string::npos; });
  ASSERT_NE(firstText, pages[1].end());
  EXPECT_NE(firstText->find("after feed"), std::string::npos);
  EXPECT_NE(LineWith(pages[1], "last"), "");

  // The job is named after the subject; the font is the monospaced face "Courier New" maps to.
  EXPECT_NE(Tool(QStringLiteral("pdfinfo"), {pdf}).find("Printed subject"), std::string::npos);
  EXPECT_NE(Tool(QStringLiteral("pdffonts"), {pdf}).find("LiberationMono"), std::string::npos);

  // The status said so while printing, and the count afterwards.
  const auto tips = Tips();
  ASSERT_GE(tips.size(), 2u);
  EXPECT_EQ(tips[tips.size() - 2], "Printing message...");
  EXPECT_EQ(tips.back(), "Messages: 1");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ExpectNoServerProblems();
}

TEST_F(PrintTest, AFullPageGoesOnOnTheNext)
{
  std::string body;
  for (int i = 1; i <= 150; ++i) body += "line " + std::to_string(1000 + i) + "\r\n";
  const QString pdf = PrintBody(body);
  const auto pages = Pages(pdf);
  ASSERT_GE(pages.size(), 2u);
  std::vector<std::string> printed;
  for (const auto& page : pages)
    for (const std::string& line : page)
      if (line.find("line 1") != std::string::npos) printed.push_back(line.substr(line.find("line 1")));
  ASSERT_EQ(printed.size(), 150u);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(printed[i], "line " + std::to_string(1001 + i));
  // No page is left empty at the end.
  for (const auto& page : pages) EXPECT_NE(LineWith(page, "line 1"), "");
}

TEST_F(PrintTest, ACancelledDialogPrintsNothingAndAPrinterErrorPassesOn)
{
  const ServerMessage message = WithID("<a@x>");
  Fill({message});
  Form->SetPrintDialog([](QPrinter&) { return false; });
  EXPECT_FALSE(Form->PrintMessage(1));
  EXPECT_EQ(Server.ConnectionCount(), 1u);

  // A printer that cannot start the job: the error passes on after the status and cursor.
  Quit(Retr(Confirm(LoggedIn(Server), 1, message), 1, WholeText(message, "Body\r\n")));
  const QString pdf = Folder.filePath(QStringLiteral("missing/message.pdf"));
  Form->SetPrintDialog([pdf](QPrinter& Printer) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(pdf);
    return true;
  });
  EXPECT_THROW(Form->PrintMessage(1), EPrintError);
  EXPECT_EQ(Form->StatusText(), "Messages: 1");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Form->Busy(), 0);
  EXPECT_TRUE(Form->MailBox().Items(0).Retrieved());
  ExpectNoServerProblems();
}

// A subject in another charset names the print job and the proposed file as the list shows it.
TEST_F(PrintTest, AnEncodedSubjectNamesTheJobAndTheFileAsTheListShowsIt)
{
  const ServerMessage message{MakeHeaders("Ann", "=?ISO-8859-2?Q?=A3=F3d=BC?=\r\n =?UTF-8?Q?_w_czerwcu?=",
                                          "Mon, 14 Dec 2026 09:00:00 +0000", "<l@x>"),
                              100};
  Fill({message});
  Quit(Retr(Confirm(LoggedIn(Server), 1, message), 1, WholeText(message, "body\r\n")));
  const QString pdf = Folder.filePath(QStringLiteral("encoded.pdf"));
  Form->SetPrintDialog([pdf](QPrinter& Printer) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(pdf);
    return true;
  });
  Select({1});
  ASSERT_TRUE(Form->PrintMessage(1));
  EXPECT_NE(Tool(QStringLiteral("pdfinfo"), {pdf}).find("Łódź w czerwcu"), std::string::npos);

  QString preset;
  Form->SetSaveDialog([&preset](const QString& Name) {
    preset = Name;
    return QString();  // cancelled
  });
  EXPECT_FALSE(Form->SaveMessage(1));
  EXPECT_EQ(preset, QStringLiteral("Łódź w czerwcu.txt"));
}

// The real print dialog offers printing into a PDF file, also on a machine without a printer
// queue: the user picks it, names the file and prints, and the message is in the file.
TEST_F(PrintTest, TheRealDialogOffersPrintingToAPdfFile)
{
  const ServerMessage message{MakeHeaders("Ann", "Printed subject", "Mon, 14 Dec 2026 09:00:00 +0000", "<p@x>"), 100};
  Fill({message});
  Quit(Retr(Confirm(LoggedIn(Server), 1, message), 1, WholeText(message, "Body in a file\r\n")));
  const QString pdf = Folder.filePath(QStringLiteral("chosen.pdf"));
  Form->SetPrintDialog({});
  QStringList destinations;
  std::function<void()> answer = [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(20, Form.get(), answer);
      return;
    }
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (printers)
      for (int i = 0; i < printers->count(); ++i) destinations << printers->itemText(i);
    const int pdfIndex = printers ? printers->findText(QStringLiteral("PDF"), Qt::MatchContains) : -1;
    if (pdfIndex < 0 || !file) {
      dialog->reject();
      return;
    }
    printers->setCurrentIndex(pdfIndex);
    file->setText(pdf);
    dialog->accept();
  };
  QTimer::singleShot(0, Form.get(), answer);
  Select({1});
  EXPECT_TRUE(Form->PrintMessage(1)) << destinations.join(QStringLiteral(", ")).toStdString();
  const auto pages = Pages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(LineWith(pages[0], "Body in a file"), "");
  ExpectNoServerProblems();
}
