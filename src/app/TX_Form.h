// Unit TX_Form: the program's main window. It lists the messages on the server, runs the mail
// check and shows its state in the tray icon and the status bar; most of the time it is hidden
// in the tray.
#pragma once

#include "settings/TX_Options.h"

#include <QCollator>
#include <QIcon>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QTimer;
class QTreeWidgetItem;
class TMailBox;
class TMailMessage;
class TShellServices;
class TTrayIcon;
class TTrayShell;

namespace Ui {
class TTarvexForm;
}

// The pieces the main window is built with. An empty piece is the real one; tests put in their
// own (a recording tray shell, settings made on the spot, a quiet sound and reader).
struct TTarvexFormParts {
  TTrayShell* TrayShell = nullptr;    // not owned; empty: the desktop's notification area
  std::unique_ptr<TOptions> Options;  // empty: the stored settings
  TShellServices* Shell = nullptr;    // not owned; empty: the desktop's sound and reader
  // The Options dialog: runs on the settings and answers true for OK. Empty: the command does
  // nothing yet.
  std::function<bool(TOptions&)> ExecuteOptions;
};

class TTarvexForm : public QMainWindow {
  Q_OBJECT

public:
  explicit TTarvexForm(TTarvexFormParts Parts = {}, QWidget* Parent = nullptr);
  ~TTarvexForm() override;

  // --- The message list ---------------------------------------------------------------------
  // Makes the rows match the mailbox (row i shows message i) and sorts them. An error of a
  // header field stops the fill at that row and passes on; the rows it did not reach are blanked
  // and refer to no message.
  void FillMailView();
  // The sort comparison of two rows by Column: negative when Item1 goes first. Sender, subject
  // and date compare as text without regard to letter case, sizes as numbers; the result is
  // multiplied by the sort direction. A field that cannot be decoded makes the rows equal.
  int CompareItems(const QTreeWidgetItem* Item1, const QTreeWidgetItem* Item2, int Column) const;
  // The server number of the one selected message; -1 when none or several are selected.
  int GetSelectedNumber() const;
  void SetCharSet(int Value);
  void SetSortColumn(int Value);
  void SetSortDirect(int Value);
  int CharSet() const { return FCharSet; }
  int SortColumn() const { return FSortColumn; }
  int SortDirect() const { return FSortDirect; }
  // The message a row shows; null for a row that refers to none.
  static TMailMessage* ItemMessage(const QTreeWidgetItem* Item);

  // --- The mail check -----------------------------------------------------------------------
  // One check; Manual when the user asked for it. True when the mailbox was replaced.
  bool CheckMail(bool Manual);
  // State -2 failed, -1 working, 0 or more the number of messages: the tray picture, then the
  // status text.
  void ShowState(const std::string& Text, int State);
  // The status text (tray hint and status bar); empty gives "Messages: %d".
  void SetStatusText(const std::string& Text);
  void RunReader(const std::string& FileName);
  // Arms the check timer from the settings Checking and CheckInterval.
  void SetupTimer();

  TMailBox& MailBox() const { return *FMailBox; }
  TOptions& Options() const { return *FOptions; }
  TTrayIcon& TrayIcon() const { return *FTrayIcon; }
  const std::string& StatusText() const { return FStatusText; }
  // The name of the tray picture that ShowState set last ("MBOX0" at first).
  const QString& StateIcon() const { return FStateIcon; }
  int Busy() const { return FBusy; }

  // --- Handlers -----------------------------------------------------------------------------
  void ViewMenuClick();
  void ViewStatusBarItemClick();
  void ViewSortMenuClick();
  void ViewSortItemClick(QAction* Sender);
  void ViewSortDirectItemClick();
  void ViewCharSetMenuClick();
  void ViewCharSetItemClick(QAction* Sender);
  void ViewRefreshItemClick();
  void MailViewColumnClick(int Column);
  // The list's own keys; true when the key is consumed.
  bool MailViewKeyDown(int Key, Qt::KeyboardModifiers Shift);
  void MailMenuClick();
  void MailCheckItemClick();
  void MailReaderItemClick();
  void MailOptionsItemClick();
  void TimerTimer();
  // The enabling of the message commands' items; theirs to fill in.
  void FileMenuClick();
  // A menu hint: shown in place of the status text while not empty.
  void AppHint(const QString& Hint);

protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SortMailView(int Column);
  QString SizeText(std::int32_t Size) const;
  // Triggers the item of that name when it exists and is enabled.
  void ClickItem(const char* Name);

  std::unique_ptr<Ui::TTarvexForm> FUi;
  QTimer* Timer = nullptr;
  QLabel* FSimpleText = nullptr;  // the status bar's simple text
  QIcon FSmallImage;              // the envelope at the start of every row

  std::unique_ptr<TMailBox> FMailBox;
  std::unique_ptr<TOptions> FOptions;
  int FCharSet = -1;
  int FSortColumn = 0;
  int FSortDirect = -1;
  TTrayIcon* FTrayIcon = nullptr;  // owned as a child object
  std::string FStatusText;
  int FBusy = 0;

  bool FCreating = true;  // the window is still being built
  QString FStateIcon;
  TShellServices* FShell;
  std::function<bool(TOptions&)> FExecuteOptions;
  mutable QCollator FCollator;
};
