// The main window's mail check: connecting and logging in, reading the mailbox, the news it
// brings (sound, reader, notification, box), the state shown in the tray and the status bar, the
// check timer, and the answers to the status requests of later copies.
#include "app/TX_Form.h"

#include "app/MailFetch.h"
#include "app/StageFailure.h"
#include "app/TX_Consts.h"
#include "app/TX_FormShared.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "platform/FormatText.h"
#include "platform/Terminate.h"
#include "tray/TX_QtTrayShell.h"
#include "tray/TX_Tray.h"
#include "windows/TX_MsgBox.h"

#include "TarvexResources.h"
#include "ui_TX_Form.h"

#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace form_detail;

namespace {

// The tray picture of a state code.
QString StateIconName(int State)
{
  if (State == -2) return QStringLiteral("MBOX0E");
  if (State == -1) return QStringLiteral("MBOX0W");
  if (State >= 10) return QStringLiteral("MBOX99");
  return QStringLiteral("MBOX") + QString::number(State);
}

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
      Record(false, 0, Tr(SCheckFailed));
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
    ShowState(Tr(SCheckingMail), -1);
    int count = 0;
    if (!session->Stat(count)) {
      ShowState(StageFailure(Tr(SCheckFailed), *session), -2);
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
      if (!whole) ShowState(StageFailure(Tr(SCheckFailed), *session), -2);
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
        text = QTr(SNewMail);
      else if (Manual)
        text = QTr(SNoNewMail);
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
  const QString status = QString::fromStdString(FStatusText.empty() ? FormatText(Tr(SMessagesCount), {count}) : FStatusText);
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
  ShowState(Tr(SConnecting), -1);
  Session.SetSecurity(FOptions->Security);
  Session.SetPinnedFingerprint(FOptions->PinnedCertificate(FOptions->Host, FOptions->Port));
  if (!Session.Open(FOptions->Host, FOptions->Port, FOptions->TimeOut)) {
    // The program's own TLS diagnosis is told by the failure's kind; a server's words never
    // pass for it.
    if (Session.Failure() == TPop3Failure::Tls) {
      std::string reason = Session.Pop3().TlsError();
      if (reason.empty()) reason = Tr(STlsHandshakeFailed);
      ShowState(FormatText(Tr(SSecureConnectFailed), {reason}), -2);
      const std::string fingerprint = Session.Pop3().PeerFingerprint();
      if (!fingerprint.empty()) FCertificateProblem = TCertificateProblem{FOptions->Host, FOptions->Port, fingerprint, reason};
    } else if (Trimmed(FOptions->Host).empty()) {
      ShowState(Tr(SConnectFailed), -2);  // no server configured: there is nothing more to tell
    } else {
      ShowState(StageFailure(Tr(SConnectFailed), Session), -2);
    }
    return false;
  }
  ShowState(Tr(SAuthorizing), -1);
  FOptions->RetryKeyringPassword();  // the keyring may have been unlocked since the start
  if (!Session.Login(FOptions->UserName, FOptions->Password)) {
    ShowState(StageFailure(Tr(SAuthFailed), Session), -2);
    return false;
  }
  return true;
}

bool TTarvexForm::OfferToTrustCertificate()
{
  const TCertificateProblem problem = *FCertificateProblem;
  FCertificateProblem.reset();
  const int answer = BusyMsgBox(QString::fromStdString(FormatText(Tr(STrustCertificate), {problem.Host, problem.Port, problem.Reason,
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
  FStatusText = Text.empty() ? FormatText(Tr(SMessagesCount), {FMailBox->Count()}) : Text;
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
  return QString::fromStdString(FormatText(Tr(SNewMailLine), {sender, subject}));
}

void TTarvexForm::ShowNewMailNotification(const QStringList& Lines, int More)
{
  QStringList body = Lines;
  if (More > 0) body.append(QString::fromStdString(FormatText(Tr(SNewMailMore), {More})));
  TTrayShell& shell = FTrayShell ? *FTrayShell : QtTrayShell();
  const QPointer<TTarvexForm> self(this);
  shell.ShowNotification(QTr(SNewMail), body.join(QLatin1Char('\n')), [self] {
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
