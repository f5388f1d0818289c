#include "app/TX_Form.h"

#include "app/MailFetch.h"
#include "app/StageFailure.h"

#include "app/ListAnswer.h"
#include "app/MessageConfirm.h"
#include "app/MessageOutput.h"
#include "app/TX_Application.h"
#include "app/TX_Consts.h"
#include "app/WindowPlacement.h"
#include "decode/TX_CharSet.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "platform/DisplayText.h"
#include "platform/FormatText.h"
#include "platform/RegistryStore.h"
#include "platform/SingleInstance.h"
#include "platform/Terminate.h"
#include "pop3/TX_POP3.h"
#include "settings/TX_Options.h"
#include "tray/TX_QtTrayShell.h"
#include "tray/TX_Tray.h"
#include "windows/TX_About.h"
#include "windows/TX_MsgBox.h"
#include "windows/ShownText.h"
#include "windows/TX_Properties.h"
#include "windows/TX_Source.h"

#include "TarvexResources.h"
#include "ui_TX_Form.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPointer>
#include <QHeaderView>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace {

// A row of the message list: the message whose texts it shows, and the window's comparison.
class TMailViewItem : public QTreeWidgetItem {
public:
  explicit TMailViewItem(const TTarvexForm& Form) : FForm(Form) {}

  TMailMessage* Message() const { return FMessage; }
  void SetMessage(TMailMessage* Value) { FMessage = Value; }
  // Which message the row shows, as a later mailbox can tell it again: the server's unique id,
  // else the header lines. Kept as text, since the row's message may be gone by then.
  const std::string& Key() const { return FKey; }
  void SetKey(std::string Value) { FKey = std::move(Value); }

  bool operator<(const QTreeWidgetItem& Other) const override
  {
    const QTreeWidget* view = treeWidget();
    return FForm.CompareItems(this, &Other, view ? view->sortColumn() : 0) < 0;
  }

private:
  const TTarvexForm& FForm;
  TMailMessage* FMessage = nullptr;
  std::string FKey;
};

std::string RowKey(const TMailMessage& Message)
{
  return Message.Uidl().empty() ? "H" + HeaderLines(Message.Text()) : "U" + Message.Uidl();
}

constexpr int MailViewColumns = 4;
constexpr int MailViewWidths[MailViewColumns] = {250, 250, 120, 65};

// The window's place and size in its form, used until the stored settings say otherwise.
constexpr int FormLeft = 0;
constexpr int FormTop = 111;
constexpr int FormWidth = 650;
constexpr int FormHeight = 300;

// An integer value of the settings key: missing, or a text that is no number, gives Default.
int ReadInteger(const RegistryStore& Store, const char* Name, int Default)
{
  if (!Store.ValueExists(Name)) return Default;
  return StrToIntDef(Store.ReadString(Name), Default);
}

// Window state codes of the settings key: 0 normal, 1 minimised, 2 maximised.
int StateCode(Qt::WindowStates State)
{
  if (State & Qt::WindowMinimized) return 1;
  if (State & Qt::WindowMaximized) return 2;
  return 0;
}

// Runs EndModal however the guarded dialog ends.
class TModalHold {
public:
  explicit TModalHold(TTarvexForm& Form) : FForm(Form) {}
  ~TModalHold() { FForm.EndModal(); }
  TModalHold(const TModalHold&) = delete;
  TModalHold& operator=(const TModalHold&) = delete;

private:
  TTarvexForm& FForm;
};

int Sign(int Value)
{
  return (Value > 0) - (Value < 0);
}

// The tray picture of a state code.
QString StateIconName(int State)
{
  if (State == -2) return QStringLiteral("MBOX0E");
  if (State == -1) return QStringLiteral("MBOX0W");
  if (State >= 10) return QStringLiteral("MBOX99");
  return QStringLiteral("MBOX") + QString::number(State);
}

// Ends the hold of a check on FBusy however the check ends.
class TBusyHold {
public:
  explicit TBusyHold(int& Busy) : FBusy(Busy) { ++FBusy; }
  ~TBusyHold() { Release(); }
  void Release()
  {
    if (FHeld) --FBusy;
    FHeld = false;
  }
  TBusyHold(const TBusyHold&) = delete;
  TBusyHold& operator=(const TBusyHold&) = delete;

private:
  int& FBusy;
  bool FHeld = true;
};

// A session that is sent QUIT and freed however the check ends.
class TSessionHold {
public:
  TSessionHold() : FSession(std::make_unique<TPOP3Session>()) {}
  ~TSessionHold() { Close(); }
  TSessionHold(const TSessionHold&) = delete;
  TSessionHold& operator=(const TSessionHold&) = delete;

  TPOP3Session& operator*() const { return *FSession; }
  TPOP3Session* operator->() const { return FSession.get(); }
  void Close()
  {
    if (!FSession) return;
    FSession->Quit();  // never raises
    FSession.reset();
  }

private:
  std::unique_ptr<TPOP3Session> FSession;
};

}  // namespace

// What a status request reports of a check while it runs: "checking" from its start until End
// gives its result. A check that ends by an error passed on has failed.
class TTarvexForm::TCheckRun {
public:
  explicit TCheckRun(TTarvexForm& Form) : FForm(Form) { FForm.FChecking = true; }
  ~TCheckRun()
  {
    if (FEnded) return;
    try {
      Record(false, 0, SCheckFailed);
    } catch (...) {
      // Out of memory for a text: the state stays as it was.
    }
  }
  TCheckRun(const TCheckRun&) = delete;
  TCheckRun& operator=(const TCheckRun&) = delete;

  // Completed: the mailbox was replaced, NewCount of its messages being new. Otherwise the
  // check failed with the status text shown now.
  void End(bool Completed, int NewCount) { Record(Completed, NewCount, FForm.FStatusText); }

private:
  void Record(bool Completed, int NewCount, const std::string& Error)
  {
    FEnded = true;
    FForm.FChecking = false;
    if (Completed) {
      FForm.FCheckResult = TCheckResult::Checked;
      FForm.FNewCount = NewCount;
      FForm.FLastCheck = QDateTime::currentDateTime();
      FForm.FCheckError.clear();
    } else {
      FForm.FCheckResult = TCheckResult::Failed;
      FForm.FCheckError = Error;
    }
  }

  TTarvexForm& FForm;
  bool FEnded = false;
};

TTarvexForm::TTarvexForm(TTarvexFormParts Parts, QWidget* Parent)
  : QMainWindow(Parent),
    FUi(std::make_unique<Ui::TTarvexForm>()),
    FMailBox(std::make_unique<TMailBox>()),
    FOptions(std::move(Parts.Options)),
    FTrayShell(Parts.TrayShell),
    FTrayHostAvailable(std::move(Parts.TrayHostAvailable)),
    FShell(Parts.Shell ? Parts.Shell : &DesktopShellServices()),
    FFetchWay(Parts.FetchWay),
    FExecuteOptions(Parts.ExecuteOptions ? std::move(Parts.ExecuteOptions)
                                         : [](TOptions& Options) { return Options.Execute(); }),
    FSaveDialog(std::move(Parts.SaveDialog)),
    FPrintDialog(std::move(Parts.PrintDialog))
{
  FUi->setupUi(this);
  Ui::TTarvexForm& ui = *FUi;

  // Separators carry a hint of one blank, so they are actions of their own with names. The form
  // resource cannot hold a hint of one blank (it reads back empty): every item without a hint
  // gets it here, so that highlighting it shows a blank bar rather than the status text.
  static const QRegularExpression separatorName(QStringLiteral("^[A-Za-z]+N[0-9]+Item$"));
  for (QAction* action : findChildren<QAction*>()) {
    if (separatorName.match(action->objectName()).hasMatch()) action->setSeparator(true);
    if (action->statusTip().isEmpty()) action->setStatusTip(QStringLiteral(" "));
  }
  // A submenu's hint shows while its title is highlighted.
  for (QMenu* menu : findChildren<QMenu*>()) menu->menuAction()->setStatusTip(menu->statusTip());

  // The list: envelopes, column widths, clickable headers, the selection visible without focus.
  InitTarvexResources();
  FSmallImage = TarvexIcon(QStringLiteral("ENVELOPE"));
  QHeaderView* header = ui.MailView->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  for (int column = 0; column < MailViewColumns; ++column) header->resizeSection(column, MailViewWidths[column]);
  QPalette palette = ui.MailView->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
  ui.MailView->setPalette(palette);
  ui.MailView->installEventFilter(this);

  // The status bar in simple mode: one text; a menu hint takes its place while shown.
  FSimpleText = new QLabel(ui.StatusBar);
  FSimpleText->setObjectName(QStringLiteral("StatusBarText"));
  ui.StatusBar->addWidget(FSimpleText, 1);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  connect(Timer, &QTimer::timeout, this, &TTarvexForm::TimerTimer);

  connect(ui.ViewMenu, &QMenu::aboutToShow, this, &TTarvexForm::ViewMenuClick);
  connect(ui.ViewStatusBarItem, &QAction::triggered, this, &TTarvexForm::ViewStatusBarItemClick);
  connect(ui.ViewSortMenu, &QMenu::aboutToShow, this, &TTarvexForm::ViewSortMenuClick);
  for (QAction* item : ui.ViewSortGroup->actions())
    connect(item, &QAction::triggered, this, [this, item] { ViewSortItemClick(item); });
  connect(ui.ViewSortDirectItem, &QAction::triggered, this, &TTarvexForm::ViewSortDirectItemClick);
  connect(ui.ViewCharSetMenu, &QMenu::aboutToShow, this, &TTarvexForm::ViewCharSetMenuClick);
  for (QAction* item : ui.ViewCharSetGroup->actions())
    connect(item, &QAction::triggered, this, [this, item] { ViewCharSetItemClick(item); });
  connect(ui.ViewRefreshItem, &QAction::triggered, this, &TTarvexForm::ViewRefreshItemClick);
  connect(header, &QHeaderView::sectionClicked, this, &TTarvexForm::MailViewColumnClick);
  connect(ui.MailMenu, &QMenu::aboutToShow, this, &TTarvexForm::MailMenuClick);
  connect(ui.MailCheckItem, &QAction::triggered, this, &TTarvexForm::MailCheckItemClick);
  connect(ui.MailReaderItem, &QAction::triggered, this, &TTarvexForm::MailReaderItemClick);
  connect(ui.MailOptionsItem, &QAction::triggered, this, &TTarvexForm::MailOptionsItemClick);
  connect(ui.HelpTopicsItem, &QAction::triggered, this, &TTarvexForm::HelpTopicsItemClick);
  connect(ui.HelpAboutItem, &QAction::triggered, this, &TTarvexForm::HelpAboutItemClick);
  connect(ui.FileExitItem, &QAction::triggered, this, &TTarvexForm::FileExitItemClick);

  // The message commands, in the File menu and in the list's context menu ("&Open" its default).
  connect(ui.FileMenu, &QMenu::aboutToShow, this, &TTarvexForm::FileMenuClick);
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  PopupMenu->addActions({ui.PopupN0Item, ui.PopupOpenItem, ui.PopupSaveItem, ui.PopupDeleteItem, ui.PopupN1Item,
                         ui.PopupPrintItem, ui.PopupN2Item, ui.PopupPropertiesItem});
  PopupMenu->setDefaultAction(ui.PopupOpenItem);
  connect(PopupMenu, &QMenu::aboutToShow, this, &TTarvexForm::PopupMenuPopup);
  for (QAction* item : {ui.FileOpenItem, ui.PopupOpenItem})
    connect(item, &QAction::triggered, this, &TTarvexForm::FileOpenItemClick);
  for (QAction* item : {ui.FileSaveItem, ui.PopupSaveItem})
    connect(item, &QAction::triggered, this, &TTarvexForm::FileSaveItemClick);
  for (QAction* item : {ui.FileDeleteItem, ui.PopupDeleteItem})
    connect(item, &QAction::triggered, this, &TTarvexForm::FileDeleteItemClick);
  for (QAction* item : {ui.FilePrintItem, ui.PopupPrintItem})
    connect(item, &QAction::triggered, this, &TTarvexForm::FilePrintItemClick);
  for (QAction* item : {ui.FilePropertiesItem, ui.PopupPropertiesItem})
    connect(item, &QAction::triggered, this, &TTarvexForm::FilePropertiesItemClick);
  connect(ui.MailView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { PopupMenu->popup(FUi->MailView->viewport()->mapToGlobal(Pos)); });
  connect(ui.MailView, &QTreeWidget::itemDoubleClicked, this, [this] { MailViewDblClick(); });

  // The tray menu, from the form's items; "&Tarvex 1.7" is its default item.
  TrayMenu = new QMenu(this);
  TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
  TrayMenu->addActions({ui.TrayAboutItem, ui.TrayN1Item, ui.TrayTarvexItem, ui.TrayOptionsItem, ui.TrayN2Item,
                        ui.TrayCheckItem, ui.TrayN3Item, ui.TrayExitItem});
  TrayMenu->setDefaultAction(ui.TrayTarvexItem);
  connect(TrayMenu, &QMenu::aboutToShow, this, &TTarvexForm::TrayMenuPopup);
  connect(ui.TrayAboutItem, &QAction::triggered, this, &TTarvexForm::HelpAboutItemClick);
  connect(ui.TrayTarvexItem, &QAction::triggered, this, &TTarvexForm::TrayTarvexItemClick);
  connect(ui.TrayOptionsItem, &QAction::triggered, this, &TTarvexForm::MailOptionsItemClick);
  connect(ui.TrayCheckItem, &QAction::triggered, this, &TTarvexForm::MailCheckItemClick);
  connect(ui.TrayExitItem, &QAction::triggered, this, &TTarvexForm::FileExitItemClick);

  FCollator.setCaseSensitivity(Qt::CaseInsensitive);

  // The tray icon exists with the window; FormCreate gives it its menu and handlers and shows
  // it. Until then it holds the empty mailbox's picture and hint.
  FTrayIcon = new TTrayIcon(this, FTrayShell);
  FStateIcon = QStringLiteral("MBOX0");
  FTrayIcon->SetIcon(TarvexIcon(FStateIcon));
  SetStatusText({});

  FCreating = false;
}

TTarvexForm::~TTarvexForm()
{
  // The end of the program: the source windows close and the window is hidden first, so the
  // settings remember it hidden.
  const std::vector<TSourceForm*> sources = SourceForms();
  for (auto source = sources.rbegin(); source != sources.rend(); ++source) (*source)->close();
  if (isVisible()) hide();
  FormHide();
  if (FLayoutLoaded) {
    try {
      SaveSettings();
    } catch (...) {
      std::string message, className;
      CurrentException(message, className);
      try {
        AppException(message, className);
      } catch (...) {
        // No box can be shown any more.
      }
    }
  }
  FormDestroy();
}

// ----------------------------------------------------------------------------------------------
// Start-up and life cycle

bool TTarvexForm::FormCreate()
{
  try {
    // 1. Only one copy runs; a later one ends here.
    if (!CheckInstance()) return false;

    // 2. The settings (the mailbox exists with the window).
    if (!FOptions) FOptions = std::make_unique<TOptions>();

    // 3. Errors that escape a handler come to AppException; menu hints reach AppHint through the
    // window's status-tip events.
    if (TTarvexApplication* app = TTarvexApplication::Instance()) {
      app->OnException = [this](const std::string& Message, const std::string& ClassName) {
        AppException(Message, ClassName);
      };
    }
    FHandlersInstalled = true;

    // 4. The tray icon.
    FTrayIcon->SetHint(FormatText(SMessagesCount, {0}));
    FTrayIcon->SetPopupMenu(TrayMenu);
    FTrayIcon->OnDblClick = [this](QObject*) { TrayTarvexItemClick(); };
    FTrayIcon->OnPopup = [this](QObject* Sender, bool& AllowPopup) { TrayIconPopup(Sender, AllowPopup); };
    FStateIcon = QStringLiteral("MBOX0");
    FTrayIcon->SetIcon(TarvexIcon(FStateIcon));
    if (!FTrayShell)
      connect(&QtTrayShell(), &TQtTrayShell::HostAvailableChanged, this, &TTarvexForm::TrayHostChanged);
    FTrayIcon->SetVisible(true);

    // 5. The window's stored layout.
    LoadSettings();

    // 6.
    SetupTimer();

    // 7. The window shows at the start of the event loop when it showed at the end of the last
    // run, or when there is no notification area to wait in.
    FShowMainForm = FOptions->Visible || !TrayHostAvailable();
    FAwaitingTray = !FOptions->Visible && !TrayHostAvailable() && !FOptions->Host.empty();
    FStarted.start();

    // 8. No server yet, as on the first run: the window and the Options dialog.
    if (FOptions->Host.empty()) {
      show();
      if (FExecuteOptions(*FOptions)) SetupTimer();
    }

    // 9. The first check, before the event loop starts.
    if (FOptions->CheckOnStartup && !Terminating()) {
      if (FOptions->Visible || !TrayHostAvailable()) show();
      CheckMail(false);
    }

    // A keyring that did not answer is told once, after the first check (whose failure it may explain).
    if (const std::string notice = FOptions->TakeKeyringNotice(); !notice.empty()) SetStatusText(notice);
  } catch (...) {
    StartupError();
  }
  return true;
}

void TTarvexForm::StartupError()
{
  try {
    throw;
  } catch (const EAbort&) {
    return;  // the silent error stays silent here too
  } catch (...) {
  }
  std::string message, className;
  CurrentException(message, className);
  try {
    if (FHandlersInstalled)
      AppException(message, className);
    else
      TTarvexApplication::ShowException(message);
  } catch (...) {
    // The box could not be shown; the program runs on all the same.
  }
}

void TTarvexForm::FormDestroy()
{
  if (FHandlersInstalled) {
    if (TTarvexApplication* app = TTarvexApplication::Instance()) app->OnException = nullptr;
    FHandlersInstalled = false;
  }
  FInstance.reset();  // the next copy may start
  FOptions.reset();   // writes the settings
}

bool TTarvexForm::CheckInstance()
{
  auto instance = std::make_unique<TSingleInstance>(QString::fromLatin1(SInstanceName));
  switch (instance->Acquire()) {
    case TSingleInstance::TAcquire::Running:
      instance->SendRequest();
      return false;
    case TSingleInstance::TAcquire::First:
      connect(instance.get(), &TSingleInstance::Requested, this, &TTarvexForm::TrayTarvexItemClick);
      // Queued: the check must not run inside the handler of the request's connection.
      connect(instance.get(), &TSingleInstance::CheckRequested, this, &TTarvexForm::CheckRequest, Qt::QueuedConnection);
      instance->OnStatus = [this] { return QJsonDocument(StatusAnswer()).toJson(QJsonDocument::Compact); };
      instance->OnList = [this] { return QJsonDocument(ListAnswer()).toJson(QJsonDocument::Compact); };
      // A message box that holds the program busy would swallow the check: say so instead.
      instance->OnCheck = [this] { return FBoxText.empty() ? QByteArray("ok") : QByteArray(SCheckBusy); };
      FInstance = std::move(instance);
      return true;
    case TSingleInstance::TAcquire::Unguarded:
      break;  // no lock can be made here: run without one rather than not at all
  }
  return true;
}

void TTarvexForm::FormShow()
{
  if (FOptions) FOptions->Visible = true;
}

void TTarvexForm::FormHide()
{
  if (FOptions) FOptions->Visible = false;
}

void TTarvexForm::showEvent(QShowEvent* Event)
{
  QMainWindow::showEvent(Event);
  // Only the program's own show counts: the window system's (un-minimising) is no change.
  if (!Event->spontaneous()) FormShow();
}

void TTarvexForm::hideEvent(QHideEvent* Event)
{
  QMainWindow::hideEvent(Event);
  if (!Event->spontaneous()) FormHide();
}

void TTarvexForm::closeEvent(QCloseEvent* Event)
{
  Event->ignore();
  HideToTray();
}

bool TTarvexForm::TrayHostAvailable() const
{
  if (FTrayHostAvailable) return FTrayHostAvailable();
  return FTrayShell ? true : QtTrayShell().HostAvailable();
}

void TTarvexForm::TrayHostChanged(bool Available)
{
  // The icon went away with its notification area: the program must not stay out of sight.
  if (!Available && FTrayIcon->Visible() && isHidden()) show();
  if (Available && FAwaitingTray && FStarted.isValid() && FStarted.elapsed() < LateTrayMs && FTrayIcon->Visible()) {
    FShowMainForm = false;
    if (!FModal) HideToTray();
  }
  FAwaitingTray = false;
}

void TTarvexForm::HideToTray()
{
  const std::vector<TSourceForm*> forms = SourceForms();
  for (auto form = forms.rbegin(); form != forms.rend(); ++form) (*form)->close();
  if (FTrayIcon->Visible() && TrayHostAvailable())
    hide();
  else
    showMinimized();
}

void TTarvexForm::BringToFront()
{
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  QWidget* front = QApplication::activeModalWidget();
  if (!front && isVisible()) front = this;
  if (!front) return;
  if (front->isMinimized()) front->setWindowState(front->windowState() & ~Qt::WindowMinimized);
  front->raise();
  front->activateWindow();
}

void TTarvexForm::AppException(const std::string& Message, const std::string& ClassName)
{
  MsgBoxFmt(QString::fromUtf8(SUnexpectedError), windowTitle(), MB_ICONERROR, {Message, ClassName});
}

bool TTarvexForm::BeginModal()
{
  if (FModal) {
    BringToFront();
    return false;
  }
  FModal = true;
  return true;
}

void TTarvexForm::EndModal()
{
  FModal = false;
}

// ----------------------------------------------------------------------------------------------
// The message list

TMailMessage* TTarvexForm::ItemMessage(const QTreeWidgetItem* Item)
{
  const auto* row = dynamic_cast<const TMailViewItem*>(Item);
  return row ? row->Message() : nullptr;
}

QString TTarvexForm::SizeText(std::int32_t Size) const
{
  return MessageSizeText(Size);
}

QString TTarvexForm::ListText(const TMailMessage& Message, const char* Name) const
{
  return ShownHeaderField(Message.Text(), Name, FCharSet);
}

void TTarvexForm::FillMailView()
{
  if (FCreating) return;
  QTreeWidget* view = FUi->MailView;
  view->clearSelection();
  const int count = FMailBox->Count();
  while (view->topLevelItemCount() > count) delete view->takeTopLevelItem(view->topLevelItemCount() - 1);
  if (view->topLevelItemCount() < count) {
    QList<QTreeWidgetItem*> added;
    for (int i = view->topLevelItemCount(); i < count; ++i) added.append(new TMailViewItem(*this));
    view->addTopLevelItems(added);
  }

  int i = 0;
  try {
    for (; i < count; ++i) {
      auto* row = static_cast<TMailViewItem*>(view->topLevelItem(i));
      TMailMessage& message = FMailBox->Items(i);
      row->setIcon(0, FSmallImage);
      row->setText(0, ListText(message, "From:"));
      row->setText(1, ListText(message, "Subject:"));
      row->setText(2, ListText(message, "Date:"));
      row->setText(3, SizeText(message.Size()));
      row->SetMessage(&message);
      row->SetKey(RowKey(message));
    }
  } catch (...) {
    // The rows from here on may still refer to messages of a mailbox that is gone: the failed
    // row keeps the texts it got, the later ones are blanked, and none refers to a message.
    for (int j = i; j < count; ++j) {
      auto* row = static_cast<TMailViewItem*>(view->topLevelItem(j));
      row->SetMessage(nullptr);
      row->SetKey({});
      if (j > i)
        for (int column = 0; column < MailViewColumns; ++column) row->setText(column, QString());
    }
    throw;
  }
  SortMailView(FSortColumn);
}

void TTarvexForm::RefillMailView()
{
  QTreeWidget* view = FUi->MailView;
  const auto keyOf = [](const QTreeWidgetItem* Item) {
    const auto* row = dynamic_cast<const TMailViewItem*>(Item);
    return row ? row->Key() : std::string();
  };
  std::map<std::string, int> selected;  // key -> how many rows with it were selected
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* item = view->topLevelItem(i); item->isSelected() && !keyOf(item).empty()) ++selected[keyOf(item)];
  const std::string current = keyOf(view->currentItem());
  const std::string top = keyOf(view->itemAt(0, 0));
  const int scroll = view->verticalScrollBar()->value();

  FillMailView();

  QTreeWidgetItem* currentRow = nullptr;
  QTreeWidgetItem* topRow = nullptr;
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = view->topLevelItem(i);
    const std::string key = keyOf(item);
    if (key.empty()) continue;
    if (const auto hit = selected.find(key); hit != selected.end() && hit->second > 0) {
      --hit->second;
      item->setSelected(true);
    }
    if (!currentRow && key == current) currentRow = item;
    if (!topRow && key == top) topRow = item;
  }
  if (currentRow) view->setCurrentItem(currentRow, 0, QItemSelectionModel::NoUpdate);
  if (topRow)
    view->scrollToItem(topRow, QAbstractItemView::PositionAtTop);
  else
    view->verticalScrollBar()->setValue(scroll);
}

void TTarvexForm::SortMailView(int Column)
{
  // Always "ascending" for the view: CompareItems multiplies the direction in itself.
  FUi->MailView->sortItems(Column, Qt::AscendingOrder);
}

int TTarvexForm::CompareItems(const QTreeWidgetItem* Item1, const QTreeWidgetItem* Item2, int Column) const
{
  const TMailMessage* m1 = ItemMessage(Item1);
  const TMailMessage* m2 = ItemMessage(Item2);
  if (!m1 || !m2) return 0;
  if (Column >= 0 && Column <= 2 && (FCharSet < CharSetCP866 || FCharSet > CharSetKOI8R))
    return Sign(FCollator.compare(Item1->text(Column), Item2->text(Column))) * FSortDirect;  // the texts shown
  int result = 0;
  try {
    const auto text = [this](const std::string& a, const std::string& b) {
      return Sign(FCollator.compare(ToDisplayText(a, CharSetNoChange), ToDisplayText(b, CharSetNoChange)));
    };
    switch (Column) {
      case 0: result = text(m1->GetFrom(), m2->GetFrom()); break;
      case 1: result = text(m1->GetSubject(), m2->GetSubject()); break;
      case 2: result = text(m1->GetDate(), m2->GetDate()); break;
      case 3: result = m1->Size() > m2->Size() ? 1 : m1->Size() < m2->Size() ? -1 : 0; break;
      default: result = 0; break;
    }
  } catch (const std::exception&) {
    return result;  // a field that does not decode: the value so far, unmultiplied
  }
  return result * FSortDirect;
}

int TTarvexForm::GetSelectedNumber() const
{
  const QList<QTreeWidgetItem*> selected = FUi->MailView->selectedItems();
  if (selected.size() != 1) return -1;
  const TMailMessage* message = ItemMessage(selected.front());
  return message ? message->Number() : -1;
}

void TTarvexForm::SetCharSet(int Value)
{
  FCharSet = Value;
  FillMailView();
}

void TTarvexForm::SetSortColumn(int Value)
{
  FSortColumn = Value;
  SortMailView(Value);
}

void TTarvexForm::SetSortDirect(int Value)
{
  FSortDirect = Value;
  SortMailView(FSortColumn);
}

void TTarvexForm::ViewMenuClick()
{
  FUi->ViewStatusBarItem->setChecked(!FUi->StatusBar->isHidden());
}

void TTarvexForm::ViewStatusBarItemClick()
{
  // The item has already toggled its check: the bar shows exactly when it was not checked.
  FUi->StatusBar->setVisible(FUi->ViewStatusBarItem->isChecked());
}

void TTarvexForm::ViewSortMenuClick()
{
  for (QAction* item : FUi->ViewSortGroup->actions()) item->setChecked(item->property("Tag").toInt() == FSortColumn);
  FUi->ViewSortDirectItem->setChecked(FSortDirect == 1);
}

void TTarvexForm::ViewSortItemClick(QAction* Sender)
{
  SetSortColumn(Sender->property("Tag").toInt());
}

void TTarvexForm::ViewSortDirectItemClick()
{
  SetSortDirect(-FSortDirect);
}

void TTarvexForm::ViewCharSetMenuClick()
{
  QActionGroup* group = FUi->ViewCharSetGroup;
  // An exclusive group keeps one item checked; a stored value that matches no item checks none.
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* item : group->actions()) item->setChecked(item->property("Tag").toInt() == FCharSet);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
}

void TTarvexForm::ViewCharSetItemClick(QAction* Sender)
{
  SetCharSet(Sender->property("Tag").toInt());
}

void TTarvexForm::ViewRefreshItemClick()
{
  FillMailView();
}

void TTarvexForm::MailViewColumnClick(int Column)
{
  if (Column == FSortColumn)
    SetSortDirect(-FSortDirect);
  else
    SetSortColumn(Column);
}

void TTarvexForm::ClickItem(const char* Name)
{
  QAction* item = findChild<QAction*>(QLatin1String(Name));
  if (item && item->isEnabled()) item->trigger();
}

bool TTarvexForm::MailViewKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
  const Qt::KeyboardModifiers held = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  if (enter && held == Qt::NoModifier) {
    FileMenuClick();
    ClickItem("FileOpenItem");
  } else if (Key == Qt::Key_Delete && held == Qt::NoModifier) {
    FileMenuClick();
    ClickItem("FileDeleteItem");
  } else if (Key == Qt::Key_F5 && held == Qt::NoModifier) {
    MailMenuClick();
    ClickItem("MailCheckItem");
  } else if (enter && held == Qt::ControlModifier) {
    FileMenuClick();
    ClickItem("FilePropertiesItem");
  } else {
    return false;
  }
  return true;
}

bool TTarvexForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FUi->MailView && Event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (MailViewKeyDown(key->key(), key->modifiers())) return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// ----------------------------------------------------------------------------------------------
// Commands on messages

namespace {

// The hourglass while a message is written or printed; the normal cursor again on every way out.
class TWaitCursor {
public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

void TTarvexForm::SetSaveDialog(std::function<QString(const QString& FileName)> Dialog)
{
  FSaveDialog = std::move(Dialog);
}

void TTarvexForm::SetPrintDialog(std::function<bool(QPrinter& Printer)> Dialog)
{
  FPrintDialog = std::move(Dialog);
}

void TTarvexForm::EnableCommandItems(QAction* Open, QAction* Save, QAction* Print, QAction* Delete,
                                     QAction* Properties)
{
  const bool one = GetSelectedNumber() != -1;
  const bool any = !FUi->MailView->selectedItems().isEmpty();
  Open->setEnabled(FBusy == 0 && one);
  Save->setEnabled(FBusy == 0 && one);
  Print->setEnabled(FBusy == 0 && one);
  Delete->setEnabled(FBusy == 0 && any);
  Properties->setEnabled(one);
}

void TTarvexForm::FileMenuClick()
{
  Ui::TTarvexForm& ui = *FUi;
  EnableCommandItems(ui.FileOpenItem, ui.FileSaveItem, ui.FilePrintItem, ui.FileDeleteItem, ui.FilePropertiesItem);
}

void TTarvexForm::PopupMenuPopup()
{
  Ui::TTarvexForm& ui = *FUi;
  EnableCommandItems(ui.PopupOpenItem, ui.PopupSaveItem, ui.PopupPrintItem, ui.PopupDeleteItem,
                     ui.PopupPropertiesItem);
}

const TMailMessage* TTarvexForm::WholeMessage(int Number)
{
  const TMailMessage* message = FindMessage(Number);
  if (!message || message->Retrieved()) return message;
  if (!RetrieveMessage(Number)) return nullptr;
  return FindMessage(Number);  // the retrieval let other work run: found again by its number
}

void TTarvexForm::WithPrintingStatus(const std::function<void()>& Output)
{
  SetStatusText(SPrinting);
  try {
    TWaitCursor wait;
    Output();
  } catch (...) {
    SetStatusText({});
    throw;
  }
  SetStatusText({});
}

TMailMessage* TTarvexForm::FindMessage(int Number)
{
  const int index = FMailBox->IndexOfNumber(Number);
  if (index != -1) return &FMailBox->Items(index);
  if (Number != -1) ShowState(SOpenFailed, -2);
  return nullptr;
}

std::string TTarvexForm::CommandText(const std::string& Text) const
{
  return ConvertCharSet(Text, FCharSet, CharSetWin1251);
}

bool TTarvexForm::RetrieveMessage(int Number)
{
  const int chosen = FMailBox->IndexOfNumber(Number);
  if (FBusy != 0 || !FOptions || chosen == -1) return false;
  const TMessageMark mark = MarkOf(FMailBox->Items(chosen));
  TBusyHold busy(FBusy);
  bool result = false;
  bool box = false;  // the failure box, in every case or as the settings say
  {
    TSessionHold session;
    if (ConnectSession(*session)) {
      // Another mail program may have changed the mailbox since the check: the number is used
      // only once the server has confirmed that it still names this message (or names it now).
      const TConfirmed where = ConfirmMessages(*session, {mark}).front();
      std::string text;
      if (where.where == TWhere::Gone) {
        RemoveGoneMessage(Number);
        ShowState(SMessageGone, -2);
        box = true;
      } else if (where.where == TWhere::Unknown) {
        ShowState(SOpenUnconfirmed, -2);
        box = FOptions->MessageBox;
      } else if (!session->Retr(where.number, text, FMailBox->Items(chosen).Size()) ||
                 FMailBox->IndexOfNumber(Number) == -1) {
        // The mailbox cannot change while FBusy is held; the message is found again all the same.
        ShowState(StageFailure(SOpenFailed, *session), -2);
        box = FOptions->MessageBox;
      } else {
        TMailMessage& message = FMailBox->Items(FMailBox->IndexOfNumber(Number));
        message.SetText(std::move(text));
        message.SetRetrieved(true);
        ShowState({}, FMailBox->Count());
        result = true;
      }
    }
    session.Close();
  }
  if (box && !Terminating()) BusyMsgBox(QString::fromStdString(FStatusText + "."), MB_ICONWARNING);
  return result;
}

void TTarvexForm::RemoveGoneMessage(int Number)
{
  const int index = FMailBox->IndexOfNumber(Number);
  if (index == -1) return;
  FNewMessages.erase(&FMailBox->Items(index));
  FMailBox->Delete(index);
  RefillMailView();
}

std::string TTarvexForm::MessageName(const TMailMessage& Message) const
{
  return FormatText(SMessageName, {ListText(Message, "Subject:").toStdString()});
}

bool TTarvexForm::OpenMessage(int Number)
{
  const TMailMessage* message = WholeMessage(Number);
  if (!message) return false;
  ShowSource(message->Text(), FCharSet);
  return true;
}

bool TTarvexForm::SaveMessage(int Number)
{
  const TMailMessage* message = FindMessage(Number);
  if (!message) return false;
  const QString preset = SaveFileName(ShownHeaderField(message->Text(), "Subject:", FCharSet));
  QString fileName;
  if (FSaveDialog) {
    fileName = FSaveDialog(preset);
  } else {
    const std::unique_ptr<QFileDialog> dialog =
        CreateSaveDialog(this, FSaveFolder.isEmpty() ? QDir::homePath() : FSaveFolder, preset);
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      fileName = dialog->selectedFiles().front();
      FSaveFolder = QFileInfo(fileName).absolutePath();
    }
  }
  if (fileName.isEmpty()) return false;

  // The dialog let other work run, a check among it: the mailbox may be another one now.
  message = WholeMessage(Number);
  if (!message) return false;
  WithPrintingStatus([&] { WriteMessageFile(fileName, CommandText(message->Text())); });
  return true;
}

bool TTarvexForm::PrintMessage(int Number)
{
  if (!FindMessage(Number)) return false;
  QPrinter printer(QPrinter::HighResolution);
  bool accepted = false;
  if (FPrintDialog) {
    accepted = FPrintDialog(printer);
  } else {
    QPrintDialog dialog(&printer, this);
    // Printing into a PDF file is Linux's usual destination, the only one without a printer.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    accepted = dialog.exec() == QDialog::Accepted;
  }
  if (!accepted) return false;

  // As after the save dialog: the message is found again by its number.
  const TMailMessage* message = WholeMessage(Number);
  if (!message) return false;
  WithPrintingStatus([&] {
    const QString text = ToDisplayText(CommandText(message->Text()), FCharSet);
    const QString job = ShownHeaderField(message->Text(), "Subject:", FCharSet);
    PrintLines(printer, SplitLines(text), job);
  });
  return true;
}

bool TTarvexForm::ConfirmDelete(int Count)
{
  const char* question = Count <= 1 ? SDeleteOne : SDeleteMany;
  return MsgBox(QString::fromUtf8(question), windowTitle(), MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

namespace {

// "a", "b", "c" and N more: the first few of the names, for a status line.
std::string NameList(const std::vector<std::string>& Names)
{
  constexpr std::size_t shown = 3;
  std::string list;
  for (std::size_t i = 0; i < Names.size() && i < shown; ++i) list += (i ? ", " : "") + Names[i];
  if (Names.size() <= shown) return list;
  return FormatText(SMessageNamesMore, {list, static_cast<int>(Names.size() - shown)});
}

}  // namespace

bool TTarvexForm::DeleteMessages(const std::vector<int>& Numbers)
{
  if (FBusy != 0 || !FOptions) return false;
  TBusyHold busy(FBusy);  // no check starts while the question is open
  if (!ConfirmDelete(static_cast<int>(Numbers.size()))) return false;

  bool result = false;
  bool box = false;  // the end state's box, in every case or as the settings say
  {
    TSessionHold session;
    if (!ConnectSession(*session)) return false;  // the state says why; no box
    ShowState(SDeleting, -1);
    // Each message is deleted under the number the server confirms for it now; one that is no
    // longer there or that the server cannot confirm is not touched (nor is any other).
    std::vector<TConfirmed> where(Numbers.size());
    {
      std::vector<TMessageMark> marks;
      std::vector<std::size_t> marked;
      for (std::size_t i = 0; i < Numbers.size(); ++i) {
        const int index = FMailBox->IndexOfNumber(Numbers[i]);
        if (index == -1) continue;  // nothing known of it, so nothing to confirm it by
        marks.push_back(MarkOf(FMailBox->Items(index)));
        marked.push_back(i);
      }
      const std::vector<TConfirmed> confirmed = ConfirmMessages(*session, marks);
      for (std::size_t k = 0; k < marked.size(); ++k) where[marked[k]] = confirmed[k];
    }
    std::vector<std::string> gone, unconfirmed;  // names, from the bottom of the list up
    try {
      bool all = true;
      for (std::size_t i = Numbers.size(); i-- > 0 && all;) {
        const int index = FMailBox->IndexOfNumber(Numbers[i]);
        const std::string name = index == -1 ? std::to_string(Numbers[i]) : MessageName(FMailBox->Items(index));
        switch (where[i].where) {
          case TWhere::Gone:
            if (index != -1) FMailBox->Delete(index);
            gone.push_back(name);
            break;
          case TWhere::Unknown: unconfirmed.push_back(name); break;
          case TWhere::Here:
          case TWhere::Moved:
            if (session->Dele(where[i].number)) {
              if (index != -1) FMailBox->Delete(index);
            } else {
              ShowState(SDeleteFailed, -2);
              all = false;
            }
            break;
        }
        FillMailView();  // the list shrinks one line at a time
      }
      if (all && gone.empty() && unconfirmed.empty()) {
        result = true;
        ShowState({}, FMailBox->Count());
      } else if (all) {
        std::string text;
        if (Numbers.size() == 1) {
          text = gone.empty() ? SDeleteUnconfirmed : SMessageGone;
        } else {
          if (!gone.empty()) text = FormatText(SMessagesGone, {NameList(gone)});
          if (!unconfirmed.empty())
            text += (text.empty() ? "" : "; ") + FormatText(SMessagesUnconfirmed, {NameList(unconfirmed)});
        }
        ShowState(text, unconfirmed.empty() ? FMailBox->Count() : -2);
        box = true;  // the user is told what was not done, whatever the settings
      } else {
        box = FOptions->MessageBox;
      }
    } catch (...) {
      FMailBox->Renumber();
      throw;
    }
    // The server numbers the rest 1.. once QUIT has removed the deleted ones.
    FMailBox->Renumber();
    session.Close();
  }
  if (box && !Terminating()) MsgBox(QString::fromStdString(FStatusText + "."), windowTitle(), MB_ICONWARNING);
  return result;
}

void TTarvexForm::FileOpenItemClick()
{
  OpenMessage(GetSelectedNumber());
}

void TTarvexForm::FileSaveItemClick()
{
  SaveMessage(GetSelectedNumber());
}

void TTarvexForm::FilePrintItemClick()
{
  PrintMessage(GetSelectedNumber());
}

void TTarvexForm::FileDeleteItemClick()
{
  // The selected messages in the order the list shows them, from the top.
  std::vector<int> numbers;
  const QTreeWidget* view = FUi->MailView;
  for (int row = 0; row < view->topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = view->topLevelItem(row);
    if (!item->isSelected()) continue;
    if (const TMailMessage* message = ItemMessage(item)) numbers.push_back(message->Number());
  }
  DeleteMessages(numbers);
}

void TTarvexForm::FilePropertiesItemClick()
{
  const int index = FMailBox->IndexOfNumber(GetSelectedNumber());
  if (index == -1) return;
  const std::string text = FMailBox->Items(index).Text();  // the dialog's own copy
  ShowProperties(text, frameGeometry().topLeft());
}

void TTarvexForm::MailViewDblClick()
{
  OpenMessage(GetSelectedNumber());
}

// ----------------------------------------------------------------------------------------------
// Menus of the main window

void TTarvexForm::MailMenuClick()
{
  // Without settings (they could not be read at start) nothing can be checked or changed.
  FUi->MailCheckItem->setEnabled(FBusy == 0 && FOptions);
  FUi->MailOptionsItem->setEnabled(FBusy == 0 && FOptions);
  FUi->MailReaderItem->setEnabled(FOptions && !FOptions->MailReader.empty());
}

void TTarvexForm::TrayMenuPopup()
{
  FUi->TrayCheckItem->setEnabled(FBusy == 0 && FOptions);
  FUi->TrayOptionsItem->setEnabled(FBusy == 0 && FOptions);
}

void TTarvexForm::MailCheckItemClick()
{
  CheckMail(true);
}

void TTarvexForm::MailReaderItemClick()
{
  if (FOptions) RunReader(FOptions->MailReader);
}

void TTarvexForm::MailOptionsItemClick()
{
  if (!FOptions) return;
  if (!BeginModal()) return;
  TModalHold hold(*this);
  if (FExecuteOptions(*FOptions)) {
    SetupTimer();
    if (FOptions->Checking) CheckMail(false);
  }
  if (const std::string notice = FOptions->TakeKeyringNotice(); !notice.empty()) SetStatusText(notice);
}

void TTarvexForm::HelpTopicsItemClick()
{
  // There is no help file; the item stays disabled.
}

void TTarvexForm::HelpAboutItemClick()
{
  if (!BeginModal()) return;
  TModalHold hold(*this);
  ShowAbout();
}

void TTarvexForm::FileExitItemClick()
{
  // Ends every running event loop; the entry then destroys the window, which saves everything.
  RequestTerminate();
}

void TTarvexForm::TrayTarvexItemClick()
{
  FAwaitingTray = false;  // the user wants the window
  if (!FModal) show();
  BringToFront();
}

void TTarvexForm::TrayIconPopup(QObject*, bool& AllowPopup)
{
  AllowPopup = !FModal;
  if (FModal) BringToFront();
}

void TTarvexForm::AppHint(const QString& Hint)
{
  if (!Hint.isEmpty())
    FUi->StatusBar->showMessage(Hint);
  else
    FUi->StatusBar->clearMessage();  // the simple text again
}

bool TTarvexForm::event(QEvent* Event)
{
  if (Event->type() == QEvent::StatusTip) {
    AppHint(static_cast<QStatusTipEvent*>(Event)->tip());
    return true;
  }
  return QMainWindow::event(Event);
}

// ----------------------------------------------------------------------------------------------
// The mail check

bool TTarvexForm::CheckMail(bool Manual)
{
  if (FBusy != 0 || !FOptions) return false;
  TBusyHold busy(FBusy);
  TCheckRun run(*this);
  bool newMail = false;
  bool refreshed = false;
  int newCount = 0;
  QStringList newLines;  // the desktop notification's lines, when it is to be shown
  int newLeftOut = 0;
  // A server that did not answer CAPA or broke a pipelined burst is asked again at once, in a
  // new session, one command at a time; that is remembered for the server, and only a failure
  // of that second session is shown.
  for (bool retried = false;;) {
    TSessionHold session;
    const int quirks = FOptions->ServerQuirks(FOptions->Host, FOptions->Port);
    session->SetSkipCapa((quirks & TOptions::QuirkNoCapa) != 0);
    const auto retryPlain = [&](int Quirks) {
      if (retried || Terminating()) return false;
      FOptions->RememberServerQuirks(FOptions->Host, FOptions->Port, quirks | Quirks);
      retried = true;
      return true;
    };
    if (!ConnectSession(*session)) {
      const bool capaUnanswered = session->CapaUnanswered();
      session.Close();
      if (capaUnanswered && retryPlain(TOptions::QuirkNoCapa | TOptions::QuirkOneAtATime)) continue;
      run.End(false, 0);
      if (Manual && FCertificateProblem && !Terminating() && OfferToTrustCertificate()) {
        busy.Release();
        return CheckMail(Manual);  // once more, with the certificate trusted
      }
      return false;
    }
    ShowState(SCheckingMail, -1);
    int count = 0;
    if (!session->Stat(count)) {
      ShowState(StageFailure(SCheckFailed, *session), -2);
    } else {
      TMailBox fetched;
      // Pipelined and by unique id where the server allows; the same mailbox and news as asking
      // for each message in turn.
      const TFetchWay way = (quirks & TOptions::QuirkOneAtATime) != 0 ? TFetchWay::OneAtATime : FFetchWay;
      const TFetchOutcome outcome = FetchMailbox(*session, count, *FMailBox, fetched, way);
      if (outcome.retryPlain && way != TFetchWay::OneAtATime &&
          retryPlain(TOptions::QuirkOneAtATime | (session->CapaUnanswered() ? TOptions::QuirkNoCapa : 0))) {
        session.Close();
        continue;
      }
      newMail = outcome.newMail;
      newCount = static_cast<int>(outcome.newMessages.size());
      // The newest of the new messages for the notification, taken while they are at hand (the
      // new mailbox goes with this block, also when the fetch stopped half-way).
      if (newMail && FOptions->ShowNotification) {
        const std::vector<int>& fresh = outcome.newMessages;
        const int shown = std::min<int>(NotificationLines, static_cast<int>(fresh.size()));
        for (int k = 0; k < shown; ++k) newLines.append(NewMailLine(fetched.Items(fresh[fresh.size() - 1 - k])));
        newLeftOut = static_cast<int>(fresh.size()) - shown;
      }
      const bool whole = outcome.whole;
      if (!whole) ShowState(StageFailure(SCheckFailed, *session), -2);
      if (whole) {
        FMailBox->Assign(fetched);
        FNewMessages.clear();
        for (const int index : outcome.newMessages) FNewMessages.insert(&FMailBox->Items(index));
        RefillMailView();  // the user's selection stays with its messages
        refreshed = true;
        ShowState({}, FMailBox->Count());
      }
    }
    session.Close();
    break;
  }
  run.End(refreshed, newCount);

  if (!Terminating()) {
    if (newMail) {
      if (FOptions->MessageBeep) FShell->PlayMailBeep();
      if (FOptions->ShowReader) RunReader(FOptions->MailReader);
      if (FOptions->ShowNotification) ShowNewMailNotification(newLines, newLeftOut);
    }
    if (FOptions->MessageBox || Manual) {
      QString text;
      if (!refreshed)
        text = QString::fromStdString(FTrayIcon->Hint()) + QLatin1Char('.');
      else if (newMail)
        text = QString::fromUtf8(SNewMail);
      else if (Manual)
        text = QString::fromUtf8(SNoNewMail);
      if (!text.isEmpty()) BusyMsgBox(text, MB_ICONWARNING);
    }
  }
  return refreshed;
}

void TTarvexForm::CheckRequest()
{
  CheckMail(false);
}

int TTarvexForm::BusyMsgBox(const QString& Text, int Flags)
{
  struct TBoxOpen {
    std::string& Text;
    ~TBoxOpen() { Text.clear(); }
  } open{FBoxText};
  FBoxText = Text.toStdString();
  return MsgBox(Text, windowTitle(), Flags);
}

QJsonObject TTarvexForm::StatusAnswer() const
{
  const int count = FMailBox->Count();
  const char* state = !FBoxText.empty()                          ? "waiting"
                      : FChecking                                  ? "checking"
                      : FCheckResult == TCheckResult::Checked ? "checked"
                      : FCheckResult == TCheckResult::Failed  ? "failed"
                                                              : "never";
  const QString status = QString::fromStdString(FStatusText.empty() ? FormatText(SMessagesCount, {count}) : FStatusText);
  QJsonValue lastCheck = QJsonValue::Null;
  if (FLastCheck.isValid()) {
    // The offset always as +hh:mm, also +00:00 where Qt would write Z: scripts read one form.
    const int offset = FLastCheck.offsetFromUtc();
    const auto twoDigits = [](int Value) { return QStringLiteral("%1").arg(Value, 2, 10, QLatin1Char('0')); };
    lastCheck = FLastCheck.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+') +
                twoDigits(std::abs(offset) / 3600) + QLatin1Char(':') + twoDigits(std::abs(offset) / 60 % 60);
  }
  QJsonValue error = QJsonValue::Null;
  if (!FChecking && FCheckResult == TCheckResult::Failed) error = QString::fromStdString(FCheckError);
  QJsonObject answer{{QStringLiteral("count"), count},
          // Messages deleted since may have been new ones.
          {QStringLiteral("new"), std::min(FNewCount, count)},
          {QStringLiteral("state"), QLatin1String(state)},
          {QStringLiteral("status"), status},
          {QStringLiteral("lastCheck"), lastCheck},
          {QStringLiteral("error"), error}};
  // While waiting: the text of the message box the program waits on.
  if (!FBoxText.empty()) answer.insert(QStringLiteral("box"), QString::fromStdString(FBoxText));
  return answer;
}

bool TTarvexForm::ConnectSession(TPOP3Session& Session)
{
  FCertificateProblem.reset();
  ShowState(SConnecting, -1);
  Session.SetSecurity(FOptions->Security);
  Session.SetPinnedFingerprint(FOptions->PinnedCertificate(FOptions->Host, FOptions->Port));
  if (!Session.Open(FOptions->Host, FOptions->Port, FOptions->TimeOut)) {
    // The program's own TLS diagnosis is told by the failure's kind; a server's words never
    // pass for it.
    if (Session.Failure() == TPop3Failure::Tls) {
      std::string reason = Session.Pop3().TlsError();
      if (reason.empty()) reason = "the TLS handshake failed";
      ShowState(FormatText(SSecureConnectFailed, {reason}), -2);
      const std::string fingerprint = Session.Pop3().PeerFingerprint();
      if (!fingerprint.empty()) FCertificateProblem = TCertificateProblem{FOptions->Host, FOptions->Port, fingerprint, reason};
    } else if (Trimmed(FOptions->Host).empty()) {
      ShowState(SConnectFailed, -2);  // no server configured: there is nothing more to tell
    } else {
      ShowState(StageFailure(SConnectFailed, Session), -2);
    }
    return false;
  }
  ShowState(SAuthorizing, -1);
  FOptions->RetryKeyringPassword();  // the keyring may have been unlocked since the start
  if (!Session.Login(FOptions->UserName, FOptions->Password)) {
    ShowState(StageFailure(SAuthFailed, Session), -2);
    return false;
  }
  return true;
}

bool TTarvexForm::OfferToTrustCertificate()
{
  const TCertificateProblem problem = *FCertificateProblem;
  FCertificateProblem.reset();
  const int answer = BusyMsgBox(QString::fromStdString(FormatText(STrustCertificate, {problem.Host, problem.Port, problem.Reason,
                                                                                      problem.Fingerprint})),
                                MB_YESNO | MB_ICONWARNING);
  if (answer != IDYES) return false;
  FOptions->PinCertificate(problem.Host, problem.Port, problem.Fingerprint);
  FOptions->Save();
  return true;
}

void TTarvexForm::ShowState(const std::string& Text, int State)
{
  FStateIcon = StateIconName(State);
  FTrayIcon->SetIcon(TarvexIcon(FStateIcon));
  SetStatusText(Text);
}

void TTarvexForm::SetStatusText(const std::string& Text)
{
  FStatusText = Text.empty() ? FormatText(SMessagesCount, {FMailBox->Count()}) : Text;
  FTrayIcon->SetHint(FStatusText);
  FSimpleText->setText(QString::fromStdString(FStatusText));
  FUi->StatusBar->repaint();
}

QString TTarvexForm::NewMailLine(const TMailMessage& Message) const
{
  QString sender = ListText(Message, "From:");
  QString subject = ListText(Message, "Subject:");
  // One line each: line breaks and tabs of a field become blanks.
  for (QString* text : {&sender, &subject})
    for (QChar& c : *text)
      if (c.unicode() < 0x20) c = QLatin1Char(' ');
  if (sender.isEmpty() || subject.isEmpty()) return sender + subject;
  return QString::fromStdString(FormatText(SNewMailLine, {sender, subject}));
}

void TTarvexForm::ShowNewMailNotification(const QStringList& Lines, int More)
{
  QStringList body = Lines;
  if (More > 0) body.append(QString::fromStdString(FormatText(SNewMailMore, {More})));
  TTrayShell& shell = FTrayShell ? *FTrayShell : QtTrayShell();
  const QPointer<TTarvexForm> self(this);
  shell.ShowNotification(QString::fromUtf8(SNewMail), body.join(QLatin1Char('\n')), [self] {
    if (self) self->TrayTarvexItemClick();
  });
}

void TTarvexForm::RunReader(const std::string& FileName)
{
  FShell->OpenReader(FileName);  // a reader that does not start is not reported
}

void TTarvexForm::SetupTimer()
{
  // The interval in milliseconds, computed wide: 0, a negative value, or one that does not fit
  // the timer's 32-bit interval arms nothing (on 32 bits it would wrap to a wrong interval).
  Timer->stop();
  if (!FOptions) return;
  const std::int64_t interval = std::int64_t(FOptions->CheckInterval) * 60 * 1000;
  if (interval <= 0 || interval > INT_MAX) return;
  Timer->setInterval(static_cast<int>(interval));
  if (FOptions->Checking) Timer->start();
}

void TTarvexForm::TimerTimer()
{
  CheckMail(false);
}

// ----------------------------------------------------------------------------------------------
// The window's own settings

void TTarvexForm::LoadSettings()
{
  FLayoutLoaded = false;
  RegistryStore store;
  store.OpenKey(true);
  // Each value takes effect as soon as it is read: an error in a later one leaves these applied.
  QRect rect = geometry();
  rect.moveLeft(ReadInteger(store, "Left", FormLeft));
  setGeometry(rect);
  rect.moveTop(ReadInteger(store, "Top", FormTop));
  setGeometry(rect);
  rect.setWidth(ReadInteger(store, "Width", FormWidth));
  setGeometry(rect);
  rect.setHeight(ReadInteger(store, "Height", FormHeight));
  setGeometry(rect);
  // The screens may have changed since (a monitor unplugged), and a value may be unusable.
  const QRect fitted = FitToScreens(rect, AvailableScreenAreas(), minimumSizeHint().expandedTo(minimumSize()),
                                    QSize(FormWidth, FormHeight));
  if (fitted != rect) setGeometry(fitted);
  switch (ReadInteger(store, "State", StateCode(windowState()))) {
    case 0: setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); break;
    case 1: setWindowState(windowState() | Qt::WindowMinimized); break;
    case 2: setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized); break;
    default: break;  // no state of ours: the window keeps the one it has
  }
  FSortColumn = ReadInteger(store, "SortColumn", 0);
  FSortDirect = ReadInteger(store, "SortDirect", -1);
  FCharSet = ReadInteger(store, "CharSet", -1);
  FUi->StatusBar->setVisible(ReadInteger(store, "StatusBar", 1) != 0);
  QHeaderView* header = FUi->MailView->header();
  for (int column = 0; column < header->count(); ++column) {
    const std::string name = "Column" + std::to_string(column);
    header->resizeSection(column, ReadInteger(store, name.c_str(), header->sectionSize(column)));
  }
  FLayoutLoaded = true;
}

void TTarvexForm::SaveSettings()
{
  RegistryStore store;
  store.OpenKey(true);
  // The normal rectangle: what the window has when restored, also while it is maximised,
  // minimised or hidden in the tray.
  const QRect rect = normalGeometry();
  const auto write = [&store](const std::string& Name, int Value) { store.WriteString(Name, std::to_string(Value)); };
  write("Left", rect.left());
  write("Top", rect.top());
  write("Width", rect.width());
  write("Height", rect.height());
  write("State", StateCode(windowState()));
  write("SortColumn", FSortColumn);
  write("SortDirect", FSortDirect);
  write("CharSet", FCharSet);
  store.WriteString("StatusBar", FUi->StatusBar->isHidden() ? "0" : "1");
  const QHeaderView* header = FUi->MailView->header();
  for (int column = 0; column < MailViewColumns; ++column)
    write("Column" + std::to_string(column), header->sectionSize(column));
  store.Flush();
}
