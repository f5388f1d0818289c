// Unit TX_Form: the program's main window. It lists the messages on the server, runs the mail
// check and shows its state in the tray icon and the status bar; most of the time it is hidden
// in the tray.
#pragma once

#include "app/MailFetch.h"
#include "app/ServerRefusal.h"
#include "settings/TX_Options.h"

#include <QCollator>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class TOAuthAccess;
class QLabel;
class QMenu;
class QPrinter;
class QTimer;
class TMailListModel;
class TMailBox;
class TMailMessage;
class TShellServices;
class TPOP3Session;

class TSingleInstance;
class TSystemWatch;
class TTrayIcon;
class TTrayShell;

namespace Ui {
class TPOP3Session;

class TTarvexForm;
}

// The pieces the main window is built with. An empty piece is the real one; tests put in their
// own (a recording tray shell, settings made on the spot, a quiet sound and reader).
struct TTarvexFormParts {
  TTrayShell* TrayShell = nullptr;    // not owned; empty: the desktop's notification area
  // Empty: the stored settings, read by FormCreate. Settings given here are the window's from
  // the start, and FormCreate reads none.
  std::unique_ptr<TOptions> Options;
  TShellServices* Shell = nullptr;    // not owned; empty: the desktop's sound and reader
  // The Options dialog: runs on the settings and answers true for OK. Empty: TOptions::Execute.
  std::function<bool(TOptions&)> ExecuteOptions;
  // Whether a notification area exists that shows the tray icon. Empty: asks the desktop's
  // notification area when TrayShell is empty, and answers true for a tray shell given here.
  std::function<bool()> TrayHostAvailable;
  // How a check reads the mailbox: the fastest way the server allows, or one command at a time
  // (what the server sees then is exactly TOP n 0 and LIST n in turn).
  TFetchWay FetchWay = TFetchWay::Fastest;
  // The save dialog of a message: given the proposed file name, the path of the file chosen, or
  // an empty text when the user cancels. Empty: the real dialog (CreateSaveDialog).
  std::function<QString(const QString& FileName)> SaveDialog;
  // The print dialog: the user picks printer and settings on Printer; false when cancelled.
  // Empty: the real print dialog, which offers printing into a PDF file too.
  std::function<bool(QPrinter& Printer)> PrintDialog;
  // The length of a minute for the check timer, the retries after failures and the watch on the
  // wall clock, in milliseconds (tests shorten it), and the wall clock itself in milliseconds
  // since the epoch (tests move it). Empty: the system's clock.
  int MinuteMs = 60000;
  std::function<qint64()> WallClock;
  // How long a browser sign-in waits for the user before it is taken as abandoned (tests: less).
  int SignInAbandonMs = 0;
};

// The main window. Constructing it builds its controls only; FormCreate then runs the start-up
// sequence. Destroying it at the end of the program hides it, writes the window's layout and the
// settings, removes the tray icon and lets the next copy of the program start.
class TTarvexForm : public QMainWindow {
  Q_OBJECT

public:
  explicit TTarvexForm(TTarvexFormParts Parts = {}, QWidget* Parent = nullptr);
  ~TTarvexForm() override;

  // --- Start-up and life cycle --------------------------------------------------------------
  // The start-up sequence: single instance, settings, error handler, tray icon, stored layout,
  // timer, whether the window shows, the Options dialog when no server is set, the first check.
  // False when another copy runs: it was asked to come to the front, nothing was set up, and the
  // program ends with 0. An error in a step is shown and ends the sequence at that step; the
  // program then runs on with what the steps before it set up (the answer is true).
  bool FormCreate();
  // Whether the window shows when the event loop starts (step 7 of FormCreate).
  bool ShowMainForm() const { return FShowMainForm; }
  // The single-instance test: true for the only copy, false when another copy runs (it has been
  // sent the restore request).
  bool CheckInstance();
  // Closes every message source window (the newest first), then hides the window to the tray.
  // Without a notification area the window is minimised instead, so it stays reachable.
  void HideToTray();
  // The handler of the errors that no code caught: the unexpected-error box, then on.
  void AppException(const std::string& Message, const std::string& ClassName);
  // The guard of the Options dialog and the About box. BeginModal answers false, and brings the
  // open one to the front, while one is open.
  bool BeginModal();
  void EndModal();
  bool Modal() const { return FModal; }
  // Reads and writes the window's own values (position, size, state, sort, code page, status
  // bar, column widths) in the settings key. A value of the wrong type raises the store's error.
  void LoadSettings();
  void SaveSettings();
  // A notification area appeared or went away. One that appears within LateTrayMs of the
  // start-up, while the window shows only because there was none, hides the window as the
  // settings say (an autostart that beat the desktop's panel).
  void TrayHostChanged(bool Available);
  static constexpr int LateTrayMs = 15000;
  bool TrayHostAvailable() const;

  // --- The message list ---------------------------------------------------------------------
  // Makes the rows match the mailbox (row i shows message i) and sorts them. The rows' texts are
  // read from their messages when the list shows them (a header field that cannot be decoded
  // shows its raw text). A sort of many rows lets the event loop run between its pieces.
  void FillMailView();
  // The sort comparison of the rows Row1 and Row2 by Column: negative when Row1 goes first.
  // Sender, subject and date compare as text without regard to letter case (the texts the rows
  // show; in a Cyrillic code page the decoded fields before conversion), sizes as numbers; the
  // result is multiplied by the sort direction. A field that cannot be decoded makes the rows
  // equal.
  int CompareItems(int Row1, int Row2, int Column) const;
  // The server number of the one selected message; -1 when none or several are selected.
  int GetSelectedNumber() const;
  void SetCharSet(int Value);
  void SetSortColumn(int Value);
  void SetSortDirect(int Value);
  int CharSet() const { return FCharSet; }
  int SortColumn() const { return FSortColumn; }
  int SortDirect() const { return FSortDirect; }
  // The message a row of the list shows; null for a row out of range.
  TMailMessage* RowMessage(int Row) const;
  // The row that shows Message, or -1.
  int MessageRow(const TMailMessage* Message) const;
  // The selected rows, from the top.
  std::vector<int> SelectedRows() const;

  // --- The mail check -----------------------------------------------------------------------
  // One check; Manual when the user asked for it. True when the mailbox was replaced.
  bool CheckMail(bool Manual);
  // Opens a session to the server of the settings (secured as they say) and logs in, showing
  // each step's state; false with the failure's state shown. Every command that talks to the
  // server goes through here.
  bool ConnectSession(TPOP3Session& Session);
  // State -2 failed, -1 working, 0 or more the number of messages: the tray picture, then the
  // status text.
  void ShowState(const std::string& Text, int State);
  // The status text (tray hint and status bar); empty gives "Messages: %d".
  void SetStatusText(const std::string& Text);
  void RunReader(const std::string& FileName);
  // The desktop notification on new mail: the title "You have new mail." and Lines (one for each
  // of the newest new messages, at most NotificationLines of them), then "and N more" for the
  // More new messages left out. It replaces the one before; a click on it shows the window as
  // the tray icon's double click does.
  void ShowNewMailNotification(const QStringList& Lines, int More);
  static constexpr int NotificationLines = 5;
  // Arms the check timer from the settings Checking and CheckInterval. New settings end a pause
  // after a refused login and the retries after failures.
  void SetupTimer();

  // --- The machine: network, sleep, failures ------------------------------------------------
  // Offline no check starts: the tray keeps its count and picture and tells since when. When
  // the network comes back, or the machine wakes up (logind, or the wall clock jumped ahead by
  // more than the interval), one check follows within SettleMs. A check that failed for the
  // network or the server is retried after 1, 2, 4, 8 ... minutes, never later than the
  // interval; a refused login pauses the timer's checks until a check by hand, new settings or
  // a new sign-in.
  static constexpr int SettleMs = 2000;
  bool Offline() const;
  // The timer's checks wait for the user after a refused login.
  bool ChecksPaused() const { return FChecksPaused; }
  // A new sign-in: the timer's checks run again.
  void ResumeChecks();

  // --- Browser sign-in (OAuth 2.0) -----------------------------------------------------------
  // The settings log in by a browser sign-in instead of a password.
  bool SigningIn() const;
  // The issuer no longer takes the account's refresh token: the state says "Sign in again", the
  // timer's checks wait, and the tray menu and the failure box offer a new sign-in. A browser is
  // never opened but by the user's own choice.
  bool SignInNeeded() const { return FSignInNeeded; }
  // "Sign in again…": the browser sign-in, with a box that waits for it and can cancel it; once
  // signed in, the checks run again, starting with one now.
  void SignInAgainItemClick();
  // The delay before the timer's next check, in ms: the interval, or the retry after failures.
  int NextCheckMs() const;
  // The network came or went, the machine is about to sleep, it woke up.
  void NetworkChanged(bool Online);
  void MachineSleeping();
  void MachineWoken();
  // Shows the window with the messages that the new-mail notification told of selected and
  // the first of them scrolled into view (the notification's default action).
  void ShowAnnouncedMessages();
  // Opens the newest message the notification told of (its "Open" action).
  void OpenAnnouncedMessage();

  TMailBox& MailBox() const { return *FMailBox; }
  TOptions& Options() const { return *FOptions; }
  TTrayIcon& TrayIcon() const { return *FTrayIcon; }
  const std::string& StatusText() const { return FStatusText; }
  // The name of the tray picture that ShowState set last ("MBOX0" at first).
  const QString& StateIcon() const { return FStateIcon; }
  int Busy() const { return FBusy; }

  // --- Requests of a later copy (tarvex --check, tarvex --status) ---------------------------
  // The answer to a status request: "count", the messages in the mailbox (those of the last
  // completed check); "new", how many of them that check found new; "state", "never" before
  // the first check ended, "checking" while one runs, "offline" while the network is down, then
  // "checked" or "failed" as the last one ended; "status", the status text; "lastCheck", when the last completed check ended (ISO
  // 8601 with the offset from UTC), null before the first; "error", the status text that the
  // last check failed with, null unless the state is "failed".
  QJsonObject StatusAnswer() const;
  // The answer to a list request: the messages in the list's order, each with "number" (on the
  // server), "uid" (the server's unique id, empty when it gave none), "messageId", "sender",
  // "subject" and "date" (the texts as the list shows them), "size" (octets) and "new" (the last
  // completed check found it new).
  QJsonArray ListAnswer() const;
  // The same as compact JSON text, as a list request is answered; a long list is made a piece
  // at a time, the event loop running in between.
  QByteArray ListAnswerJson() const;
  // A check asked for from the command line: the check of the timer, whose notifications follow
  // the settings; the box that a check from the menu always shows would wait for a user who is
  // not looking. Nothing starts while a check or a command is under way.
  void CheckRequest();

  // --- Commands on messages -----------------------------------------------------------------
  // Each takes the message's number on the server and answers true when it did its work.
  // Fetches the whole text of the message over a session of its own (RETR), once.
  bool RetrieveMessage(int Number);
  // Shows the message's source window, retrieving it first when needed.
  bool OpenMessage(int Number);
  // Writes the message's whole text, converted from the list's code page, to a file the user
  // picks. An error of writing the file passes on after the status text is restored.
  bool SaveMessage(int Number);
  // Prints the message's whole text on a printer the user picks. An error of the printer passes
  // on after the job was ended and the status text restored.
  bool PrintMessage(int Number);
  // Deletes the messages on the server, the last one first, after one question; the list
  // shrinks as each goes and the rest are numbered as the server numbers them afterwards.
  bool DeleteMessages(const std::vector<int>& Numbers);
  // The question before deleting Count messages; true for Yes.
  bool ConfirmDelete(int Count);
  // The dialogs the commands run (tests answer them).
  void SetSaveDialog(std::function<QString(const QString& FileName)> Dialog);
  void SetPrintDialog(std::function<bool(QPrinter& Printer)> Dialog);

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
  void MailMenuClick();
  void MailCheckItemClick();
  void MailReaderItemClick();
  void MailOptionsItemClick();
  void HelpTopicsItemClick();
  void HelpAboutItemClick();
  void FileExitItemClick();
  void TrayMenuPopup();
  void TrayTarvexItemClick();
  void TrayIconPopup(QObject* Sender, bool& AllowPopup);
  void FormShow();
  void FormHide();
  void TimerTimer();
  // The enabling of the message commands' items in the File menu and the list's context menu.
  void FileMenuClick();
  void PopupMenuPopup();
  void FileOpenItemClick();
  void FileSaveItemClick();
  void FilePrintItemClick();
  void FileDeleteItemClick();
  void FilePropertiesItemClick();
  void MailViewDblClick();
  // A menu hint: shown in place of the status text while not empty.
  void AppHint(const QString& Hint);

  // --- The keyboard ---------------------------------------------------------------------------
  // Every command's key is on its menu item (the menus show it, a screen reader tells it), so the
  // items' enabling is kept up to date whenever it can change: a key runs a command only when its
  // item is enabled, as a click on the item does.
  void UpdateCommandItems();
  // After the list was filled: when no row is selected, the current row (the first one when
  // there is none) is selected, so that the commands act on the row the keyboard is on.
  void SelectCurrentRow();
  // Shift+F10 and the Menu key: the list's context menu at its current row, its first enabled
  // item active.
  void MailViewMenuKey();

signals:
  // A check has ended and the timer's next step is set: the delay before the next check of the
  // timer in ms (the interval, or a retry after failures), or 0 when the timer's checks wait
  // (paused after a refused login, switched off, or until the network or the wake-up).
  void CheckScheduled(int DelayMs);

protected:
  bool event(QEvent* Event) override;
  // Every way of closing the window (its button, Alt+F4, the window manager's or the taskbar's
  // close) hides it to the tray; the window is never closed while the program runs.
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

private:
  void FormDestroy();
  // Un-minimises the program and brings it to the front: the open modal dialog if there is one,
  // else the main window when it shows.
  void BringToFront();
  // Shows the error that ended a step of FormCreate (called in its catch block).
  void StartupError();
  // Sorts the rows by Column in the direction FSortDirect; the selection and the current row
  // stay with their rows. A later fill or sort that begins while this one lets the event loop
  // run takes its place.
  void SortMailView(int Column);
  // The work on the list between two runs of the event loop: after ListSliceMs the loop runs
  // (input excepted). False when a later fill or sort began meanwhile.
  bool ListBreak(QElapsedTimer& Slice, int Generation) const;
  static constexpr int ListSliceMs = 15;
  void SelectRows(const std::vector<int>& Rows);
  // The text of a row's column as the list shows it, and the columns' captions.
  QString ColumnText(const TMailMessage& Message, int Column) const;
  QString ColumnCaption(int Column) const;
  // The text a column sorts by (CompareItems's text).
  QString SortText(const TMailMessage& Message, int Column) const;
  QString SizeText(std::int32_t Size) const;
  // A header field of a message ("Subject:") as the message list shows it, read in the list's
  // code page; a field that cannot be decoded shows its raw text.
  QString ListText(const TMailMessage& Message, const char* Name) const;
  // The list answer's object of one message.
  QJsonObject ListEntry(const TMailMessage& Message) const;
  // A new message's line in the new-mail notification: sender and subject as the list shows them.
  QString NewMailLine(const TMailMessage& Message) const;
  // Puts the keys on the items of the menus and the window (TX_FormKeys.cpp).
  void SetupKeys();
  // Enables the command items of one menu (the File menu's or the context menu's).
  void EnableCommandItems(QAction* Open, QAction* Save, QAction* Print, QAction* Delete, QAction* Properties);
  // The message of that number in the mailbox, or null with "Opening message failed" shown
  // (nothing shown for -1, no message selected).
  TMailMessage* FindMessage(int Number);
  // The message of that number with its whole text, retrieved first when needed; null when it
  // is gone or the retrieval failed.
  const TMailMessage* WholeMessage(int Number);
  // Runs a save or print with "Printing message..." and the hourglass; the status text comes
  // back on every way out.
  void WithPrintingStatus(const std::function<void()>& Output);
  // The whole text of a message converted from the list's code page to Win1251 (bytes), and
  // the same as shown.
  std::string CommandText(const std::string& Text) const;
  // Where the user is in the list, by the messages' keys (unique id, else header lines): the
  // selected rows, the current row and the top row, and the scroll bar's value.
  struct TListPlace {
    std::map<std::string, int> selected;  // key -> how many rows with it were selected
    std::string current, top;
    int scroll = 0;
  };
  // Taken while the rows still show the messages of the mailbox that is about to change.
  TListPlace RememberListPlace() const;
  // FillMailView for a mailbox that may hold other messages now (a check, a message found gone):
  // the selected rows, the current row and the top row stay with their messages. Previous, when
  // given, is the mailbox the rows showed until now.
  void RefillMailView(TListPlace Place, const TMailBox* Previous = nullptr);
  // Whether the rows show Previous in the order of the last sort, and the mailbox now holds the
  // same messages (the same texts and sizes, in the same places): then that order is still the
  // sorted one.
  bool SortedOrderStillHolds(const TMailBox& Previous) const;
  // Takes a message that is no longer on the server out of the mailbox and the list.
  void RemoveGoneMessage(int Number);
  // How the end state of a deletion names a message: its subject as the list shows it.
  std::string MessageName(const TMailMessage& Message) const;

  std::unique_ptr<Ui::TTarvexForm> FUi;
  QMenu* TrayMenu = nullptr;
  QMenu* PopupMenu = nullptr;  // the list's context menu
  QTimer* Timer = nullptr;
  QLabel* FSimpleText = nullptr;  // the status bar's simple text
  QIcon FSmallImage;              // the envelope at the start of every row
  TMailListModel* FMailList = nullptr;  // the list's rows
  int FListGeneration = 0;              // counts the fills and sorts of the list

  std::unique_ptr<TMailBox> FMailBox;
  std::unique_ptr<TOptions> FOptions;
  int FCharSet = -1;
  int FSortColumn = 0;
  int FSortDirect = -1;
  // The order the last finished sort gave the rows (row r shows message order[r] of the
  // mailbox) and what it sorted by: a check that finds the same messages again keeps it instead
  // of sorting tens of thousands of rows once more. Empty when the rows' messages are not known
  // by their places in the mailbox.
  struct TSortedOrder {
    std::vector<int> order;
    int column = -1, direct = 0, charSet = -1;
  };
  TSortedOrder FSorted;
  bool FRowsInMailboxOrder = false;  // row i shows message i (a fill, no sort since)
  std::unique_ptr<TSingleInstance> FInstance;  // the lock of the running copy and its request line
  TTrayIcon* FTrayIcon = nullptr;  // owned as a child object
  std::string FStatusText;
  // The certificate of the last failed connection that the user may choose to trust.
  struct TCertificateProblem {
    std::string Host, Port, Fingerprint, Reason;
  };
  std::optional<TCertificateProblem> FCertificateProblem;
  bool OfferToTrustCertificate();
  // The box of a refused login that a provider's page helps with: the status, and whether to
  // open the page.
  void OfferProviderPage(const QString& Text);
  int FBusy = 0;
  bool FModal = false;
  // The last check as a status request tells it; TCheckRun keeps it while a check runs.
  class TCheckRun;
  enum class TCheckResult { None, Checked, Failed };
  bool FChecking = false;
  TCheckResult FCheckResult = TCheckResult::None;
  int FNewCount = 0;          // messages the last completed check found new
  QDateTime FLastCheck;       // when the last completed check ended
  std::string FCheckError;    // the status text of the last failed check
  TServerRefusal FRefusal;       // the refusal of the session that failed last, if it was one
  TServerRefusal FCheckRefusal;  // the refusal that failed the last check
  // Shows a failed stage with its reason (a refusal's meaning, advice and the server's words).
  void ShowStageFailure(const std::string& Stage, const TPOP3Session& Session, bool AtLogin);
  // Why the last completed check asked one command at a time (a server remembered or found to
  // break the quick ways); empty when it asked the quick way. The default status text says it.
  std::string FSlowReason;
  // The messages of the mailbox that the last completed check found new (compared only with
  // messages of the mailbox: a deleted one is never asked for).
  // Sorted, for lookups by address.
  std::vector<const TMailMessage*> FNewMessages;
  bool IsNewMessage(const TMailMessage* Message) const;
  // The text of the message box that holds the program busy (a check's notification), while
  // it is open; a status request then tells "waiting" and a check request is refused.
  std::string FBoxText;
  int BusyMsgBox(const QString& Text, int Flags);

  // How a check ended, for the timer's next step.
  enum class TCheckEnd { Done, Failed, LoginRefused, LoginDelay, SignInNeeded, Quiet };
  // What a refused login means: the password refused, or a wait the server asks for (a login
  // delay, a mailbox in use, a passing fault of the server's), which a later try may pass.
  static TCheckEnd LoginFailure(const TPOP3Session& Session, int& DelaySeconds);
  // The shell that shows the desktop notifications.
  TTrayShell& NotificationShell() const;
  // Takes the new-mail notification back when none of the messages it told of is left.
  void WithdrawGoneNotification();
  TCheckEnd FCheckEnd = TCheckEnd::Done;
  int FLoginDelaySeconds = 0;
  // After a check: the timer's next step (the interval, a retry, a pause).
  void ScheduleAfterCheck(TCheckEnd End, bool Manual);
  // Starts the timer with that delay, when the settings let it run at all.
  void ArmTimer(int Ms);
  std::int64_t IntervalMs() const;
  // A check is owed (the network came back, the machine woke): one runs once the network has
  // stayed there for SettleMs.
  void OweCheck();
  void SettledCheck();
  void ClockTick();
  // The status text where no other is shown: "Messages: %d", or offline since when.
  std::string DefaultStatusText() const;
  TSystemWatch* FSystem = nullptr;
  QTimer* FSettleTimer = nullptr;
  QTimer* FClockTimer = nullptr;
  int FMinuteMs = 60000;
  std::function<qint64()> FWallClock;
  qint64 FClockWall = 0;       // the wall clock at the last tick of the clock watch
  QElapsedTimer FClockSteady;  // the monotonic clock since that tick
  bool FCheckOwed = false;
  bool FChecksPaused = false;
  // The browser sign-in: the access token (memory only) and whether the user must sign in again.
  std::unique_ptr<TOAuthAccess> FOAuthAccess;
  bool FSignInNeeded = false;
  int FSignInAbandonMs = 0;
  std::string FSignInReason;
  // An access token for the login, refreshed when it runs out or when the server refused the one
  // held (Force); false with the state shown (and "Sign in again" where the issuer refused).
  bool FetchAccessToken(bool Force, std::string& Token);
  // The login with the token, asked once more with a refreshed token when the server refuses it.
  bool LoginWithToken(TPOP3Session& Session, std::string Token);
  void NeedSignIn(const std::string& Reason);
  int FRetryStep = 0;          // failed checks in a row
  QDateTime FOfflineSince;
  // The picture and text of the last finished state (no work under way): what a check cut short
  // by sleep leaves on show.
  QString FSettledIcon;
  std::string FSettledText;
  // The messages the new-mail notification told of, by Message-ID; empty when none is up.
  std::vector<std::string> FAnnounced;

  bool FCreating = true;  // the window is still being built
  // The settings said hidden, but no notification area was there at the start: the window shows
  // until one comes, if it comes soon.
  bool FAwaitingTray = false;
  QElapsedTimer FStarted;
  bool FShowMainForm = true;
  bool FHandlersInstalled = false;  // AppException is the application's error handler
  // LoadSettings read every value: only then does the end of the program write them back, so
  // that values it never read are not overwritten with the defaults.
  bool FLayoutLoaded = false;
  TTrayShell* FTrayShell;
  std::function<bool()> FTrayHostAvailable;
  QString FStateIcon;
  TShellServices* FShell;
  TFetchWay FFetchWay;
  std::function<bool(TOptions&)> FExecuteOptions;
  std::function<QString(const QString&)> FSaveDialog;
  std::function<bool(QPrinter&)> FPrintDialog;
  QString FSaveFolder;  // where the save dialog opens: the folder of the last saved message
  mutable QCollator FCollator;
};
