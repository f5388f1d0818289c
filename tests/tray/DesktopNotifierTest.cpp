// The desktop notifier against a notification service of the test's own on a private session
// bus: what it sends, how a notification replaces the one before, which clicks count, and that
// an absent or failing service costs nothing.
#include "tray/TX_DesktopNotifier.h"
#include "tray/TX_QtTrayShell.h"

#include "fakes/FakeNotificationServer.h"
#include "fakes/PrivateSessionBus.h"

#include <QDBusPendingCallWatcher>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

class DesktopNotifierTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(PrivateSessionBus::Instance().Running()) << PrivateSessionBus::Instance().Error();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    Notifier = std::make_unique<TDesktopNotifier>();
  }

  // Shows a notification and waits until the service has answered.
  void Show(const QString& Title, const QString& Body)
  {
    Notifier->Show(Title, Body, [this] { ++Clicks; });
    WaitIdle();
  }
  void WaitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !Notifier->Busy(); }, 20000)); }

  // Waits until everything the service sent before now has reached the notifier: a call's reply
  // comes after the signals the service sent before it.
  void RoundTrip()
  {
    QDBusPendingCallWatcher call(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        FakeNotificationServer::Service, FakeNotificationServer::Path, FakeNotificationServer::Service,
        QStringLiteral("GetServerInformation"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 20000));
    QCoreApplication::processEvents();
  }

  std::unique_ptr<TDesktopNotifier> Notifier;
  int Clicks = 0;
};

} // namespace

TEST_F(DesktopNotifierTest, SendsTheNotificationAndReplacesThePreviousOne)
{
  FakeNotificationServer server;
  ASSERT_TRUE(server.Start());

  Show(QStringLiteral("You have new mail."), QStringLiteral("one\ntwo"));
  ASSERT_EQ(server.Notifications.size(), 1u);
  const FakeNotificationServer::Notification first = server.Notifications[0];
  EXPECT_EQ(first.AppName, QStringLiteral("Tarvex"));
  EXPECT_EQ(first.ReplacesId, 0u);
  EXPECT_EQ(first.Summary, QStringLiteral("You have new mail."));
  EXPECT_EQ(first.Body, QStringLiteral("one\ntwo"));
  ASSERT_GE(first.Actions.size(), 2);
  EXPECT_EQ(first.Actions[0], QStringLiteral("default"));
  EXPECT_EQ(first.Hints.value(QStringLiteral("category")).toString(), QStringLiteral("email.arrived"));
  EXPECT_EQ(first.Hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("tarvex"));
  EXPECT_EQ(first.ExpireTimeout, -1);
  EXPECT_EQ(Notifier->NotificationId(), first.Id);

  // Three asked for at once: the first goes out, the last replaces it, the middle one is never
  // shown.
  Notifier->Show(QStringLiteral("T"), QStringLiteral("a"), {});
  Notifier->Show(QStringLiteral("T"), QStringLiteral("b"), {});
  Notifier->Show(QStringLiteral("T"), QStringLiteral("c"), {});
  WaitIdle();
  ASSERT_EQ(server.Notifications.size(), 3u);
  EXPECT_EQ(server.Notifications[1].Body, QStringLiteral("a"));
  EXPECT_EQ(server.Notifications[2].Body, QStringLiteral("c"));
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(server.Notifications[i].ReplacesId, first.Id) << i;
    EXPECT_EQ(server.Notifications[i].Id, first.Id) << i;
  }

  // Once the user closed it there is nothing to replace.
  server.Close(first.Id);
  RoundTrip();
  Show(QStringLiteral("T"), QStringLiteral("d"));
  ASSERT_EQ(server.Notifications.size(), 4u);
  EXPECT_EQ(server.Notifications[3].ReplacesId, 0u);
  EXPECT_NE(server.Notifications[3].Id, first.Id);
}

TEST_F(DesktopNotifierTest, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup)
{
  const QString body = QStringLiteral("Alice <alice@example.org> \u2014 Fish & chips <b>today</b>\n\"quoted\" 'text'");
  const struct {
    const char* name;
    QStringList capabilities;
    QString sent;
  } cases[] = {
      {"plain text", {QStringLiteral("body"), QStringLiteral("actions")}, body},
      {"body markup",
       {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")},
       QStringLiteral("Alice &lt;alice@example.org&gt; \u2014 Fish &amp; chips &lt;b&gt;today&lt;/b&gt;\n"
                      "\"quoted\" 'text'")},
  };
  for (const auto& c : cases) {
    FakeNotificationServer server(c.capabilities);
    ASSERT_TRUE(server.Start()) << c.name;
    Show(QStringLiteral("You have new mail."), body);
    ASSERT_EQ(server.Notifications.size(), 1u) << c.name;
    EXPECT_EQ(server.Notifications[0].Body, c.sent) << c.name;
    EXPECT_EQ(server.Notifications[0].Summary, QStringLiteral("You have new mail.")) << c.name;
  }
}

TEST_F(DesktopNotifierTest, OnlyTheDefaultActionOfOurNotificationIsAClick)
{
  FakeNotificationServer server;
  ASSERT_TRUE(server.Start());
  Show(QStringLiteral("T"), QStringLiteral("mine"));
  const uint id = Notifier->NotificationId();
  ASSERT_NE(id, 0u);

  server.InvokeAction(id + 1, QStringLiteral("default"));  // another program's notification
  server.InvokeAction(id, QStringLiteral("reply"));        // another action of ours
  RoundTrip();
  EXPECT_EQ(Clicks, 0);

  server.InvokeAction(id, QStringLiteral("default"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Clicks == 1; }, 20000));
  RoundTrip();
  EXPECT_EQ(Clicks, 1);

  // A closed notification can no longer be clicked.
  server.Close(id);
  server.InvokeAction(id, QStringLiteral("default"));
  RoundTrip();
  EXPECT_EQ(Clicks, 1);
}

TEST_F(DesktopNotifierTest, AnAbsentOrFailingServiceCostsNothing)
{
  // No service on the bus: the call returns at once and the request ends quietly.
  Notifier->Show(QStringLiteral("T"), QStringLiteral("nobody listens"), [this] { ++Clicks; });
  WaitIdle();
  EXPECT_EQ(Notifier->NotificationId(), 0u);

  // A service that refuses: nothing to replace afterwards.
  {
    FakeNotificationServer refusing;
    refusing.RefuseNotify = true;
    ASSERT_TRUE(refusing.Start());
    Show(QStringLiteral("T"), QStringLiteral("refused"));
    ASSERT_EQ(refusing.Notifications.size(), 1u);
    EXPECT_EQ(Notifier->NotificationId(), 0u);
  }

  // A service that comes later gets the next notification as a new one.
  FakeNotificationServer server;
  ASSERT_TRUE(server.Start());
  Show(QStringLiteral("T"), QStringLiteral("now"));
  ASSERT_EQ(server.Notifications.size(), 1u);
  EXPECT_EQ(server.Notifications[0].ReplacesId, 0u);
  EXPECT_EQ(server.Notifications[0].Body, QStringLiteral("now"));
  EXPECT_EQ(Clicks, 0);
}

TEST_F(DesktopNotifierTest, TheDesktopTrayShellDeliversThroughTheNotifier)
{
  FakeNotificationServer server;
  ASSERT_TRUE(server.Start());
  int clicks = 0;
  TQtTrayShell shell;
  shell.ShowNotification(QStringLiteral("You have new mail."), QStringLiteral("line"), [&] { ++clicks; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.Notifier().Busy(); }, 20000));
  ASSERT_EQ(server.Notifications.size(), 1u);
  EXPECT_EQ(server.Notifications[0].Summary, QStringLiteral("You have new mail."));
  EXPECT_EQ(server.Notifications[0].Body, QStringLiteral("line"));
  server.InvokeAction(server.Notifications[0].Id, QStringLiteral("default"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1; }, 20000));
}
