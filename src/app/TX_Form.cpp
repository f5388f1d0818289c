// The main window: building its controls and menus, and their wiring to the handlers; its end,
// which saves the layout and the settings; and the handlers of the Mail, Help and tray menus
// and of the menu hints. The rest of the class lives in the TX_Form*.cpp files named for their
// concern: life cycle, message list, message commands, mail check, window settings.
#include "app/TX_Form.h"

#include "account/OAuthTokens.h"

#include "app/TX_Application.h"
#include "app/MailListModel.h"
#include "app/TX_FormShared.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "platform/SingleInstance.h"
#include "platform/SystemWatch.h"
#include "platform/Terminate.h"
#include "tray/TX_Tray.h"
#include "windows/TX_About.h"
#include "windows/TX_Source.h"

#include "TarvexResources.h"
#include "ui_TX_Form.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QTreeView>

using namespace form_detail;

namespace {

// Runs EndModal however the guarded dialog ends.

}  // namespace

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
                                         : std::function<bool(TOptions&)>([this](TOptions& Options) {
                                             // A sign-in's browser opens through the window's shell.
                                             return Options.Execute(
                                               [this](const std::string& Url) { return FShell->OpenPage(Url); });
                                           })),
    FSaveDialog(std::move(Parts.SaveDialog)),
    FPrintDialog(std::move(Parts.PrintDialog)),
    FMinuteMs(Parts.MinuteMs > 0 ? Parts.MinuteMs : 60000),
    FWallClock(Parts.WallClock ? std::move(Parts.WallClock) : [] { return QDateTime::currentMSecsSinceEpoch(); }),
    FOAuthAccess(std::make_unique<TOAuthAccess>()),
    FSignInAbandonMs(Parts.SignInAbandonMs)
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
  FMailList = new TMailListModel([this](const TMailMessage& Message, int Column) { return ColumnText(Message, Column); },
                                 [this](int Column) { return ColumnCaption(Column); }, FSmallImage, this);
  ui.MailView->setModel(FMailList);
  QHeaderView* header = ui.MailView->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(false);
  for (int column = 0; column < MailViewColumns; ++column) header->resizeSection(column, MailViewWidths[column]);
  QPalette palette = ui.MailView->palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
    palette.setBrush(QPalette::Inactive, role, palette.brush(QPalette::Active, role));
  ui.MailView->setPalette(palette);

  // The status bar in simple mode: one text; a menu hint takes its place while shown.
  FSimpleText = new QLabel(ui.StatusBar);
  FSimpleText->setObjectName(QStringLiteral("StatusBarText"));
  ui.StatusBar->addWidget(FSimpleText, 1);

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  connect(Timer, &QTimer::timeout, this, &TTarvexForm::TimerTimer);

  // The network and the machine's sleep; a check owed after either waits until the network has
  // stayed for a moment (a connection that flaps brings one check).
  FSystem = new TSystemWatch(this);
  connect(FSystem, &TSystemWatch::OnlineChanged, this, &TTarvexForm::NetworkChanged);
  connect(FSystem, &TSystemWatch::Sleeping, this, &TTarvexForm::MachineSleeping);
  connect(FSystem, &TSystemWatch::Woken, this, &TTarvexForm::MachineWoken);
  if (!FSystem->Online()) FOfflineSince = QDateTime::currentDateTime();
  FSettleTimer = new QTimer(this);
  FSettleTimer->setObjectName(QStringLiteral("SettleTimer"));
  FSettleTimer->setSingleShot(true);
  connect(FSettleTimer, &QTimer::timeout, this, &TTarvexForm::SettledCheck);
  // The timer counts on the monotonic clock, which stands still while the machine sleeps: a
  // watch once a minute sees the wall clock run ahead.
  FClockTimer = new QTimer(this);
  FClockTimer->setObjectName(QStringLiteral("ClockTimer"));
  connect(FClockTimer, &QTimer::timeout, this, &TTarvexForm::ClockTick);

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
  connect(ui.MailView, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    if (!PopupMenu->isVisible()) PopupMenu->popup(FUi->MailView->viewport()->mapToGlobal(Pos));
  });
  connect(ui.MailView, &QAbstractItemView::doubleClicked, this, [this] { MailViewDblClick(); });

  // The tray menu, from the form's items; "&Tarvex 1.7" is its default item.
  TrayMenu = new QMenu(this);
  TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
  TrayMenu->addActions({ui.TrayAboutItem, ui.TrayN1Item, ui.TrayTarvexItem, ui.TrayOptionsItem, ui.TrayN2Item,
                        ui.TraySignInItem, ui.TrayCheckItem, ui.TrayN3Item, ui.TrayExitItem});
  TrayMenu->setDefaultAction(ui.TrayTarvexItem);
  connect(TrayMenu, &QMenu::aboutToShow, this, &TTarvexForm::TrayMenuPopup);
  connect(ui.TrayAboutItem, &QAction::triggered, this, &TTarvexForm::HelpAboutItemClick);
  connect(ui.TrayTarvexItem, &QAction::triggered, this, &TTarvexForm::TrayTarvexItemClick);
  connect(ui.TrayOptionsItem, &QAction::triggered, this, &TTarvexForm::MailOptionsItemClick);
  connect(ui.TrayCheckItem, &QAction::triggered, this, &TTarvexForm::MailCheckItemClick);
  connect(ui.TraySignInItem, &QAction::triggered, this, &TTarvexForm::SignInAgainItemClick);
  connect(ui.TrayExitItem, &QAction::triggered, this, &TTarvexForm::FileExitItemClick);

  SetupKeys();

  FCollator.setCaseSensitivity(Qt::CaseInsensitive);

  // The tray icon exists with the window; FormCreate gives it its menu and handlers and shows
  // it. Until then it holds the empty mailbox's picture and hint.
  FTrayIcon = new TTrayIcon(this, FTrayShell);
  FStateIcon = QStringLiteral("MBOX0");
  FTrayIcon->SetIcon(TarvexIcon(FStateIcon));
  SetStatusText({});
  FSettledIcon = FStateIcon;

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
  FUi->TraySignInItem->setVisible(FSignInNeeded);
  FUi->TraySignInItem->setEnabled(FBusy == 0 && FOptions);
}

void TTarvexForm::MailCheckItemClick()
{
  CheckMail(true);  // a check by hand ends a pause after a refused login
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
  const std::string signIn = FOptions->SignIn, refreshToken = FOptions->RefreshToken;
  if (FExecuteOptions(*FOptions)) {
    // Another account or a new sign-in: the access token held is not for it, and a sign-in
    // that was refused before may work now.
    FOAuthAccess->Forget();
    if (FOptions->SignIn != signIn || FOptions->RefreshToken != refreshToken) {
      FSignInNeeded = false;
      FSignInReason.clear();
    }
    SetupTimer();
    if (FOptions->Checking) CheckMail(false);
  }
  UpdateCommandItems();  // the reader may have come or gone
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
