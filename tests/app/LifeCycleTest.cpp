// The main window's life between start and Exit: a second copy of the program, hiding to the
// tray, the tray icon and its menu, the guard of the modal dialogs, the menus and their hints,
// and errors that escape a handler.
#include "FormFixture.h"

#include "app/TX_Application.h"
#include "app/TX_Consts.h"
#include "decode/Hourglass.h"
#include "platform/ProgramTitle.h"
#include "platform/RegistryStore.h"
#include "settings/TX_OptionsForm.h"
#include "windows/TX_About.h"
#include "windows/TX_Source.h"

#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWindow>
#include <QtTest/QtTest>

namespace {

const std::vector<ServerMessage> ThreeMessages = {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>")};

QAction* Item(const TTarvexForm& Form, const char* Name)
{
  return Form.findChild<QAction*>(QLatin1String(Name));
}

QMenu& TrayMenu(const TTarvexForm& Form)
{
  return *Form.findChild<QMenu*>(QStringLiteral("TrayMenu"));
}

// The open About boxes.
std::vector<TAboutForm*> AboutBoxes()
{
  std::vector<TAboutForm*> boxes;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* about = qobject_cast<TAboutForm*>(window); about && about->isVisible()) boxes.push_back(about);
  return boxes;
}

// Starts the program as a second copy (it shares this process's private folders) and waits for
// it to end, running this process's events meanwhile. The exit code, or -1 when it crashed or
// did not end.
int RunSecondCopy()
{
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QStringLiteral(TARVEX_PROGRAM), QStringList());
  if (!program.waitForStarted(10000)) return -1;
  if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 30000)) {
    program.kill();
    program.waitForFinished(5000);
    return -1;
  }
  return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

// Some other window of this process that has the focus, so that coming forward is seen.
std::unique_ptr<QWidget> OtherWindowInFront()
{
  auto other = std::make_unique<QWidget>();
  other->setWindowTitle(QStringLiteral("another program"));
  other->show();
  other->activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == other.get(); }, 2000));
  return other;
}

std::string SourceText(const std::string& MessageID)
{
  return "Message-ID: " + MessageID + "\r\nSubject: s\r\n\r\nbody\r\n";
}

}  // namespace

// The program started again ends at once with 0 and this copy comes forward: its window from the
// tray, or, while its About box is open, the About box, with the window left in the tray.
TEST_F(FormTest, ASecondStartEndsWithZeroAndBringsThisCopyForward)
{
  Form->show();
  Form->close();
  ASSERT_FALSE(Form->isVisible());
  auto other = OtherWindowInFront();

  EXPECT_EQ(RunSecondCopy(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Form->isVisible() && QApplication::activeWindow() == Form.get(); }, 5000));

  Form->close();
  other->activateWindow();
  int secondExit = -2;
  bool windowShown = true, aboutInFront = false;
  QTimer::singleShot(0, Form.get(), [&] {
    const auto boxes = AboutBoxes();
    if (boxes.size() != 1) return;
    other->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == other.get(); }, 2000));
    secondExit = RunSecondCopy();
    aboutInFront = QTest::qWaitFor([&] { return QApplication::activeWindow() == boxes[0]; }, 5000);
    QTest::qWait(50);  // a request that also showed the window would have done so by now
    windowShown = Form->isVisible();
    boxes[0]->reject();
  });
  Form->HelpAboutItemClick();  // returns when the About box is closed
  EXPECT_EQ(secondExit, 0);
  EXPECT_TRUE(aboutInFront);
  EXPECT_FALSE(windowShown);
  EXPECT_FALSE(Form->Modal());
}

// Every kind of close hides the window to the tray and closes the message source windows; the
// tray icon and the check timer stay.
TEST_F(FormTest, ClosingHidesToTheTrayAndClosesTheSourceWindows)
{
  const struct {
    const char* name;
    std::function<void(TTarvexForm&)> close;
  } ways[] = {
      {"the window's own close", [](TTarvexForm& f) { f.close(); }},
      {"a close from the window system (close button, Alt+F4, taskbar)",
       [](TTarvexForm& f) {
         QCloseEvent event;
         QApplication::sendEvent(f.windowHandle(), &event);
       }},
  };
  auto* timer = Form->findChild<QTimer*>(QStringLiteral("Timer"));
  for (const auto& way : ways) {
    Form->show();
    ShowSource(SourceText("<1@x>"), -1);
    ShowSource(SourceText("<2@x>"), -1);
    ASSERT_EQ(SourceForms().size(), 2u) << way.name;
    way.close(*Form);
    EXPECT_FALSE(Form->isVisible()) << way.name;
    EXPECT_TRUE(SourceForms().empty()) << way.name;
    EXPECT_EQ(Tray.Held.size(), 1u) << way.name;
    EXPECT_TRUE(timer->isActive()) << way.name;
    EXPECT_FALSE(Form->Options().Visible) << way.name;
    QTest::qWait(0);  // the closed source windows go
  }
  // Minimising is no hiding: the window keeps its place in the taskbar and the option stays.
  Form->show();
  Form->showMinimized();
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->Options().Visible);
}

// "&Tarvex 1.7" and a double click on the icon show the window from the tray and un-minimise it.
TEST_F(FormTest, TheTrayBringsTheWindowBack)
{
  ASSERT_FALSE(Form->isVisible());
  Tray.Mouse(TrayMsg::WM_LBUTTONDBLCLK);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->Options().Visible);
  Form->showMinimized();
  Item(*Form, "TrayTarvexItem")->trigger();
  EXPECT_FALSE(Form->isMinimized());
  EXPECT_TRUE(Form->isVisible());
}

// While the About box is open the tray menu does not open, a second About box or the Options
// dialog does not open, and the About box comes forward instead.
TEST_F(FormTest, TheModalGuardKeepsTheTrayMenuAndASecondDialogClosed)
{
  Dialog = [](TOptions&) { return false; };
  bool menuOpened = true, aboutInFront = false;
  std::size_t aboutBoxes = 0;
  QString aboutTitle;
  QTimer::singleShot(0, Form.get(), [&] {
    const auto boxes = AboutBoxes();
    if (boxes.size() != 1) return;
    auto other = OtherWindowInFront();
    Tray.Mouse(TrayMsg::WM_RBUTTONUP);
    menuOpened = TrayMenu(*Form).isVisible();
    aboutInFront = QTest::qWaitFor([&] { return QApplication::activeWindow() == boxes[0]; }, 5000);
    Item(*Form, "TrayAboutItem")->trigger();
    Item(*Form, "HelpAboutItem")->trigger();
    Item(*Form, "TrayOptionsItem")->trigger();
    Item(*Form, "MailOptionsItem")->trigger();
    aboutBoxes = AboutBoxes().size();
    aboutTitle = boxes[0]->windowTitle();
    boxes[0]->accept();
  });
  Item(*Form, "TrayAboutItem")->trigger();
  EXPECT_FALSE(menuOpened);
  EXPECT_TRUE(aboutInFront);
  EXPECT_EQ(aboutBoxes, 1u);
  EXPECT_TRUE(aboutTitle.contains(QStringLiteral("Tarvex 1.7"))) << aboutTitle.toStdString();
  EXPECT_EQ(OptionsRuns, 0);
  EXPECT_FALSE(Form->Modal());

  // With nothing open the menu opens.
  Tray.Mouse(TrayMsg::WM_RBUTTONUP);
  EXPECT_TRUE(TrayMenu(*Form).isVisible());
  TrayMenu(*Form).hide();
}

// "&Options..." of either menu: the dialog runs inside the guard; after OK the timer follows the
// new settings and a check runs when checking is on. The guard ends however the dialog ends.
TEST_F(FormTest, TheOptionsCommandRunsGuardedAndActsOnOK)
{
  WholeCheck(Server, ThreeMessages);
  bool modalDuringDialog = false;
  Dialog = [&](TOptions& Options) {
    modalDuringDialog = Form->Modal();
    Item(*Form, "TrayOptionsItem")->trigger();  // a second one does not open
    Options.CheckInterval = 9;
    return true;
  };
  MsgBoxTestHook::AnswerNext(IDOK);
  Item(*Form, "MailOptionsItem")->trigger();
  EXPECT_EQ(OptionsRuns, 1);
  EXPECT_TRUE(modalDuringDialog);
  EXPECT_FALSE(Form->Modal());
  EXPECT_EQ(Form->findChild<QTimer*>(QStringLiteral("Timer"))->interval(), 9 * 60 * 1000);
  EXPECT_EQ(Form->MailBox().Count(), 3);  // the check after OK
  EXPECT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);

  // Cancel: nothing follows. Checking off: OK arms nothing and checks nothing.
  Dialog = [](TOptions&) { return false; };
  Item(*Form, "TrayOptionsItem")->trigger();
  Dialog = [](TOptions& Options) {
    Options.Checking = false;
    return true;
  };
  Item(*Form, "TrayOptionsItem")->trigger();
  EXPECT_FALSE(Form->findChild<QTimer*>(QStringLiteral("Timer"))->isActive());
  EXPECT_EQ(Server.ConnectionCount(), 1u);

  // A dialog that fails still ends the guard.
  Dialog = [](TOptions&) -> bool { throw RegistryException("Failed to set data for 'Host'"); };
  EXPECT_THROW(Item(*Form, "MailOptionsItem")->trigger(), RegistryException);
  EXPECT_FALSE(Form->Modal());
  EXPECT_EQ(OptionsRuns, 4);
  ExpectNoServerProblems();
}

// Without a stand-in the command opens the real Options dialog, inside the guard.
TEST(OptionsCommand, OpensTheOptionsDialog)
{
  FakeTrayShell tray;
  QuietShell shell;
  TTarvexFormParts parts;
  parts.TrayShell = &tray;
  parts.Shell = &shell;
  parts.Options = std::make_unique<TOptions>();
  parts.Options->Host = "pop.example.org";
  parts.Options->CheckOnStartup = false;
  TTarvexForm form(std::move(parts));
  ASSERT_TRUE(form.FormCreate());
  bool shown = false, guarded = false;
  QTimer::singleShot(0, &form, [&] {
    if (!OptionsForm) return;
    shown = OptionsForm->isVisible();
    guarded = form.Modal();
    OptionsForm->reject();
  });
  form.findChild<QAction*>(QStringLiteral("TrayOptionsItem"))->trigger();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(guarded);
  EXPECT_FALSE(form.Modal());
  EXPECT_EQ(OptionsForm, nullptr);
}

// While a check waits for the server, the tray menu's "&Check New Mail" and "&Options..." are
// disabled; afterwards they are enabled again.
TEST_F(FormTest, TheTrayMenuFollowsACheckUnderWay)
{
  LoggedIn(Server).Expect("STAT").Pause(300).Line("+OK 0 0").Expect("QUIT").Line("+OK");
  bool checkEnabled = true, optionsEnabled = true;
  QTimer::singleShot(100, Form.get(), [&] {
    Tray.Mouse(TrayMsg::WM_RBUTTONUP);
    checkEnabled = Item(*Form, "TrayCheckItem")->isEnabled();
    optionsEnabled = Item(*Form, "TrayOptionsItem")->isEnabled();
    TrayMenu(*Form).hide();
  });
  MsgBoxTestHook::AnswerNext(IDOK);
  Form->CheckMail(true);
  EXPECT_FALSE(checkEnabled);
  EXPECT_FALSE(optionsEnabled);
  Tray.Mouse(TrayMsg::WM_RBUTTONUP);
  EXPECT_TRUE(Item(*Form, "TrayCheckItem")->isEnabled());
  EXPECT_TRUE(Item(*Form, "TrayOptionsItem")->isEnabled());
  TrayMenu(*Form).hide();
  ExpectNoServerProblems();
}

// The menus of the window's frame and the tray: captions, order, the default item, and the hints
// that show in the status bar (a separator shows a blank bar, not the status text).
TEST_F(FormTest, TheFrameMenusAndTheirHints)
{
  std::vector<std::string> tray;
  for (QAction* action : TrayMenu(*Form).actions()) {
    // "Sign in again…" shows only while a browser sign-in waits for the user.
    if (action->objectName() == QLatin1String("TraySignInItem")) {
      EXPECT_FALSE(action->isVisible());
      continue;
    }
    tray.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  }
  EXPECT_EQ(tray, (std::vector<std::string>{"&About...", "-", "&Tarvex 1.7", "&Options...", "-", "&Check New Mail", "-",
                                            "E&xit"}));
  EXPECT_EQ(TrayMenu(*Form).defaultAction(), Item(*Form, "TrayTarvexItem"));
  EXPECT_TRUE(Item(*Form, "TrayTarvexItem")->font().bold());

  std::vector<std::string> bar;
  for (QAction* action : Form->findChild<QMenuBar*>(QStringLiteral("MainMenu"))->actions())
    bar.push_back(action->text().toStdString());
  EXPECT_EQ(bar, (std::vector<std::string>{"&File", "&View", "&Message", "&Help"}));
  EXPECT_EQ(Form->findChild<QMenu*>(QStringLiteral("FileMenu"))->actions().back(), Item(*Form, "FileExitItem"));
  EXPECT_FALSE(Item(*Form, "HelpTopicsItem")->isEnabled());

  auto* statusBar = Form->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
  auto* menuBar = Form->findChild<QMenuBar*>(QStringLiteral("MainMenu"));
  const struct {
    QAction* item;
    const char* hint;
  } hints[] = {
      {Form->findChild<QMenu*>(QStringLiteral("HelpMenu"))->menuAction(), "Contains commands for displaying Help"},
      {Item(*Form, "HelpTopicsItem"), "Open Help"},
      {Item(*Form, "HelpN1Item"), " "},
      {Item(*Form, "HelpAboutItem"), "Display program information, version number and copyright"},
      {Item(*Form, "MailN2Item"), " "},
  };
  for (const auto& h : hints) {
    QStatusTipEvent tip(h.item->statusTip());
    QApplication::sendEvent(menuBar, &tip);
    EXPECT_EQ(statusBar->currentMessage(), QLatin1String(h.hint)) << h.item->objectName().toStdString();
  }
  EXPECT_TRUE(Item(*Form, "HelpN1Item")->isSeparator());
  QStatusTipEvent leave{QString()};
  QApplication::sendEvent(menuBar, &leave);
  EXPECT_TRUE(statusBar->currentMessage().isEmpty());
}

// Exit ends the event loop (every nested one too) and asks nothing.
TEST_F(FormTest, ExitEndsTheEventLoopWithoutAsking)
{
  int code = -1;
  QTimer::singleShot(0, Form.get(), [&] { Item(*Form, "FileExitItem")->trigger(); });
  code = QApplication::exec();
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Terminating());
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
}

// An error that escapes an event handler is shown in the unexpected-error box with its message
// and class, and the program goes on; the silent abort shows nothing.
TEST_F(FormTest, AnErrorThatEscapesAHandlerIsShownAndTheProgramGoesOn)
{
  ASSERT_NE(TTarvexApplication::Instance(), nullptr);
  const struct {
    const char* name;
    std::function<void()> handler;
    const char* shown;  // null: no box
  } cases[] = {
      {"std::runtime_error", [] { throw std::runtime_error("boom"); },
       "Unexpected error. boom. Exception std::runtime_error."},
      {"a class of the program", [] { throw RegistryException("Invalid data type for 'Host'"); },
       "Unexpected error. Invalid data type for 'Host'. Exception RegistryException."},
      {"no std::exception", [] { throw 7; }, "Unexpected error. . Exception int."},
      {"EAbort", [] { throw EAbort(); }, nullptr},
  };
  for (const auto& c : cases) {
    MsgBoxTestHook::Reset();
    MsgBoxTestHook::AnswerNext(IDOK);
    bool after = false;
    QTimer::singleShot(0, Form.get(), c.handler);
    QTimer::singleShot(20, Form.get(), [&] { after = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 5000)) << c.name;
    const auto boxes = MsgBoxTestHook::TakeRequests();
    if (!c.shown) {
      EXPECT_TRUE(boxes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].Text, QString::fromUtf8(c.shown)) << c.name;
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Tarvex 1.7")) << c.name;
    EXPECT_EQ(boxes[0].Flags, MB_ICONERROR) << c.name;
  }

  // A sender that cannot be decoded no longer reaches the handler: the timer's check completes
  // without a box and shows the field's raw text.
  MsgBoxTestHook::Reset();
  Form->Options().MessageBox = false;  // no "You have new mail." either
  WholeCheck(Server, {WithID("<a@x>"), {MakeHeaders("=?x?U?abc?=", "S", "D", "<bad@x>"), 10}});
  auto* timer = Form->findChild<QTimer*>(QStringLiteral("Timer"));
  timer->setSingleShot(true);
  timer->start(10);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Form->MailBox().Count() == 2 && Form->Busy() == 0; }, 10000));
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  EXPECT_EQ(Form->StatusText(), "Messages: 2");
  ExpectNoServerProblems();
}

// What the application object sets up for the whole program: its title, that closing the last
// window does not end it, and the hourglass of the long text operations, restored afterwards.
TEST(Application, SetsUpTheProgramWideBehaviour)
{
  EXPECT_EQ(ProgramTitle(), QStringLiteral("Tarvex 1.7"));
  // No display name of its own: X11 and Wayland would append one to every window title.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
  EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
  EXPECT_FALSE(QApplication::windowIcon().isNull());
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  try {
    Hourglass hourglass;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    throw std::runtime_error("decoding failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
