// A mailbox of 50,000 messages on the real test Dovecot (its user "bulk"): the window goes on
// answering status requests (what `tarvex --status` sends) all through the check, the sorts of
// its list and a list request, and the list then holds every message and sorts by every column.
#include "app/TX_Consts.h"
#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "mail/TX_Mail.h"
#include "platform/SingleInstance.h"
#include "support/StatusProbe.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeView>
#include <gtest/gtest.h>

#include "TestServers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr int BulkCount = 50000;
// A bound against a window that stops answering, not a measure of speed: generous enough for
// the sanitizer build on a busy machine. A window that works through the whole mailbox without
// letting its event loop run keeps a request waiting for many seconds there.
constexpr qint64 LongestWaitMs = 2000;

}  // namespace

TEST(LargeMailbox, TheWindowAnswersThroughACheckOfFiftyThousandMessagesAndItsSorts)
{
  ASSERT_FALSE(DovecotPort().empty()) << "the test Dovecot is not running (run through ctest)";
  FakeTrayShell tray;
  QuietShell shell;
  TTarvexFormParts parts = DovecotWindowParts(tray, shell, "bulk");
  parts.Options->TimeOut = 120;  // the server indexes the mailbox at its first session
  parts.Options->CheckOnStartup = false;
  parts.Options->Checking = false;
  parts.Options->MessageBox = false;
  parts.Options->MessageBeep = false;
  parts.Options->ShowNotification = false;
  TTarvexForm form(std::move(parts));
  ASSERT_TRUE(form.FormCreate());  // the single-instance guard that answers the requests

  StatusProbe probe(4 * LongestWaitMs);
  ASSERT_TRUE(form.CheckMail(false));
  std::printf("the longest wait for a status answer: %lld ms in the check\n", static_cast<long long>(probe.TakeLongestMs()));
  ASSERT_EQ(form.MailBox().Count(), BulkCount);
  EXPECT_EQ(form.StatusText(), "Messages: 50000");
  const auto* view = form.findChild<QTreeView*>(QStringLiteral("MailView"));
  ASSERT_EQ(view->model()->rowCount(), BulkCount);

  // Every column, each way: neighbouring rows in the order of the window's own comparison.
  for (const int column : {0, 1, 2, 3}) {
    for (const int direct : {1, -1}) {
      form.SetSortDirect(direct);
      form.SetSortColumn(column);
      int misplaced = 0;
      for (int row = 0; row + 1 < BulkCount; ++row) {
        if (form.CompareItems(row, row + 1, column) > 0) ++misplaced;
        if (row % 256 == 0) QCoreApplication::processEvents();  // the test's own reading answers too
      }
      EXPECT_EQ(misplaced, 0) << "column " << column << ", direction " << direct;
      std::printf("  %lld ms in the sort by column %d, direction %d\n", static_cast<long long>(probe.TakeLongestMs()),
                  column, direct);
    }
  }
  // Sorted by size, ascending: the smallest message first, the largest last.
  form.SetSortDirect(1);
  int smallest = form.MailBox().Items(0).Size(), largest = smallest;
  for (int i = 0; i < BulkCount; ++i) {
    smallest = std::min(smallest, form.MailBox().Items(i).Size());
    largest = std::max(largest, form.MailBox().Items(i).Size());
  }
  EXPECT_EQ(form.RowMessage(0)->Size(), smallest);
  EXPECT_EQ(form.RowMessage(BulkCount - 1)->Size(), largest);
  // A list request (`tarvex --list --json`) from another thread: the whole list comes, and the
  // status requests go on being answered while it is made.
  QJsonArray rows;
  std::atomic<bool> listed{false};
  std::thread lister([&] {
    const TSingleInstance asker(QString::fromLatin1(SInstanceName));
    QByteArray list;
    asker.Ask("list", list, 600000);
    rows = QJsonDocument::fromJson(list).array();
    listed = true;
  });
  while (!listed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  lister.join();
  std::printf("  %lld ms in the list request\n", static_cast<long long>(probe.TakeLongestMs()));
  ASSERT_EQ(rows.size(), BulkCount);
  EXPECT_EQ(rows.first().toObject().value(QStringLiteral("number")).toInt(), form.RowMessage(0)->Number());
  probe.Stop();

  EXPECT_EQ(probe.Unanswered(), 0);
  EXPECT_GT(probe.Answered(), 10);
  EXPECT_LE(probe.LongestMs(), LongestWaitMs);
  std::printf("status requests answered: %d, the longest wait %lld ms\n", probe.Answered(),
              static_cast<long long>(probe.LongestMs()));
}
