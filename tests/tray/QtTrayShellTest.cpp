// The desktop's shell on QSystemTrayIcon, under the offscreen platform: records wait for a
// notification area and appear when one comes, Qt's activations reach the tray icon's events,
// and removal is safe from inside a click.
#include "tray/TX_QtTrayShell.h"
#include "tray/TX_Tray.h"
#include "TrayFixture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

class QtTrayShellTest : public TrayFixture<TQtTrayShell>
{
protected:
  void SetUp() override
  {
    shell.SetHostProbe([this] { return host; });
    TrayFixture::SetUp();
  }
  QSystemTrayIcon* Shown(const TTrayIcon& icon) { return shell.SystemTrayIcon(icon.Window(), icon.IconID()); }

  bool host = true;
};

TEST_F(QtTrayShellTest, IconWaitsForANotificationAreaAndAppearsWithItsLatestState)
{
  host = false;
  QSignalSpy spy(&shell, &TQtTrayShell::HostAvailableChanged);
  TTrayIcon& tray = *this->tray;
  tray.SetHint("Messages: 0");
  tray.SetIcon(Picture(Qt::red));
  tray.SetVisible(true);
  EXPECT_TRUE(shell.Holds(tray.Window(), 0));
  EXPECT_EQ(Shown(tray), nullptr);

  tray.SetHint("Messages: 2|detail");
  tray.SetIcon(Picture(Qt::green));
  shell.TrayHostChanged();          // still no tray
  EXPECT_EQ(Shown(tray), nullptr);

  host = true;
  shell.TrayHostChanged();
  QSystemTrayIcon* icon = Shown(tray);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), QStringLiteral("Messages: 2"));
  EXPECT_EQ(icon->icon().pixmap(16).toImage(), Picture(Qt::green).pixmap(16).toImage());
  ASSERT_EQ(spy.count(), 1);
  EXPECT_TRUE(spy.at(0).at(0).toBool());

  // Once shown, changes go straight to the icon.
  tray.SetHint("Messages: 3");
  EXPECT_EQ(icon->toolTip(), QStringLiteral("Messages: 3"));
}

TEST_F(QtTrayShellTest, ActivationsReachTheTrayIconsEvents)
{
  TTrayIcon& tray = *this->tray;
  QMenu& menu = *this->menu;
  tray.SetPopupMenu(&menu);
  int clicks = 0, dblClicks = 0, popups = 0;
  tray.OnClick = [&](QObject*) { ++clicks; };
  tray.OnDblClick = [&](QObject*) { ++dblClicks; };
  tray.OnPopup = [&](QObject*, bool&) { ++popups; };
  tray.SetVisible(true);
  QSystemTrayIcon* icon = Shown(tray);
  ASSERT_NE(icon, nullptr);
  // Qt is given no context menu: the tray icon decides about its own.
  EXPECT_EQ(icon->contextMenu(), nullptr);

  emit icon->activated(QSystemTrayIcon::Trigger);
  emit icon->activated(QSystemTrayIcon::DoubleClick);
  emit icon->activated(QSystemTrayIcon::MiddleClick);
  emit icon->activated(QSystemTrayIcon::Unknown);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(dblClicks, 1);
  EXPECT_EQ(popups, 0);
  EXPECT_FALSE(menu.isVisible());

  emit icon->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();
}

TEST_F(QtTrayShellTest, TheIconMayBeDestroyedFromItsOwnDoubleClick)
{
  const TTrayWindow* window = tray->Window();
  tray->OnDblClick = [this](QObject*) {
    tray.reset();   // nothing of this handler is touched after this
  };
  tray->SetVisible(true);
  QPointer<QSystemTrayIcon> icon = Shown(*tray);
  ASSERT_TRUE(icon);
  emit icon->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_FALSE(tray);
  EXPECT_FALSE(shell.Holds(window, 0));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(icon);
}

TEST_F(QtTrayShellTest, RequestsFollowTheShellsRules)
{
  const TTrayIcon& tray = *this->tray;
  const TNotifyIconData& data = tray.Data();
  EXPECT_FALSE(shell.Modify(data));      // nothing held yet
  EXPECT_FALSE(shell.Delete(data));
  EXPECT_TRUE(shell.Add(data));
  EXPECT_FALSE(shell.Add(data));         // the same window and identifier twice
  EXPECT_TRUE(shell.Modify(data));
  EXPECT_TRUE(shell.Delete(data));
  EXPECT_FALSE(shell.Holds(tray.Window(), 0));
  TNotifyIconData orphan;
  EXPECT_FALSE(shell.Add(orphan));       // no window to call back
}

TEST(QtTrayShellTipText, ACharacterCutByTheLimitIsDropped)
{
  const struct
  {
    std::string tip;
    QString shown;
  } cases[] = {
      {"Messages: 3", QStringLiteral("Messages: 3")},
      {"Caf\xc3\xa9", QStringLiteral("Caf\u00e9")},
      {"Caf\xc3", QStringLiteral("Caf")},                    // two-byte character cut after its lead
      {"x\xe2\x82", QStringLiteral("x")},                    // euro sign cut after two of three bytes
      {"x\xe2\x82\xac", QStringLiteral("x\u20ac")},
      {"x\xf0\x9f\x93", QStringLiteral("x")},                // four-byte character cut
      {"", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tip);
    EXPECT_EQ(TQtTrayShell::TipText(c.tip), c.shown);
  }
}

} // namespace
