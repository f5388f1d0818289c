// Unit TX_Source: the window that shows the whole text of one message, its body decodable from
// quoted-printable or Base64 and readable in a Cyrillic code page, or the message as a mail
// reader shows it (the "Text" view).
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QTimer;
class QMenu;
namespace Ui {
class SourceForm;
}

class TSourceForm : public QMainWindow {
  Q_OBJECT
public:
  // A top-level window of the application (no parent) that destroys itself when closed. Its menu
  // bar holds the Format, Encoding and Edit menus, which its context menu offers too; Escape and
  // Ctrl+W close it.
  TSourceForm();
  ~TSourceForm() override;

  // The formats of the body: the source as it came (0), its body decoded from quoted-printable
  // (1) or Base64 (2), and the message as a mail reader shows it (3).
  static constexpr int TextFormat = 3;
  // Each stores its field and redraws the window (UpdateView).
  void SetText(const std::string& Text);
  // The same without a copy: the window shares the text, which nobody changes any more.
  void SetText(std::shared_ptr<const std::string> Text);
  void SetCharSet(int CharSet);
  void SetFormat(int Format);

  const std::string& Text() const { return *FText; }
  // A long text goes into the memo a piece at a time while the event loop runs: true until the
  // memo holds all of it.
  bool Filling() const;
  int CharSet() const { return FCharSet; }
  int Format() const { return FFormat; }

  // Rebuilds the caption and the memo's text from FText, FCharSet and FFormat.
  void UpdateView();

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  void PopupMenuPopup();
  void PopupDecodeItemClick(QAction* Sender);
  void PopupCharSetItemClick(QAction* Sender);
  void PopupCopyItemClick();
  void PopupSelectAllItemClick();
  // Shift+F10 and the Menu key: the context menu at the memo's top-left corner, its first enabled
  // item active.
  void SourceMemoMenuKey();
  // The memo is named after the view it shows ("Plain Text", "Text").
  void NameMemo();

  std::unique_ptr<Ui::SourceForm> FUi;
  QMenu* PopupMenu = nullptr;  // the memo's context menu: the menu bar's Format and Encoding, Copy, Select All
  // The pieces of a long text: the next one, its place, and the line ends counted so far.
  void FillPiece();
  void StopFill();

  std::shared_ptr<const std::string> FText = std::make_shared<const std::string>();  // the whole message text
  std::string FShown;            // the text being shown where it is not FText itself (decoded, converted)
  std::string_view FFill;        // the text still being put into the memo a piece at a time
  std::size_t FFillAt = 0;       // the next piece's start in FFill
  qsizetype FFillLines = 1;      // the lines of FFill, once counted
  bool FFillCounted = false;     // the lines are counted and the pieces go in
  qsizetype FFillLineEnds = 0;   // the line ends put into the memo so far
  QTimer* FFillTimer = nullptr;  // a piece at each of its turns
  int FCharSet = -1;   // -1 no change, 0 Cyrillic (DOS), 1 Cyrillic (Win1251), 2 Cyrillic (KOI8-R)
  int FFormat = 0;     // 0 plain text, 1 quoted-printable decoded, 2 Base64 decoded, 3 as a reader shows it
  bool FClosed = false;

  friend std::vector<TSourceForm*> SourceForms();
};

// Opens a window for the message text Text, read in the code page CharSet (the main window's
// FCharSet), or brings forward the open window of the same message (the same Message-ID,
// compared exactly, and the same text), which keeps its format and code page. An error while
// the new window is filled destroys it and passes on.
void ShowSource(const std::string& Text, int CharSet);
// The same for a text that nobody changes any more, shared rather than copied.
void ShowSource(std::shared_ptr<const std::string> Text, int CharSet);

// The open source windows, oldest first (closed ones that wait to be destroyed are left out).
std::vector<TSourceForm*> SourceForms();
