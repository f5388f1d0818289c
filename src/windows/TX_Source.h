// Unit TX_Source: the window that shows the whole text of one message, its body decodable from
// quoted-printable or Base64 and readable in a Cyrillic code page, or the message as a mail
// reader shows it (the "Text" view).
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QAction;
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
  void SetCharSet(int CharSet);
  void SetFormat(int Format);

  const std::string& Text() const { return FText; }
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
  std::string FText;   // the whole message text, the window's own copy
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

// The open source windows, oldest first (closed ones that wait to be destroyed are left out).
std::vector<TSourceForm*> SourceForms();
