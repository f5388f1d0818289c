// The main window's tray icon as a StatusNotifierItem, on a private session bus with a watcher and
// host of the test's own: the item registers, an activation (the host's only click) shows the
// window, the tray menu is exported over D-Bus with its items' enabled state, updated before it
// shows, and an item clicked over D-Bus runs its command.
#include "FormFixture.h"

#include "fakes/FakeStatusNotifierWatcher.h"
#include "fakes/PrivateSessionBus.h"
#include "tray/TX_QtTrayShell.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTimer>
#include <QtTest/QtTest>

#include <map>

namespace {

// One item of an exported menu, as com.canonical.dbusmenu's GetLayout gives it.
struct MenuEntry {
  int Id = 0;
  QVariantMap Properties;
  std::vector<MenuEntry> Children;

  QString Label() const { return Properties.value(QStringLiteral("label")).toString(); }
  // The item's keys as com.canonical.dbusmenu gives them (["Control", "q"]), joined by "+".
  QString Shortcut() const
  {
    const QVariant value = Properties.value(QStringLiteral("shortcut"));
    if (!value.isValid()) return {};
    QStringList keys;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
      QStringList parts;
      argument >> parts;
      keys << parts.join(QLatin1Char('+'));
    }
    argument.endArray();
    return keys.join(QLatin1Char(' '));
  }
  // An item is enabled unless it says otherwise.
  bool Enabled() const { return Properties.value(QStringLiteral("enabled"), true).toBool(); }
};

MenuEntry ReadEntry(const QDBusArgument& Argument)
{
  MenuEntry entry;
  Argument.beginStructure();
  Argument >> entry.Id >> entry.Properties;
  Argument.beginArray();
  while (!Argument.atEnd()) {
    QDBusVariant child;
    Argument >> child;
    entry.Children.push_back(ReadEntry(child.variant().value<QDBusArgument>()));
  }
  Argument.endArray();
  Argument.endStructure();
  return entry;
}

// The watcher and its host, once per process: Qt looks for a host once, at the first tray icon.
FakeStatusNotifierWatcher& Watcher()
{
  static auto* watcher = [] {
    auto* made = new FakeStatusNotifierWatcher;
    if (!made->Begin()) ADD_FAILURE() << "the watcher could not take its name on the bus";
    return made;
  }();
  return *watcher;
}

class StatusNotifierTest : public FormTest {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(PrivateSessionBus::Instance().Running()) << PrivateSessionBus::Instance().Error();
    Watcher();
    MsgBoxTestHook::Reset();
    ResetTerminate();
    auto options = TestServerOptions(Server.Port());
    options->Visible = false;
    TTarvexFormParts parts;  // the desktop's own tray shell
    parts.Shell = &Shell;
    parts.Options = std::move(options);
    parts.FetchWay = TFetchWay::OneAtATime;
    // Items of earlier tests in this process stay registered with the watcher.
    const qsizetype before = Watcher().Items().size();
    Form = std::make_unique<TTarvexForm>(std::move(parts));
    ASSERT_TRUE(Form->FormCreate());
    ASSERT_FALSE(Form->ShowMainForm());
    ASSERT_TRUE(QTest::qWaitFor([before] { return Watcher().Items().size() > before; }, 20000))
        << "no item registered with the watcher";
    Item = Watcher().Items().back();
  }

  // A call over the bus that the program answers on its own thread: asynchronous, waited for.
  static QDBusMessage Call(const QString& Service, const QString& Path, const QString& Interface,
                           const QString& Method, const QVariantList& Arguments = {})
  {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, Interface, Method);
    message.setArguments(Arguments);
    QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message);
    if (!QTest::qWaitFor([&] { return call.isFinished(); }, 20000)) return QDBusMessage::createError(QDBusError::Timeout, Method);
    return call.reply();
  }

  QString ItemService() const { return Item.section(QLatin1Char('/'), 0, 0); }
  QDBusMessage ItemCall(const QString& Method, const QVariantList& Arguments = {}) const
  {
    return Call(ItemService(), QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                Method, Arguments);
  }

  // The path of the item's menu.
  QString MenuPath() const
  {
    const QDBusMessage reply = Call(ItemService(), QStringLiteral("/StatusNotifierItem"),
                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
  }

  QDBusMessage MenuCall(const QString& Method, const QVariantList& Arguments) const
  {
    return Call(ItemService(), MenuPath(), QStringLiteral("com.canonical.dbusmenu"), Method, Arguments);
  }

  // The host about to show the menu, then reading it: label -> entry of the top level.
  std::map<QString, MenuEntry> ShownMenu() const
  {
    MenuCall(QStringLiteral("AboutToShow"), {0});
    const QDBusMessage reply = MenuCall(QStringLiteral("GetLayout"), {0, -1, QStringList()});
    std::map<QString, MenuEntry> items;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
      ADD_FAILURE() << "GetLayout failed: " << reply.errorMessage().toStdString();
      return items;
    }
    const MenuEntry root = ReadEntry(reply.arguments().at(1).value<QDBusArgument>());
    for (const MenuEntry& child : root.Children)
      if (!child.Label().isEmpty()) items[child.Label()] = child;
    return items;
  }

  QString Item;
};

}  // namespace

TEST_F(StatusNotifierTest, TheItemRegistersAndAnActivationShowsTheWindow)
{
  EXPECT_TRUE(TQtTrayShell::StatusNotifierItems());
  EXPECT_FALSE(ItemService().isEmpty());
  ASSERT_FALSE(Form->isVisible());

  const QDBusMessage reply = ItemCall(QStringLiteral("Activate"), {0, 0});
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([this] { return Form->isVisible(); }, 20000));
  EXPECT_TRUE(Form->Options().Visible);
}

TEST_F(StatusNotifierTest, TheMenuIsExportedWithItsItemsAndTheirEnabling)
{
  // Something has left the items disabled: the enabling runs again before the menu shows.
  Form->findChild<QAction*>(QStringLiteral("TrayCheckItem"))->setEnabled(false);
  Form->findChild<QAction*>(QStringLiteral("TrayOptionsItem"))->setEnabled(false);
  std::map<QString, MenuEntry> items = ShownMenu();
  for (const char* label : {"_About...", "_Tarvex 1.7", "_Options...", "_Check New Mail", "E_xit"}) {
    ASSERT_EQ(items.count(QLatin1String(label)), 1u) << label;
    EXPECT_TRUE(items[QLatin1String(label)].Enabled()) << label;
  }

  // While a check runs, the host sees "&Check New Mail" and "&Options..." disabled.
  LoggedIn(Server).Pause(3000).Expect("STAT").Line("+OK 0 0").Expect("QUIT").Line("+OK bye");
  bool read = false;
  QTimer::singleShot(200, Form.get(), [&] {
    items = ShownMenu();
    read = true;
  });
  Form->CheckMail(false);
  ASSERT_TRUE(read);
  EXPECT_FALSE(items[QStringLiteral("_Check New Mail")].Enabled());
  EXPECT_FALSE(items[QStringLiteral("_Options...")].Enabled());
  EXPECT_TRUE(items[QStringLiteral("_Tarvex 1.7")].Enabled());
  EXPECT_TRUE(items[QStringLiteral("E_xit")].Enabled());
  ExpectNoServerProblems();
}

TEST_F(StatusNotifierTest, AnItemClickedOverTheBusRunsItsCommand)
{
  WholeCheck(Server, {WithID("<a@x>"), WithID("<b@x>")});
  MsgBoxTestHook::AnswerNext(IDOK);  // a check from the menu tells of the new mail in a box
  std::map<QString, MenuEntry> items = ShownMenu();
  ASSERT_EQ(items.count(QStringLiteral("_Check New Mail")), 1u);
  const QDBusMessage reply = MenuCall(QStringLiteral("Event"), {items[QStringLiteral("_Check New Mail")].Id,
                                                               QStringLiteral("clicked"),
                                                               QVariant::fromValue(QDBusVariant(0)), 0u});
  EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
  EXPECT_TRUE(QTest::qWaitFor([this] { return Form->MailBox().Count() == 2; }, 20000));
  EXPECT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);
  ExpectNoServerProblems();

  items = ShownMenu();
  MenuCall(QStringLiteral("Event"), {items[QStringLiteral("E_xit")].Id, QStringLiteral("clicked"),
                                     QVariant::fromValue(QDBusVariant(0)), 0u});
  EXPECT_TRUE(QTest::qWaitFor([] { return Terminating(); }, 20000));
}

// A panel that exports the menu to a screen reader gets the same keys as the window's menus, and
// the item's tooltip tells the count or the state as the status bar does.
TEST_F(StatusNotifierTest, TheExportedMenuCarriesTheKeysAndTheItemTellsTheState)
{
  std::map<QString, MenuEntry> items = ShownMenu();
  const std::pair<const char*, const char*> keys[] = {
    {"_Check New Mail", "F5"}, {"_Options...", "Control+,"}, {"E_xit", "Control+Q"}};
  for (const auto& [label, key] : keys) {
    ASSERT_EQ(items.count(QLatin1String(label)), 1u) << label;
    EXPECT_EQ(items[QLatin1String(label)].Shortcut().toLower(), QString(QLatin1String(key)).toLower()) << label;
  }

  const auto property = [this](const char* Name) {
    const QDBusMessage reply = Call(ItemService(), QStringLiteral("/StatusNotifierItem"),
                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {QStringLiteral("org.kde.StatusNotifierItem"), QLatin1String(Name)});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  };
  const auto tooltipTitle = [&] {
    const QDBusArgument tip = property("ToolTip").value<QDBusArgument>();
    QString icon, title, text;
    tip.beginStructure();
    tip >> icon;
    tip.beginArray();
    while (!tip.atEnd()) {
      tip.beginStructure();
      int width = 0, height = 0;
      QByteArray bytes;
      tip >> width >> height >> bytes;
      tip.endStructure();
    }
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    return title + QLatin1Char('|') + text;
  };
  // The title is the program's name (Qt gives the item the application's name); the tooltip's
  // title is the status text.
  EXPECT_EQ(property("Title").toString(), QStringLiteral("Tarvex"));
  EXPECT_EQ(tooltipTitle(), QStringLiteral("Messages: 0|"));
  WholeCheck(Server, {WithID("<a@x>"), WithID("<b@x>")});
  Form->CheckMail(false);
  ExpectNoServerProblems();
  EXPECT_TRUE(QTest::qWaitFor([&] { return tooltipTitle().contains(QLatin1String("Messages: 2")); }, 20000))
      << tooltipTitle().toStdString();
}
