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
#include "platform/RegistryStore.h"
#include "platform/FormatText.h"
#include "platform/HugePages.h"
#include "platform/SystemWatch.h"
#include "platform/Terminate.h"
#include "tray/TX_QtTrayShell.h"
#include "tray/TX_Tray.h"
#include "windows/TX_MsgBox.h"

#include "TarvexResources.h"
#include "ui_TX_Form.h"

#include <QAccessible>
#include <QCoreApplication>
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

// Why a server is checked one command at a time, from its quirks.
std::string SlowReason(int Quirks)
{
  if ((Quirks & TOptions::QuirkNoCapa) != 0) return Tr(SSlowNoCapa);
  if ((Quirks & TOptions::QuirkBurstUnanswered) != 0) return Tr(SSlowBurstUnanswered);
  if ((Quirks & TOptions::QuirkBurstClosed) != 0) return Tr(SSlowBurstClosed);
  return Tr(SSlowBurst);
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
  // Cut short by the machine's sleep or the network going: the last result stands.
  void Forget()
  {
    FEnded = true;
    FForm.FChecking = false;
  }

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
    FForm.FCheckRefusal = Completed ? TServerRefusal{} : FForm.FRefusal;
    // What the Options dialog offers: the provider's page about the last refusal, until a check
    // gets through.
    if (FForm.FOptions && (Completed || !FForm.FCheckRefusal.Page.empty())) {
      FForm.FOptions->RefusalAdvice = FForm.FCheckRefusal.Reason;
      FForm.FOptions->RefusalPage = FForm.FCheckRefusal.Page;
    }
  }

  TTarvexForm& FForm;
  bool FEnded = false;
};

bool TTarvexForm::CheckMail(bool Manual)
{
  if (FBusy != 0 || !FOptions || FSystem->Asleep()) return false;
  if (Offline()) {
    // No check starts without a network; one by hand says so at once.
    if (Manual && !Terminating()) {
      TBusyHold busy(FBusy, [this] { UpdateCommandItems(); });
      BusyMsgBox(QTr(SNoNetwork), MB_ICONWARNING);
    }
    return false;
  }
  if (Manual) FChecksPaused = false;  // the user tries again: the timer may go on afterwards
  TBusyHold busy(FBusy, [this] { UpdateCommandItems(); });
  TCheckRun run(*this);
  FCheckEnd = TCheckEnd::Done;
  bool newMail = false;
  bool refreshed = false;
  int newCount = 0;
  QStringList newLines;  // the desktop notification's lines, when it is to be shown
  int newLeftOut = 0;
  std::vector<std::string> announced;  // the Message-IDs of the new messages it tells of
  // The quick ways (CAPA, commands sent together) may break on the way to a server: a cut
  // connection, a reply that does not come in time. One break is taken for a passing fault of
  // the network, and the check is asked again at once, the same way, on a new connection. Only
  // the same break twice in a row, and then a check one command at a time that succeeds, make
  // the server one that breaks them: that is remembered for the server (and tried again after
  // a week or QuirkChecks checks). Only a failure of the last try is shown.
  const std::int64_t now = QDateTime::currentSecsSinceEpoch();
  int quirks = FOptions->UseServerQuirks(FOptions->Host, FOptions->Port, now);
  int firstBreak = 0;      // the first break of this check, as a Quirk cause
  bool confirmed = false;  // the same break came twice
  bool many = false;       // the check replaced a large mailbox or brought one
  for (int attempt = 1;; ++attempt) {
    TSessionHold session;
    session->SetSkipCapa((quirks & TOptions::QuirkNoCapa) != 0);
    // True when the check is to be asked again on a new connection after this break.
    const auto tryAgain = [&](int Break) {
      // A break while the machine goes to sleep or the network goes is neither.
      if (attempt >= 3 || Terminating() || WaitsSuspended() || Offline()) return false;
      if (firstBreak == 0) {
        firstBreak = Break;
        return true;
      }
      confirmed = Break == firstBreak;
      quirks |= TOptions::QuirkOneAtATime | Break;
      return true;
    };
    if (!ConnectSession(*session)) {
      const bool capaUnanswered = session->CapaUnanswered();
      session.Close();
      if (capaUnanswered && tryAgain(TOptions::QuirkNoCapa)) continue;
      if (WaitsSuspended() || Offline()) {
        // Cut short by sleep or by the network going: nothing failed that the user should see.
        run.Forget();
        ScheduleAfterCheck(TCheckEnd::Quiet, Manual);
        return false;
      }
      if (FCheckEnd == TCheckEnd::SignInNeeded) {
        // Only the user can sign in again: the timer waits for it, and the state says why.
        FChecksPaused = true;
      } else if (FCheckEnd == TCheckEnd::LoginRefused && Timer->isActive()) {
        // Every further try would count against the account: the timer waits for the user.
        FChecksPaused = true;
        std::string text = Tr(SChecksPaused);
        if (!FRefusal.Reason.empty()) text += "; " + FRefusal.Reason;
        ShowState(text, -2);
      }
      run.End(false, 0);
      ScheduleAfterCheck(FCheckEnd, Manual);
      if (Manual && FCertificateProblem && !Terminating() && OfferToTrustCertificate()) {
        busy.Release();
        return CheckMail(Manual);  // once more, with the certificate trusted
      }
      // A sign-in the issuer no longer takes: the box offers a new one (the browser opens only
      // when the user says so).
      if (FCheckEnd == TCheckEnd::SignInNeeded && (Manual || FOptions->MessageBox) && !Terminating()) {
        const QString text = QString::fromStdString(FStatusText) + QStringLiteral(".\n\n") + QTr(SSignInAgainQuestion);
        if (BusyMsgBox(text, MB_YESNO | MB_ICONWARNING) == IDYES && !Terminating()) {
          busy.Release();
          SignInAgainItemClick();
        }
        return false;
      }
      // A refused login is told in the status bar alone, unless a provider's page helps with it.
      if ((Manual || FOptions->MessageBox) && !FRefusal.Page.empty() && !Terminating())
        OfferProviderPage(QString::fromStdString(FTrayIcon->Hint()) + QLatin1Char('.'));
      return false;
    }
    ShowState(Tr(SCheckingMail), -1);
    int count = 0;
    if (!session->Stat(count)) {
      ShowStageFailure(Tr(SCheckFailed), *session, false);
    } else {
      TMailBox fetched;
      // Pipelined and by unique id where the server allows; the same mailbox and news as asking
      // for each message in turn.
      const TFetchWay way =
          (quirks & TOptions::QuirkOneAtATime) != 0 && FFetchWay == TFetchWay::Fastest ? TFetchWay::Unpipelined : FFetchWay;
      // The work on many messages lets the event loop run now and then (input waits).
      QElapsedTimer slice;
      slice.start();
      const std::function<void()> pause = [&slice] {
        if (slice.elapsed() < ListSliceMs) return;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        slice.restart();
      };
      const TFetchOutcome outcome = FetchMailbox(*session, count, *FMailBox, fetched, way, pause);
      if (outcome.retryPlain) {
        const int broke = session->CapaUnanswered()                           ? TOptions::QuirkNoCapa
                          : session->Failure() == TPop3Failure::TimedOut ? TOptions::QuirkBurstUnanswered
                                                                           : TOptions::QuirkBurstClosed;
        if (tryAgain(broke)) {
          session.Close();
          continue;
        }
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
        std::string id;
        for (std::size_t k = 0; k < fresh.size(); ++k) {
          if (AnnouncedId(fetched.Items(fresh[k]), id)) announced.push_back(id);
          if (k % 256 == 255) pause();
        }
      }
      const bool whole = outcome.whole;
      if (!whole) ShowStageFailure(Tr(SCheckFailed), *session, false);
      if (whole) {
        TListPlace place = RememberListPlace();  // the user's selection stays with its messages
        // The previous messages are let go a piece at a time once the list shows the new ones:
        // tens of thousands of them at once would hold the window for long.
        TMailBox previous;
        previous.TakeMessages(*FMailBox);
        many = previous.Count() + fetched.Count() >= 1000;
        FMailBox->TakeMessages(fetched);  // Assign, without a copy of every message
        FNewMessages.clear();
        FNewMessages.shrink_to_fit();
        FNewMessages.reserve(outcome.newMessages.size());
        for (const int index : outcome.newMessages) FNewMessages.push_back(&FMailBox->Items(index));
        std::sort(FNewMessages.begin(), FNewMessages.end());
        RefillMailView(std::move(place), &previous);
        SelectCurrentRow();
        refreshed = true;
        if (confirmed) FOptions->RememberServerQuirks(FOptions->Host, FOptions->Port, quirks, now);
        FSlowReason = way == TFetchWay::Unpipelined ? SlowReason(quirks) : std::string();
        ShowState({}, FMailBox->Count());
        for (int i = previous.Count() - 1; i >= 0; --i) {
          previous.Delete(i);
          if (i % 256 == 0) pause();
        }
      }
    }
    session.Close();
    break;
  }
  // A check of many messages leaves much of the heap free (the replies, the lists, the previous
  // messages): it goes back to the system rather than stay resident.
  if (many) ReturnFreePages();
  if (!refreshed && (WaitsSuspended() || Offline())) {
    run.Forget();
    ScheduleAfterCheck(TCheckEnd::Quiet, Manual);
    return false;
  }
  run.End(refreshed, newCount);
  ScheduleAfterCheck(refreshed ? TCheckEnd::Done : TCheckEnd::Failed, Manual);
  if (refreshed) WithdrawGoneNotification();

  if (!Terminating()) {
    // The desktop's "do not disturb": no sound and no box of a check the user did not ask for;
    // the notification still goes to the desktop, which keeps it.
    const bool wouldDisturb = (newMail && FOptions->MessageBeep) || (FOptions->MessageBox && !Manual);
    const bool quiet = wouldDisturb && NotificationShell().NotificationsInhibited();
    if (newMail) {
      if (FOptions->MessageBeep && !quiet) FShell->PlayMailBeep();
      if (FOptions->ShowReader) RunReader(FOptions->MailReader);
      if (FOptions->ShowNotification) {
        ShowNewMailNotification(newLines, newLeftOut);
        FAnnounced = std::move(announced);
      }
    }
    if ((FOptions->MessageBox && !quiet) || Manual) {
      QString text;
      if (!refreshed)
        text = QString::fromStdString(FTrayIcon->Hint()) + QLatin1Char('.');
      else if (newMail)
        text = QTr(SNewMail);
      else if (Manual)
        text = QTr(SNoNewMail);
      if (!text.isEmpty() && !refreshed && !FRefusal.Page.empty())
        OfferProviderPage(text);
      else if (!text.isEmpty())
        BusyMsgBox(text, MB_ICONWARNING);
    }
  }
  return refreshed;
}

bool TTarvexForm::IsNewMessage(const TMailMessage* Message) const
{
  return std::binary_search(FNewMessages.begin(), FNewMessages.end(), Message);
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
                      : Offline()                                  ? "offline"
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
  QJsonValue code = QJsonValue::Null;
  QJsonValue page = QJsonValue::Null;
  if (!FChecking && !Offline() && FCheckResult == TCheckResult::Failed) {
    error = QString::fromStdString(FCheckError);
    if (!FCheckRefusal.Code.empty()) code = QString::fromStdString(FCheckRefusal.Code);
    if (!FCheckRefusal.Page.empty()) page = QString::fromStdString(FCheckRefusal.Page);
  }
  QJsonObject answer{{QStringLiteral("count"), count},
          // Messages deleted since may have been new ones.
          {QStringLiteral("new"), std::min(FNewCount, count)},
          {QStringLiteral("state"), QLatin1String(state)},
          {QStringLiteral("status"), status},
          {QStringLiteral("lastCheck"), lastCheck},
          {QStringLiteral("error"), error},
          // A refusal's response code ("IN-USE", "AUTH") and the provider's page that helps.
          {QStringLiteral("code"), code},
          {QStringLiteral("page"), page},
          // Why the server is being checked one command at a time, or null.
          {QStringLiteral("slow"), FSlowReason.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(FSlowReason))},
          // A browser sign-in that the issuer no longer takes: the user has to sign in again.
          {QStringLiteral("signInAgain"), FSignInNeeded}};
  // While waiting: the text of the message box the program waits on.
  if (!FBoxText.empty()) answer.insert(QStringLiteral("box"), QString::fromStdString(FBoxText));
  return answer;
}

bool TTarvexForm::ConnectSession(TPOP3Session& Session)
{
  FCertificateProblem.reset();
  ShowState(Tr(SConnecting), -1);
  FRefusal = {};
  Session.SetSecurity(FOptions->Security);
  Session.SetStlsSeen(FOptions->StlsSeen(FOptions->Host, FOptions->Port));
  // A server remembered as one that leaves CAPA unanswered is not asked it by the commands either.
  if ((FOptions->ServerQuirks(FOptions->Host, FOptions->Port) & TOptions::QuirkNoCapa) != 0) Session.SetSkipCapa(true);
  Session.SetPinnedFingerprint(FOptions->PinnedCertificate(FOptions->Host, FOptions->Port));
  FCheckEnd = TCheckEnd::Failed;
  // A browser sign-in: the token first, so that the server does not wait while the issuer is asked.
  std::string token;
  if (SigningIn() && !FetchAccessToken(false, token)) return false;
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
      ShowStageFailure(Tr(SConnectFailed), Session, true);
    }
    return false;
  }
  // From now on this server is never told the password in the clear, should STLS vanish from
  // its capabilities (someone on the way may have taken it out).
  if (Session.StlsUpgraded() && !FOptions->StlsSeen(FOptions->Host, FOptions->Port)) {
    FOptions->RememberStls(FOptions->Host, FOptions->Port);
    try {
      FOptions->Save();  // at once: a program that ends badly must not forget it
    } catch (const RegistryException&) {
      // The settings are written again at exit.
    }
  }
  ShowState(Tr(SAuthorizing), -1);
  if (SigningIn()) return LoginWithToken(Session, std::move(token));
  FOptions->RetryKeyringPassword();  // the keyring may have been unlocked since the start
  if (!Session.Login(FOptions->UserName, FOptions->Password)) {
    FCheckEnd = LoginFailure(Session, FLoginDelaySeconds);
    // A reply that is no POP3 at all is no refused login.
    ShowStageFailure(Tr(Session.Failure() == TPop3Failure::NotPop3 ? SCheckFailed : SAuthFailed), Session, true);
    return false;
  }
  return true;
}

void TTarvexForm::OfferProviderPage(const QString& Text)
{
  // The page comes from the program's own table of providers, never from the server's words; it
  // is offered, never opened unasked.
  const std::string page = FRefusal.Page;
  const QString question = QString::fromStdString(FormatText(Tr(SOpenProviderPage), {page}));
  if (BusyMsgBox(Text + QStringLiteral("\n\n") + question, MB_YESNO | MB_ICONWARNING) == IDYES && !Terminating())
    FShell->OpenPage(page);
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

void TTarvexForm::ShowStageFailure(const std::string& Stage, const TPOP3Session& Session, bool AtLogin)
{
  FRefusal = ExplainRefusal(Session, FOptions ? FOptions->Host : std::string(), AtLogin);
  ShowState(StageFailure(Stage, Session, FRefusal), -2);
}

void TTarvexForm::ShowState(const std::string& Text, int State)
{
  if (State == -2 && (WaitsSuspended() || Offline())) {
    // Work cut short by the machine's sleep or by the network going is no failure to show: the
    // last finished state stays (offline, the time the network went).
    FStateIcon = FSettledIcon;
    FTrayIcon->SetIcon(TarvexIcon(FStateIcon));
    SetStatusText(Offline() ? std::string() : FSettledText);
    return;
  }
  FStateIcon = StateIconName(State);
  FTrayIcon->SetIcon(TarvexIcon(FStateIcon));
  SetStatusText(Text);
  if (State != -1) {
    FSettledIcon = FStateIcon;
    FSettledText = Text;
  }
}

void TTarvexForm::SetStatusText(const std::string& Text)
{
  FStatusText = Text.empty() ? DefaultStatusText() : Text;
  FTrayIcon->SetHint(FStatusText);
  const QString shown = QString::fromStdString(FStatusText);
  if (FSimpleText->text() != shown) {
    FSimpleText->setText(shown);
    // A screen reader hears the status bar change.
    QAccessibleEvent changed(FSimpleText, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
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
  TTrayShell& shell = NotificationShell();
  const QPointer<TTarvexForm> self(this);
  shell.ShowNotification(
      QTr(SNewMail), body.join(QLatin1Char('\n')),
      [self] {
        if (self) self->ShowAnnouncedMessages();
      },
      QTr(SOpenAction),
      [self] {
        if (self) self->OpenAnnouncedMessage();
      });
}

TTrayShell& TTarvexForm::NotificationShell() const
{
  return FTrayShell ? *FTrayShell : QtTrayShell();
}

void TTarvexForm::RunReader(const std::string& FileName)
{
  FShell->OpenReader(FileName);  // a reader that does not start is not reported
}

void TTarvexForm::SetupTimer()
{
  // New settings: no pause and no retries are left over from the old ones.
  FChecksPaused = false;
  FRetryStep = 0;
  Timer->stop();
  ArmTimer(static_cast<int>(IntervalMs()));
  // The watch on the wall clock runs while the timer does.
  if (Timer->isActive()) {
    FClockWall = FWallClock();
    FClockSteady.start();
    FClockTimer->start(FMinuteMs);
  } else {
    FClockTimer->stop();
  }
}

std::int64_t TTarvexForm::IntervalMs() const
{
  // Computed wide: 0, a negative value, or one that does not fit the timer's 32-bit interval
  // arms nothing (on 32 bits it would wrap to a wrong interval).
  if (!FOptions) return 0;
  const std::int64_t interval = std::int64_t(FOptions->CheckInterval) * FMinuteMs;
  return interval <= 0 || interval > INT_MAX ? 0 : interval;
}

void TTarvexForm::ArmTimer(int Ms)
{
  Timer->stop();
  if (Ms <= 0 || IntervalMs() <= 0 || !FOptions->Checking || FChecksPaused) return;
  Timer->setInterval(Ms);
  Timer->start();
}

int TTarvexForm::NextCheckMs() const
{
  return Timer->isActive() ? Timer->interval() : 0;
}

void TTarvexForm::TimerTimer()
{
  if (FChecksPaused) return;
  CheckMail(false);  // nothing starts offline or asleep
}
