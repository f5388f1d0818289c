#include "app/TX_Form.h"

#include "app/TX_Consts.h"
#include "decode/TX_CharSet.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "platform/DisplayText.h"
#include "platform/FormatText.h"
#include "platform/Terminate.h"
#include "pop3/TX_POP3.h"
#include "settings/TX_Options.h"
#include "tray/TX_Tray.h"
#include "windows/TX_MsgBox.h"

#include "TarvexResources.h"
#include "ui_TX_Form.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QTreeWidget>

#include <climits>

namespace {

// A row of the message list: the message whose texts it shows, and the window's comparison.
class TMailViewItem : public QTreeWidgetItem {
public:
  explicit TMailViewItem(const TTarvexForm& Form) : FForm(Form) {}

  TMailMessage* Message() const { return FMessage; }
  void SetMessage(TMailMessage* Value) { FMessage = Value; }

  bool operator<(const QTreeWidgetItem& Other) const override
  {
    const QTreeWidget* view = treeWidget();
    return FForm.CompareItems(this, &Other, view ? view->sortColumn() : 0) < 0;
  }

private:
  const TTarvexForm& FForm;
  TMailMessage* FMessage = nullptr;
};

constexpr int MailViewColumns = 4;
constexpr int MailViewWidths[MailViewColumns] = {250, 250, 120, 65};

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
  ~TBusyHold() { --FBusy; }
  TBusyHold(const TBusyHold&) = delete;
  TBusyHold& operator=(const TBusyHold&) = delete;

private:
  int& FBusy;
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

TTarvexForm::TTarvexForm(TTarvexFormParts Parts, QWidget* Parent)
  : QMainWindow(Parent),
    FUi(std::make_unique<Ui::TTarvexForm>()),
    FMailBox(std::make_unique<TMailBox>()),
    FOptions(Parts.Options ? std::move(Parts.Options) : std::make_unique<TOptions>()),
    FShell(Parts.Shell ? Parts.Shell : &DesktopShellServices()),
    FExecuteOptions(std::move(Parts.ExecuteOptions))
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

  FCollator.setCaseSensitivity(Qt::CaseInsensitive);

  // The tray icon shows the empty mailbox until the first state is set.
  FTrayIcon = new TTrayIcon(this, Parts.TrayShell);
  FStateIcon = QStringLiteral("MBOX0");
  FTrayIcon->SetIcon(TarvexIcon(FStateIcon));
  SetStatusText({});
  FTrayIcon->SetVisible(true);

  // Start-up (single instance, stored layout, the first check) goes here.
  FCreating = false;
}

TTarvexForm::~TTarvexForm() = default;

// ----------------------------------------------------------------------------------------------
// The message list

TMailMessage* TTarvexForm::ItemMessage(const QTreeWidgetItem* Item)
{
  const auto* row = dynamic_cast<const TMailViewItem*>(Item);
  return row ? row->Message() : nullptr;
}

QString TTarvexForm::SizeText(std::int32_t Size) const
{
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return QString::fromUtf8(SMessageSize).replace(QLatin1String("%0.0n"), locale.toString(qlonglong(Size)));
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

  const auto show = [this](const std::string& Field) {
    return ToDisplayText(ConvertCharSet(Field, FCharSet, CharSetWin1251), FCharSet);
  };
  int i = 0;
  try {
    for (; i < count; ++i) {
      auto* row = static_cast<TMailViewItem*>(view->topLevelItem(i));
      TMailMessage& message = FMailBox->Items(i);
      row->setIcon(0, FSmallImage);
      row->setText(0, show(message.GetFrom()));
      row->setText(1, show(message.GetSubject()));
      row->setText(2, show(message.GetDate()));
      row->setText(3, SizeText(message.Size()));
      row->SetMessage(&message);
    }
  } catch (...) {
    // The rows from here on may still refer to messages of a mailbox that is gone: the failed
    // row keeps the texts it got, the later ones are blanked, and none refers to a message.
    for (int j = i; j < count; ++j) {
      auto* row = static_cast<TMailViewItem*>(view->topLevelItem(j));
      row->SetMessage(nullptr);
      if (j > i)
        for (int column = 0; column < MailViewColumns; ++column) row->setText(column, QString());
    }
    throw;
  }
  SortMailView(FSortColumn);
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

void TTarvexForm::FileMenuClick()
{
  // The message commands (open, save, print, delete, properties) enable their items here.
}

// ----------------------------------------------------------------------------------------------
// Menus of the main window

void TTarvexForm::MailMenuClick()
{
  FUi->MailCheckItem->setEnabled(FBusy == 0);
  FUi->MailOptionsItem->setEnabled(FBusy == 0);
  FUi->MailReaderItem->setEnabled(!FOptions->MailReader.empty());
}

void TTarvexForm::MailCheckItemClick()
{
  CheckMail(true);
}

void TTarvexForm::MailReaderItemClick()
{
  RunReader(FOptions->MailReader);
}

void TTarvexForm::MailOptionsItemClick()
{
  // The Options dialog comes in through FExecuteOptions until it is linked in for good; the
  // guard against a second modal dialog belongs around this call.
  if (!FExecuteOptions) return;
  if (FExecuteOptions(*FOptions)) {
    SetupTimer();
    if (FOptions->Checking) CheckMail(false);
  }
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
  if (FBusy != 0) return false;
  TBusyHold busy(FBusy);
  bool newMail = false;
  bool refreshed = false;
  {
    TSessionHold session;

    ShowState(SConnecting, -1);
    if (!session->Open(FOptions->Host, FOptions->Port, FOptions->TimeOut)) {
      ShowState(SConnectFailed, -2);
      return false;
    }
    ShowState(SAuthorizing, -1);
    if (!session->Login(FOptions->UserName, FOptions->Password)) {
      ShowState(SAuthFailed, -2);
      return false;
    }
    ShowState(SCheckingMail, -1);
    int count = 0;
    if (!session->Stat(count)) {
      ShowState(SCheckFailed, -2);
    } else {
      TMailBox fetched;
      bool whole = true;
      for (int number = 1; number <= count; ++number) {
        std::string text;
        int size = 0;
        if (!session->Top(number, text) || !session->List(number, size)) {
          ShowState(SCheckFailed, -2);
          whole = false;
          break;
        }
        TMailMessage& message = fetched.Items(fetched.Add(number, size, std::move(text)));
        const int old = FMailBox->IndexOfMessageID(message.GetMessageID());
        if (old == -1) {
          newMail = true;
        } else if (const TMailMessage& known = FMailBox->Items(old); known.Retrieved()) {
          message.SetText(known.Text());
          message.SetRetrieved(true);
        }
      }
      if (whole) {
        FMailBox->Assign(fetched);
        FillMailView();
        refreshed = true;
        ShowState({}, FMailBox->Count());
      }
    }
    session.Close();
  }

  if (!Terminating()) {
    if (newMail) {
      if (FOptions->MessageBeep) FShell->PlayMailBeep();
      if (FOptions->ShowReader) RunReader(FOptions->MailReader);
    }
    if (FOptions->MessageBox || Manual) {
      QString text;
      if (!refreshed)
        text = QString::fromStdString(FTrayIcon->Hint()) + QLatin1Char('.');
      else if (newMail)
        text = QString::fromUtf8(SNewMail);
      else if (Manual)
        text = QString::fromUtf8(SNoNewMail);
      if (!text.isEmpty()) MsgBox(text, windowTitle(), MB_ICONWARNING);
    }
  }
  return refreshed;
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

void TTarvexForm::RunReader(const std::string& FileName)
{
  FShell->OpenReader(FileName);  // a reader that does not start is not reported
}

void TTarvexForm::SetupTimer()
{
  // The interval in milliseconds, computed wide: 0, a negative value, or one that does not fit
  // the timer's 32-bit interval arms nothing (on 32 bits it would wrap to a wrong interval).
  const std::int64_t interval = std::int64_t(FOptions->CheckInterval) * 60 * 1000;
  Timer->stop();
  if (interval <= 0 || interval > INT_MAX) return;
  Timer->setInterval(static_cast<int>(interval));
  if (FOptions->Checking) Timer->start();
}

void TTarvexForm::TimerTimer()
{
  CheckMail(false);
}
