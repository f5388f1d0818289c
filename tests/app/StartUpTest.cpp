// The start-up sequence of the main window on a fresh and on a stored profile, the window's own
// values in the settings key (read at start, written at the end), an error in a step of the
// sequence, and a start without a notification area.
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

QTimer& CheckTimer(const TTarvexForm& Form)
{
  return *Form.findChild<QTimer*>(QStringLiteral("Timer"));
}

QHeaderView& Header(const TTarvexForm& Form)
{
  return *Form.findChild<QTreeView*>(QStringLiteral("MailView"))->header();
}

bool StatusBarShown(const TTarvexForm& Form)
{
  return !Form.findChild<QStatusBar*>(QStringLiteral("StatusBar"))->isHidden();
}

std::vector<int> ColumnWidths(const TTarvexForm& Form)
{
  std::vector<int> widths;
  for (int column = 0; column < 4; ++column) widths.push_back(Header(Form).sectionSize(column));
  return widths;
}

const char* const WindowValues[] = {"Left",       "Top",        "Width",   "Height",    "State",
                                    "SortColumn", "SortDirect", "CharSet", "StatusBar", "Column0",
                                    "Column1",    "Column2",    "Column3"};

}  // namespace

// No settings at all: the window shows and the Options dialog opens on it; after OK the timer is
// armed and the first check runs, all before the event loop starts.
TEST_F(StartUpTest, AFreshProfileShowsTheWindowAndTheOptionsThenChecks)
{
  WholeCheck(Server, {WithID("<a@x>")});
  bool shownDuringDialog = false;
  std::size_t connectionsBeforeOK = 99;
  Dialog = [&](TOptions& Options) {
    shownDuringDialog = Form->isVisible();
    connectionsBeforeOK = Server.ConnectionCount();
    PointAtTestServer(Options, Server.Port());
    Options.CheckInterval = 7;
    Options.Save();
    return true;
  };
  MsgBoxTestHook::AnswerNext(IDOK);

  ASSERT_TRUE(MakeForm().FormCreate());
  EXPECT_EQ(OptionsRuns, 1);
  EXPECT_TRUE(shownDuringDialog);
  EXPECT_EQ(connectionsBeforeOK, 0u);
  EXPECT_TRUE(CheckTimer(*Form).isActive());
  EXPECT_EQ(CheckTimer(*Form).interval(), 7 * 60 * 1000);
  EXPECT_EQ(Form->MailBox().Count(), 1);
  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QString::fromUtf8(SNewMail));
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->ShowMainForm());
  EXPECT_TRUE(Form->Options().Visible);
  ASSERT_EQ(Tray.Held.size(), 1u);
  EXPECT_EQ(Tray.Held.begin()->second.TipText(), "Messages: 1");

  // The form's own layout, as no value says otherwise. The window system keeps the window's
  // frame on the screen, which moves a window at the left edge by the frame's width.
  EXPECT_EQ(Form->normalGeometry().size(), QSize(650, 300));
  EXPECT_EQ(Form->normalGeometry().top(), 111);
  EXPECT_EQ(Form->frameGeometry().left(), 0);
  EXPECT_EQ(Form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
  EXPECT_EQ(Form->SortColumn(), 0);
  EXPECT_EQ(Form->SortDirect(), -1);
  EXPECT_EQ(Form->CharSet(), -1);
  EXPECT_TRUE(StatusBarShown(*Form));
  EXPECT_EQ(ColumnWidths(*Form), (std::vector<int>{250, 250, 120, 65}));
  ExpectNoServerProblems();
}

// A user who set up the program and left it through Exit: the window stays in the tray, the
// stored layout is applied, and the first check runs without showing the window.
TEST_F(StartUpTest, AStoredProfileStartsInTheTrayWithItsLayoutAndChecks)
{
  StoreServerSettings(Server.Port());
  StoreValues({{"Visible", "0"}, {"MessageBox", "0"}, {"CheckInterval", "3"}, {"Left", "0x64"}, {"Top", "50"},
               {"Width", "700"}, {"Height", "$190"}, {"State", "0"}, {"SortColumn", "abc"}, {"SortDirect", "1"},
               {"CharSet", "2"}, {"StatusBar", "0"}, {"Column1", "300"}, {"Column3", "80"}});
  WholeCheck(Server, {WithID("<a@x>"), WithID("<b@x>")});

  ASSERT_TRUE(MakeForm().FormCreate());
  EXPECT_EQ(OptionsRuns, 0);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->ShowMainForm());
  EXPECT_EQ(Form->MailBox().Count(), 2);
  EXPECT_EQ(Form->StatusText(), "Messages: 2");
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  EXPECT_EQ(CheckTimer(*Form).interval(), 3 * 60 * 1000);
  EXPECT_TRUE(CheckTimer(*Form).isActive());

  EXPECT_EQ(Form->normalGeometry(), QRect(100, 50, 700, 400));  // "0x64" and "$190" are hexadecimal
  EXPECT_EQ(Form->SortColumn(), 0);                              // "abc" is no number
  EXPECT_EQ(Form->SortDirect(), 1);
  EXPECT_EQ(Form->CharSet(), 2);
  EXPECT_FALSE(StatusBarShown(*Form));
  EXPECT_EQ(ColumnWidths(*Form), (std::vector<int>{250, 300, 120, 80}));
  ExpectNoServerProblems();
}

// Exit with the window shown: the next start shows only the tray icon. All thirteen window values
// are written, changed or not, from the window as the user left it.
TEST_F(StartUpTest, ExitStoresTheWindowHiddenAndEveryWindowValue)
{
  StoreServerSettings(Server.Port());
  StoreValues({{"CheckOnStartup", "0"}, {"Visible", "1"}});
  ASSERT_TRUE(MakeForm().FormCreate());
  ASSERT_TRUE(Form->ShowMainForm());
  Form->show();
  Form->setGeometry(QRect(20, 130, 600, 320));
  Form->SetSortColumn(2);
  Form->findChild<QStatusBar*>(QStringLiteral("StatusBar"))->hide();
  Header(*Form).resizeSection(1, 300);
  Exit();

  EXPECT_EQ(StoredValue("Visible"), "0");
  EXPECT_EQ(StoredValue("Host"), "127.0.0.1");
  const std::vector<std::string> expected = {"20", "130", "600", "320", "0", "2", "-1",
                                             "-1", "0",   "250", "300", "120", "65"};
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(StoredValue(WindowValues[i]), expected[i]) << WindowValues[i];

  ASSERT_TRUE(MakeForm().FormCreate());
  EXPECT_FALSE(Form->ShowMainForm());
  EXPECT_EQ(Form->normalGeometry(), QRect(20, 130, 600, 320));
  EXPECT_EQ(Form->SortColumn(), 2);
  EXPECT_FALSE(StatusBarShown(*Form));
  EXPECT_EQ(Header(*Form).sectionSize(1), 300);
}

// A window maximised (and then hidden in the tray) at the end stores "State" 2 with the rectangle
// it has when restored; the next run shows it maximised, and restoring it gives that rectangle.
TEST_F(StartUpTest, AMaximisedWindowStoresStateTwoAndItsRestoredRectangle)
{
  StoreServerSettings(Server.Port());
  StoreValues({{"CheckOnStartup", "0"}});
  ASSERT_TRUE(MakeForm().FormCreate());
  Form->show();
  Form->setGeometry(QRect(30, 140, 500, 250));
  Form->showMaximized();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Form->geometry() != QRect(30, 140, 500, 250); }, 2000));
  Form->close();  // hidden in the tray
  ASSERT_FALSE(Form->isVisible());
  Exit();
  EXPECT_EQ(StoredValue("State"), "2");
  EXPECT_EQ(StoredValue("Left"), "30");
  EXPECT_EQ(StoredValue("Top"), "140");
  EXPECT_EQ(StoredValue("Width"), "500");
  EXPECT_EQ(StoredValue("Height"), "250");

  StoreValues({{"Visible", "1"}});
  ASSERT_TRUE(MakeForm().FormCreate());
  ASSERT_TRUE(Form->ShowMainForm());
  Form->show();
  EXPECT_TRUE(Form->isMaximized());
  Form->showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->geometry() == QRect(30, 140, 500, 250); }, 2000))
      << Form->geometry().x() << "," << Form->geometry().y() << " " << Form->geometry().width() << "x"
      << Form->geometry().height();
}

// How single values read: the number rules of the settings key, and the stored state.
TEST_F(StartUpTest, WindowValuesReadAsTheKeyHoldsThem)
{
  const struct {
    const char* name;
    const char* stored;
    std::function<int(const TTarvexForm&)> read;
    int expected;
  } cases[] = {
      {"Left", "0x64", [](const TTarvexForm& f) { return f.normalGeometry().left(); }, 100},
      {"Left", " -20", [](const TTarvexForm& f) { return f.normalGeometry().left(); }, -20},
      {"Top", "1e3", [](const TTarvexForm& f) { return f.normalGeometry().top(); }, 111},
      {"SortColumn", "abc", [](const TTarvexForm& f) { return f.SortColumn(); }, 0},
      {"SortColumn", "7", [](const TTarvexForm& f) { return f.SortColumn(); }, 7},  // used as it is
      {"SortDirect", "", [](const TTarvexForm& f) { return f.SortDirect(); }, -1},
      {"CharSet", "$1", [](const TTarvexForm& f) { return f.CharSet(); }, 1},
      {"StatusBar", "5", [](const TTarvexForm& f) { return int(StatusBarShown(f)); }, 1},
      {"StatusBar", "0", [](const TTarvexForm& f) { return int(StatusBarShown(f)); }, 0},
      {"Column2", "90", [](const TTarvexForm& f) { return Header(f).sectionSize(2); }, 90},
      {"State", "1", [](const TTarvexForm& f) { return int(f.isMinimized()); }, 1},
      {"State", "9", [](const TTarvexForm& f) { return int(f.windowState()); }, int(Qt::WindowNoState)},
  };
  MakeForm();
  for (const auto& c : cases) {
    QFile::remove(RegistryStore().FileName());
    StoreValues({{c.name, c.stored}});
    Form->setWindowState(Qt::WindowNoState);
    Form->LoadSettings();
    EXPECT_EQ(c.read(*Form), c.expected) << c.name << "=" << c.stored;
  }
}

// A value of the wrong type ends the start-up at the step that reads it: the steps after it do
// not run, the error is shown, the program runs on, and the stored settings are not overwritten
// at the end.
TEST_F(StartUpTest, AWrongTypeStopsTheStartUpAtThatStepAndKeepsTheStoredSettings)
{
  // A window value (step 5, after the error handler is installed).
  StoreServerSettings(Server.Port());
  StoreValues({{"Visible", "0"}, {"Left", "100"}, {"SortColumn", "2"}, {"Column0", "77"}});
  StoreWrongType("SortDirect");
  MsgBoxTestHook::AnswerNext(IDOK);
  ASSERT_TRUE(MakeForm().FormCreate());
  auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("Unexpected error. Invalid data type for 'SortDirect'. Exception RegistryException."));
  EXPECT_EQ(boxes[0].Caption, QStringLiteral("Tarvex 1.7"));
  EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
  EXPECT_EQ(Form->normalGeometry().left(), 100);  // read before the error: applied
  EXPECT_EQ(Form->SortColumn(), 2);
  EXPECT_EQ(Header(*Form).sectionSize(0), 250);  // after it: never read
  EXPECT_FALSE(CheckTimer(*Form).isActive());     // step 6 did not run
  EXPECT_TRUE(Form->ShowMainForm());              // nor step 7: the window shows
  EXPECT_EQ(Server.ConnectionCount(), 0u);        // nor step 9
  EXPECT_EQ(Tray.Held.size(), 1u);                // step 4 did
  Form->findChild<QAction*>(QStringLiteral("TrayExitItem"))->trigger();
  Form.reset();
  ResetTerminate();
  EXPECT_EQ(StoredValue("Column0"), "77");
  EXPECT_EQ(StoredValue("Left"), "100");
  EXPECT_EQ(StoredValue("Host"), "127.0.0.1");
  EXPECT_EQ(StoredValue("Visible"), "0");
  EXPECT_EQ(RegistryStore().GetDataType("SortDirect"), RegDataType::Other);

  // A settings value (step 2, before the handler: the plain error box). Nothing is set up that
  // needs the settings, the window does not hide where no tray icon shows, and the file is left
  // exactly as it was.
  StoreWrongType("Port");
  const QByteArray before = StoreFileBytes();
  MsgBoxTestHook::AnswerNext(IDOK);
  ASSERT_TRUE(MakeForm().FormCreate());
  boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QStringLiteral("Invalid data type for 'Port'"));
  EXPECT_EQ(boxes[0].Caption, QStringLiteral("Tarvex 1.7"));
  EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
  EXPECT_TRUE(Tray.Held.empty());
  EXPECT_TRUE(Form->ShowMainForm());
  Form->show();
  Form->MailMenuClick();
  EXPECT_FALSE(Form->findChild<QAction*>(QStringLiteral("MailCheckItem"))->isEnabled());
  EXPECT_FALSE(Form->findChild<QAction*>(QStringLiteral("MailOptionsItem"))->isEnabled());
  EXPECT_FALSE(Form->CheckMail(true));
  Form->close();
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->isMinimized());
  Exit();
  EXPECT_EQ(StoreFileBytes(), before);
}

// With no notification area the window shows at start even when it was hidden at the end, and
// closing it minimises it; once a tray appears, closing hides it there. A tray that goes away
// while the window waits in it brings the window back.
TEST_F(StartUpTest, WithoutANotificationAreaTheWindowStaysInSight)
{
  StoreServerSettings(Server.Port());
  StoreValues({{"Visible", "0"}, {"CheckOnStartup", "0"}});
  TrayHost = false;
  ASSERT_TRUE(MakeForm().FormCreate());
  EXPECT_TRUE(Form->ShowMainForm());
  Form->show();
  Form->close();
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->isMinimized());

  TrayHost = true;
  Form->TrayHostChanged(true);
  Form->showNormal();
  Form->close();
  EXPECT_FALSE(Form->isVisible());

  TrayHost = false;
  Form->TrayHostChanged(false);
  EXPECT_TRUE(Form->isVisible());
  // Exit stays at hand: in the window's File menu and in the tray menu.
  EXPECT_EQ(Form->findChild<QAction*>(QStringLiteral("FileExitItem"))->text(), QStringLiteral("E&xit"));
}

// An autostart that beat the desktop's panel: the window shows for want of a tray, and the tray
// that appears soon after hides it as the settings say. A window the user asked for, or one the
// settings say shows, stays.
TEST_F(StartUpTest, ATrayThatAppearsSoonAfterTheStartHidesTheWindowAsTheSettingsSay)
{
  const struct {
    const char* Name;
    const char* Visible;
    bool UserShowsIt;
    bool ShownAfter;
  } cases[] = {
      {"stored hidden", "0", false, false},
      {"stored hidden, the user brought it forward", "0", true, true},
      {"stored shown", "1", false, true},
  };
  StoreServerSettings(Server.Port());
  for (const auto& c : cases) {
    StoreValues({{"Visible", c.Visible}, {"CheckOnStartup", "0"}});
    TrayHost = false;
    ASSERT_TRUE(MakeForm().FormCreate()) << c.Name;
    ASSERT_TRUE(Form->ShowMainForm()) << c.Name;
    Form->show();
    if (c.UserShowsIt) Form->findChild<QAction*>(QStringLiteral("TrayTarvexItem"))->trigger();
    TrayHost = true;
    Form->TrayHostChanged(true);
    EXPECT_EQ(Form->isVisible(), c.ShownAfter) << c.Name;
    EXPECT_EQ(Form->Options().Visible, c.ShownAfter) << c.Name;
    Exit();
  }
}

// Stored rectangles that lie off every screen or have no usable size: the window opens on a
// screen, with its title bar in reach, at a usable size.
TEST_F(StartUpTest, StoredRectanglesOffTheScreensOrUnusableOpenOnAScreen)
{
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* Name;
    std::map<std::string, std::string> Values;
    QSize Size;
  } cases[] = {
      {"right of the screen", {{"Left", "5000"}, {"Top", "100"}, {"Width", "500"}, {"Height", "250"}}, {500, 250}},
      {"below the screen", {{"Left", "10"}, {"Top", "4000"}, {"Width", "500"}, {"Height", "250"}}, {500, 250}},
      {"far negative", {{"Left", "-3000"}, {"Top", "-2000"}, {"Width", "500"}, {"Height", "250"}}, {500, 250}},
      {"title bar above the screen", {{"Left", "20"}, {"Top", "-200"}, {"Width", "500"}, {"Height", "250"}}, {500, 250}},
      {"zero-sized", {{"Left", "20"}, {"Top", "100"}, {"Width", "0"}, {"Height", "0"}}, {650, 300}},
      {"negative size", {{"Left", "20"}, {"Top", "100"}, {"Width", "-50"}, {"Height", "4"}}, {650, 300}},
      {"zero-sized off the screen", {{"Left", "-900"}, {"Top", "-900"}, {"Width", "0"}, {"Height", "0"}}, {650, 300}},
  };
  MakeForm();
  for (const auto& c : cases) {
    QFile::remove(RegistryStore().FileName());
    StoreValues(c.Values);
    Form->LoadSettings();
    const QRect placed = Form->normalGeometry();
    EXPECT_EQ(placed.size(), c.Size) << c.Name;
    const QRect titleBar(placed.topLeft(), QSize(std::min(placed.width(), 64), 24));
    EXPECT_TRUE(screen.contains(titleBar)) << c.Name << ": at " << placed.x() << "," << placed.y();
  }
  // A window that fits stays exactly where it was stored.
  QFile::remove(RegistryStore().FileName());
  StoreValues({{"Left", "30"}, {"Top", "40"}, {"Width", "500"}, {"Height", "250"}});
  Form->LoadSettings();
  EXPECT_EQ(Form->normalGeometry(), QRect(30, 40, 500, 250));
}

// A copy started while another runs asks that one to come forward and sets nothing up: no tray
// icon, no settings read or written.
TEST_F(StartUpTest, ASecondCopyStartsNothingAndWritesNothing)
{
  StoreServerSettings(Server.Port());
  const QByteArray before = StoreFileBytes();
  TSingleInstance running(QStringLiteral("POP3 Tarvex"));
  ASSERT_EQ(running.Acquire(), TSingleInstance::TAcquire::First);
  QSignalSpy requests(&running, &TSingleInstance::Requested);

  EXPECT_FALSE(MakeForm().FormCreate());
  EXPECT_TRUE(requests.wait(5000));
  EXPECT_TRUE(Tray.Calls.empty());
  EXPECT_FALSE(Form->isVisible());
  EXPECT_EQ(OptionsRuns, 0);
  Form.reset();
  EXPECT_EQ(StoreFileBytes(), before);
  EXPECT_EQ(Server.ConnectionCount(), 0u);
}
