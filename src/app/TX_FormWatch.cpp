// The main window and the machine it runs on: no check while the network is down, one check
// when it comes back or the machine wakes up, retries after failures that back off, a pause
// after a refused login, and where the new-mail notification leads.
#include "app/TX_Form.h"

#include "app/MailListModel.h"

#include "app/TX_Consts.h"
#include "app/TX_FormShared.h"
#include "mail/TX_Mail.h"
#include "platform/FormatText.h"
#include "platform/SystemWatch.h"
#include "platform/Terminate.h"
#include "pop3/TX_POP3.h"
#include "tray/TX_TrayShell.h"

#include "ui_TX_Form.h"

#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <climits>
#include <set>
#include <unordered_set>

using namespace form_detail;

namespace {

// The first minutes of the retries after failures: 1, 2, 4, 8 ...
constexpr int MaxRetryDoublings = 20;

}  // namespace

bool form_detail::AnnouncedId(const TMailMessage& Message, std::string& Id)
{
  try {
    Id = Message.GetMessageID();
    return true;
  } catch (...) {
    return false;  // a Message-ID that cannot be read names nothing to come back to
  }
}

namespace {

// A Message-ID with each byte's letter in lower case: two ids are the same when their folds are
// equal.
std::string FoldedId(const std::string& Id)
{
  std::string folded(Id);
  for (char& c : folded) c = static_cast<char>(QChar::toLower(static_cast<unsigned char>(c)));
  return folded;
}

// The messages of the mailbox that the notification told of, from the newest (the last on the
// server) back; Any stops at the first. One pass over the mailbox, whatever the number of ids.
std::vector<const TMailMessage*> Announced(const TMailBox& MailBox, const std::vector<std::string>& Ids, bool Any = false)
{
  std::unordered_set<std::string> wanted;
  wanted.reserve(Ids.size());
  for (const std::string& id : Ids) wanted.insert(FoldedId(id));
  std::vector<const TMailMessage*> found;
  std::string id;
  for (int i = MailBox.Count() - 1; i >= 0 && !(Any && !found.empty()); --i)
    if (AnnouncedId(MailBox.Items(i), id) && wanted.count(FoldedId(id))) found.push_back(&MailBox.Items(i));
  std::reverse(found.begin(), found.end());
  return found;
}

}  // namespace

bool TTarvexForm::Offline() const
{
  return FSystem && !FSystem->Online();
}

std::string TTarvexForm::DefaultStatusText() const
{
  if (Offline() && FOfflineSince.isValid()) {
    const std::string since = FOfflineSince.toString(QStringLiteral("HH:mm")).toStdString();
    if (!FLastCheck.isValid()) return FormatText(Tr(SOfflineNeverChecked), {since});
    return FormatText(Tr(SOfflineSince), {since, FLastCheck.toString(QStringLiteral("HH:mm")).toStdString()});
  }
  // A server checked one command at a time says why after its count.
  if (!FSlowReason.empty()) return FormatText(Tr(SMessagesCountSlow), {FMailBox->Count(), FSlowReason});
  return FormatText(Tr(SMessagesCount), {FMailBox->Count()});
}

TTarvexForm::TCheckEnd TTarvexForm::LoginFailure(const TPOP3Session& Session, int& DelaySeconds)
{
  DelaySeconds = 0;
  // Only a refusal is the password's fault; a connection lost on the way is the network's.
  if (Session.Failure() != TPop3Failure::Negative) return TCheckEnd::Failed;
  switch (Session.RespCode()) {
    // A mailbox that another program holds, or a passing fault of the server's: tried again
    // soon, backing off.
    case TPop3RespCode::InUse:
    case TPop3RespCode::SysTemp: return TCheckEnd::Failed;
    // Logged in too recently: no sooner than the server says (CAPA's LOGIN-DELAY), or backing off
    // where it said no time.
    case TPop3RespCode::LoginDelay:
      DelaySeconds = Session.LoginDelaySeconds();
      return DelaySeconds > 0 ? TCheckEnd::LoginDelay : TCheckEnd::Failed;
    // [AUTH], [SYS/PERM], a code the program does not know, or none: the login was refused.
    default: return TCheckEnd::LoginRefused;
  }
}

void TTarvexForm::ScheduleAfterCheck(TCheckEnd End, bool Manual)
{
  switch (End) {
    case TCheckEnd::Done:
      // The interval's rhythm again, from now: after retries, after a pause, and after a check
      // that the timer did not start (the network came back, the machine woke).
      if (!Manual || FRetryStep > 0 || !Timer->isActive()) {
        FRetryStep = 0;
        ArmTimer(static_cast<int>(IntervalMs()));
      }
      break;
    case TCheckEnd::Failed: {
      // 1, 2, 4, 8 ... minutes, never later than the interval.
      const std::int64_t interval = IntervalMs();
      const std::int64_t retry = std::int64_t(FMinuteMs) << std::min(FRetryStep, MaxRetryDoublings);
      FRetryStep = std::min(FRetryStep + 1, MaxRetryDoublings);
      ArmTimer(static_cast<int>(std::min(retry, interval)));
      break;
    }
    case TCheckEnd::LoginDelay: {
      // The server said how long to wait: no sooner than that, however long the interval.
      const std::int64_t delay = std::max<std::int64_t>(std::int64_t(FLoginDelaySeconds) * FMinuteMs / 60, FMinuteMs);
      ArmTimer(static_cast<int>(std::min<std::int64_t>(delay, INT_MAX)));
      break;
    }
    case TCheckEnd::LoginRefused:
    case TCheckEnd::SignInNeeded:
      if (FChecksPaused) Timer->stop();
      break;
    case TCheckEnd::Quiet:
      break;  // the wake-up or the network's return brings the next check
  }
  emit CheckScheduled(End == TCheckEnd::Quiet ? 0 : NextCheckMs());
}

void TTarvexForm::ResumeChecks()
{
  if (!FChecksPaused) return;
  FChecksPaused = false;
  FRetryStep = 0;
  ArmTimer(static_cast<int>(IntervalMs()));
  if (FStateIcon == QLatin1String("MBOX0E") && FStatusText.rfind(Tr(SChecksPaused), 0) == 0)
    SetStatusText(FRefusal.Reason.empty() ? Tr(SAuthFailed) : Tr(SAuthFailed) + ": " + FRefusal.Reason);
}

// --- The network and sleep ---------------------------------------------------------------------

void TTarvexForm::NetworkChanged(bool Online)
{
  if (!Online) {
    FOfflineSince = QDateTime::currentDateTime();
    FSettleTimer->stop();
    // The tray keeps its picture and tells since when; a check under way ends as it may.
    if (FBusy == 0) SetStatusText({});
    return;
  }
  FOfflineSince = QDateTime();
  if (FBusy == 0) SetStatusText(FSettledText);
  OweCheck();
}

void TTarvexForm::MachineSleeping()
{
  // A check or command under way ends at once; none starts until the machine is awake.
  SetWaitsSuspended(true);
  FSettleTimer->stop();
}

void TTarvexForm::MachineWoken()
{
  SetWaitsSuspended(false);
  OweCheck();
}

void TTarvexForm::OweCheck()
{
  if (!FOptions || !FOptions->Checking || IntervalMs() <= 0 || FChecksPaused) return;
  FCheckOwed = true;
  if (!Offline() && !FSystem->Asleep()) FSettleTimer->start(SettleMs);
}

void TTarvexForm::SettledCheck()
{
  if (!FCheckOwed || Offline() || FSystem->Asleep() || FChecksPaused) return;
  if (FBusy != 0) {
    FSettleTimer->start(SettleMs);  // after the check or command under way
    return;
  }
  FCheckOwed = false;
  CheckMail(false);
}

void TTarvexForm::ClockTick()
{
  // The wall clock ran ahead of the monotonic one by more than the interval: the machine slept
  // (or its clock was set forward), and the timer's countdown stood still meanwhile.
  const qint64 wall = FWallClock();
  const qint64 steady = FClockSteady.restart();
  const qint64 jump = (wall - FClockWall) - steady;
  FClockWall = wall;
  if (jump > IntervalMs() && IntervalMs() > 0) OweCheck();
}

// --- Where the new-mail notification leads -----------------------------------------------------

void TTarvexForm::WithdrawGoneNotification()
{
  if (FAnnounced.empty() || !Announced(*FMailBox, FAnnounced, true).empty()) return;
  FAnnounced.clear();
  NotificationShell().WithdrawNotification();
}

void TTarvexForm::ShowAnnouncedMessages()
{
  TrayTarvexItemClick();
  const std::vector<const TMailMessage*> found = Announced(*FMailBox, FAnnounced);
  const std::set<const TMailMessage*> announced(found.begin(), found.end());
  QTreeView* view = FUi->MailView;
  view->clearSelection();
  std::vector<int> rows;
  for (int row = 0; row < FMailList->rowCount(); ++row)
    if (announced.count(RowMessage(row))) rows.push_back(row);
  if (rows.empty()) return;
  SelectRows(rows);
  const QModelIndex first = FMailList->index(rows.front(), 0);
  view->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  view->scrollTo(first);
  view->setFocus();
}

void TTarvexForm::OpenAnnouncedMessage()
{
  // The newest: the last of them on the server.
  int number = -1;
  for (const TMailMessage* message : Announced(*FMailBox, FAnnounced)) number = std::max(number, message->Number());
  if (number < 0) return;
  OpenMessage(number);
}
