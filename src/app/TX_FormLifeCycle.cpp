// The main window's life cycle: the start-up sequence and its errors, the single-instance guard
// and the requests of later copies, showing and hiding (to the tray, or minimised without one),
// a notification area that comes or goes, the guard of the modal dialogs, and the handler of the
// errors no code caught.
#include "app/TX_Form.h"

#include "app/TX_Application.h"
#include "app/TX_Consts.h"
#include "platform/FormatText.h"
#include "platform/SingleInstance.h"
#include "platform/Terminate.h"
#include "tray/TX_QtTrayShell.h"
#include "tray/TX_Tray.h"
#include "windows/TX_MsgBox.h"
#include "windows/TX_Source.h"

#include "TarvexResources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QJsonDocument>

bool TTarvexForm::FormCreate()
{
  try {
    // 1. Only one copy runs; a later one ends here.
    if (!CheckInstance()) return false;

    // 2. The settings (the mailbox exists with the window).
    if (!FOptions) FOptions = std::make_unique<TOptions>();
    UpdateCommandItems();

    // 3. Errors that escape a handler come to AppException; menu hints reach AppHint through the
    // window's status-tip events.
    if (TTarvexApplication* app = TTarvexApplication::Instance()) {
      app->OnException = [this](const std::string& Message, const std::string& ClassName) {
        AppException(Message, ClassName);
      };
    }
    FHandlersInstalled = true;

    // 4. The tray icon.
    FTrayIcon->SetHint(DefaultStatusText());  // "Messages: 0", or offline since when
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
      UpdateCommandItems();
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
  SetWaitsSuspended(false);  // no wait is held back for a sleep this window heard of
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
      instance->OnList = [this] { return ListAnswerJson(); };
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
  MsgBoxFmt(QTr(SUnexpectedError), windowTitle(), MB_ICONERROR, {Message, ClassName});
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
