// The commands on the list's messages (open, save, delete, properties) in the real main window
// against a scripted POP3 server: one session per command, states, boxes, and what stays in the
// mailbox and the list.
#include "CommandsFixture.h"

#include "app/MessageOutput.h"
#include "app/TX_Consts.h"
#include "windows/TX_Properties.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtTest/QtTest>

namespace {

// Index n - 1 holds the message the server numbers n, which is how the deletion tests look up the
// message to confirm for each number (FourMessages[n - 1]).
const std::vector<ServerMessage> FourMessages = {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>"),
                                                 WithID("<d@x>")};

// Returns the whole file, or the marker "(no file)" if it cannot be opened, so a file that was
// never written fails the byte comparison with a readable value instead of matching an empty
// expectation.
QByteArray FileBytes(const QString& Path)
{
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

}  // namespace

TEST_F(CommandsTest, OpeningTwiceNeedsOneSession)
{
  Fill({WithID("<a@x>"), WithID("<b@x>")});
  const std::string whole = WholeText(WithID("<b@x>"), "Hello,\r\n\r\nBob\r\n");
  // The script is the second connection the server sees, after the one Fill makes: log in, confirm
  // message 2 by its id, answer RETR 2 with the whole text, then QUIT.
  Quit(Retr(Confirm(LoggedIn(Server), 2, WithID("<b@x>")), 2, whole));

  // Enter on the row opens it through the File menu's item.
  Select({2});
  QTest::keyClick(&KeyboardView(), Qt::Key_Return);
  const TMailMessage& message = Form->MailBox().Items(1);
  EXPECT_TRUE(message.Retrieved());
  EXPECT_EQ(message.Text(), whole);
  ASSERT_EQ(SourceForms().size(), 1u);
  EXPECT_EQ(SourceForms()[0]->Text(), whole);
  // No state of its own while the text downloads; the count once it is there.
  EXPECT_EQ(Tips(), (std::vector<std::string>{"Connecting to server...", "Authorization...", "Messages: 2"}));
  EXPECT_EQ(Form->StateIcon(), "MBOX2");

  // The second time the stored text is shown: no session.
  EXPECT_TRUE(Form->OpenMessage(2));
  EXPECT_EQ(Server.ConnectionCount(), 2u);  // the check and one retrieval
  EXPECT_EQ(SourceForms().size(), 1u);
  EXPECT_EQ(Form->Busy(), 0);
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  ExpectNoServerProblems();
}

// Each case scripts one connection. A refused RETR shows a warning box only when the MessageBox
// option is on; a refused login shows its reason in the status but no box even with boxes on.
TEST_F(CommandsTest, AFailedRetrievalShowsItsStateAndABoxOnlyWhenAsked)
{
  struct Case {
    const char* Name;
    bool RefuseLogin;
    bool MessageBox;
    const char* Status;
    std::vector<std::string> Boxes;
  };
  const Case cases[] = {
      {"RETR refused, boxes on", false, true, "Opening message failed", {"Opening message failed."}},
      {"RETR refused, boxes off", false, false, "Opening message failed", {}},
      {"login refused, boxes on", true, true, "Authorization failed: the server said: no", {}},
  };
  Fill({WithID("<a@x>")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The greeting and USER are accepted and PASS is refused; the expected status keeps only the
    // server's text after the bracketed code ("no").
    if (c.RefuseLogin) {
      Quit(Server.AddConnection()
               .Line("+OK ready")
               .Expect("USER alice")
               .Line("+OK")
               .Expect("PASS secret")
               .Line("-ERR [AUTH] no"));
    } else {
      Quit(Confirm(LoggedIn(Server), 1, WithID("<a@x>")).Expect("RETR 1").Line("-ERR no such message"));
    }
    Form->Options().MessageBox = c.MessageBox;
    // An answer is queued even for the cases that show no box, and Reset below clears what is left
    // so an unused answer cannot carry into the next case.
    MsgBoxTestHook::AnswerNext(IDOK);
    EXPECT_FALSE(Form->OpenMessage(1));
    std::vector<std::string> boxes;
    for (const TMsgBoxRequest& request : MsgBoxTestHook::TakeRequests()) {
      boxes.push_back(request.Text.toStdString());
      EXPECT_EQ(request.Flags, MB_ICONWARNING);
      EXPECT_EQ(request.Caption, QStringLiteral("Tarvex 1.7"));
    }
    MsgBoxTestHook::Reset();
    EXPECT_EQ(boxes, c.Boxes);
    EXPECT_EQ(Form->StatusText(), c.Status);
    EXPECT_EQ(Form->StateIcon(), "MBOX0E");
    EXPECT_FALSE(Form->MailBox().Items(0).Retrieved());
    EXPECT_TRUE(SourceForms().empty());
    EXPECT_EQ(Form->Busy(), 0);
  }
  ExpectNoServerProblems();
}

TEST_F(CommandsTest, DeletingFromTheBottomUpShrinksTheListOneLineAtATime)
{
  Fill(FourMessages);
  // Sorted by sender, descending: the rows read d, c, b, a; the selection's numbers read 4, 3, 2
  // from the top, so the bottom one (2) goes first.
  Select({2, 3, 4});
  Scenario& session = LoggedIn(Server);
  for (int n : {4, 3, 2}) Confirm(session, n, FourMessages[n - 1]);  // in the list's order
  // DELE follows the numbers upward, 2 then 3 then 4: the bottom row of the selection goes first,
  // after all three were confirmed.
  Quit(session.Expect("DELE 2").Line("+OK").Expect("DELE 3").Line("+OK").Expect("DELE 4").Line("+OK"));

  std::vector<std::pair<int, int>> shrinking;  // (rows left, DELE commands the server has seen)
  // On every removed row this records the rows left and the DELE commands received so far on the
  // second connection. The expected {3,1}, {2,2}, {1,3} means each row disappears right after its
  // own DELE, not all at the end.
  QObject::connect(View().model(), &QAbstractItemModel::rowsRemoved, [&] {
    const auto lines = Server.Received(1);
    const int deles = static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("DELE", 0) == 0; }));
    shrinking.emplace_back(RowCount(), deles);
  });
  // One question covers the whole selection of three.
  MsgBoxTestHook::AnswerNext(IDYES);
  QTest::keyClick(&KeyboardView(), Qt::Key_Delete);

  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QString::fromUtf8(SDeleteMany));
  EXPECT_EQ(boxes[0].Flags, 0x124u);
  EXPECT_EQ(shrinking, (std::vector<std::pair<int, int>>{{3, 1}, {2, 2}, {1, 3}}));
  EXPECT_EQ(Numbered(), (std::vector<std::pair<std::string, int>>{{"<a@x>", 1}}));
  EXPECT_EQ(Tips(), (std::vector<std::string>{"Connecting to server...", "Authorization...", "Deleting message...",
                                              "Messages: 1"}));
  EXPECT_EQ(Form->StateIcon(), "MBOX1");
  EXPECT_EQ(Form->Busy(), 0);
  ExpectNoServerProblems();
}

TEST_F(CommandsTest, TheSecondOfThreeDeletionsFailing)
{
  Fill(FourMessages);
  Form->SetSortDirect(1);  // rows a, b, c, d
  Select({1, 2, 3});
  Scenario& session = LoggedIn(Server);
  for (int n : {1, 2, 3}) Confirm(session, n, FourMessages[n - 1]);
  // With the rows ascending and 1..3 selected, DELE 3 goes first; the refused DELE 2 ends the
  // deletions, so DELE 1 is never sent and the session quits. The numbers left, 1, 2 and 4, become
  // 1, 2 and 3.
  Quit(session.Expect("DELE 3").Line("+OK").Expect("DELE 2").Line("-ERR locked"));
  MsgBoxTestHook::AnswerNext(IDYES);
  // The second answer is for the failure box that follows the refused DELE.
  MsgBoxTestHook::AnswerNext(IDOK);
  Form->FileDeleteItemClick();

  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, QString::fromUtf8(SDeleteMany));
  EXPECT_EQ(boxes[1].Text, QStringLiteral("Deleting message failed."));
  EXPECT_EQ(boxes[1].Flags, MB_ICONWARNING);
  // The first one is gone; the rest stay, numbered as the server numbers them after QUIT.
  EXPECT_EQ(Numbered(), (std::vector<std::pair<std::string, int>>{{"<a@x>", 1}, {"<b@x>", 2}, {"<d@x>", 3}}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"About <a@x>", "About <b@x>", "About <d@x>"}));
  EXPECT_EQ(Form->StatusText(), "Deleting message failed");
  EXPECT_EQ(Form->StateIcon(), "MBOX0E");
  EXPECT_EQ(Form->Busy(), 0);
  ExpectNoServerProblems();
}

TEST_F(CommandsTest, AnsweringNoOrAFailedLoginDeletesNothing)
{
  Fill(FourMessages);
  Select({1});
  MsgBoxTestHook::AnswerNext(IDNO);
  // Answering No sends nothing: the connection count stays at Fill's one.
  EXPECT_FALSE(Form->DeleteMessages({1}));
  auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, QString::fromUtf8(SDeleteOne));
  EXPECT_EQ(Server.ConnectionCount(), 1u);

  // A login refused at USER: the question is answered Yes, yet the failure reaches only the
  // status, and the queued IDOK stays unused until Reset.
  Quit(Server.AddConnection().Line("+OK ready").Expect("USER alice").Line("-ERR who?"));
  MsgBoxTestHook::AnswerNext(IDYES);
  MsgBoxTestHook::AnswerNext(IDOK);
  EXPECT_FALSE(Form->DeleteMessages({1}));
  EXPECT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);  // the question; no failure box
  EXPECT_EQ(Form->StatusText(), "Authorization failed: the server said: who?");
  EXPECT_EQ(Form->MailBox().Count(), 4);
  EXPECT_EQ(Form->Busy(), 0);
  MsgBoxTestHook::Reset();
  ExpectNoServerProblems();
}

TEST_F(CommandsTest, WhileACheckRunsTheServerCommandsAreDisabledAndRefuse)
{
  Fill({WithID("<a@x>"), WithID("<b@x>")});
  WholeCheck(Server, {WithID("<a@x>"), WithID("<b@x>")});
  Select({1});

  // Runs inside the check's first wait for the server.
  struct Seen {
    int Busy = -1;
    bool Open = true, Save = true, Print = true, Delete = true, PopupDelete = true, Properties = false;
    bool Deleted = true, Retrieved = true;
    std::size_t Boxes = 99;
  } seen;
  QTimer::singleShot(0, Form.get(), [&] {
    seen.Busy = Form->Busy();
    Form->FileMenuClick();
    seen.Open = Item("FileOpenItem").isEnabled();
    seen.Save = Item("FileSaveItem").isEnabled();
    seen.Print = Item("FilePrintItem").isEnabled();
    seen.Delete = Item("FileDeleteItem").isEnabled();
    seen.Properties = Item("FilePropertiesItem").isEnabled();
    // Emitting aboutToShow runs the popup's enabling handler without opening the menu.
    emit Form->findChild<QMenu*>(QStringLiteral("PopupMenu"))->aboutToShow();
    seen.PopupDelete = Item("PopupDeleteItem").isEnabled();
    MsgBoxTestHook::AnswerNext(IDYES);
    seen.Deleted = Form->DeleteMessages({1});
    seen.Retrieved = Form->RetrieveMessage(1);
    seen.Boxes = MsgBoxTestHook::TakeRequests().size();
    MsgBoxTestHook::Reset();
  });
  // The zero-delay timer fires while the check waits for the server, so the lambda sees the window
  // in the middle of the check.
  Check(false);

  EXPECT_EQ(seen.Busy, 1);
  EXPECT_FALSE(seen.Open);
  EXPECT_FALSE(seen.Save);
  EXPECT_FALSE(seen.Print);
  EXPECT_FALSE(seen.Delete);
  EXPECT_FALSE(seen.PopupDelete);
  EXPECT_TRUE(seen.Properties);  // needs no server
  EXPECT_FALSE(seen.Deleted);
  EXPECT_FALSE(seen.Retrieved);
  EXPECT_EQ(seen.Boxes, 0u);  // refused without a question
  // Fill's connection and the check's: the refused deletion and retrieval opened none.
  EXPECT_EQ(Server.ConnectionCount(), 2u);

  // Afterwards: enabled again for one row; Delete alone for two.
  Select({1});
  Form->FileMenuClick();
  EXPECT_TRUE(Item("FileOpenItem").isEnabled());
  EXPECT_TRUE(Item("FileDeleteItem").isEnabled());
  // With two rows Open and Properties are disabled, as they act on a single row, while Delete acts
  // on the whole selection.
  Select({1, 2});
  Form->FileMenuClick();
  EXPECT_FALSE(Item("FileOpenItem").isEnabled());
  EXPECT_FALSE(Item("FilePropertiesItem").isEnabled());
  EXPECT_TRUE(Item("FileDeleteItem").isEnabled());
  ExpectNoServerProblems();
}

TEST_F(CommandsTest, SavingWritesTheBytesConvertedFromTheListsCodePage)
{
  // A subject and body in KOI8-R ("Привет"); the list reads KOI8-R or the bytes as they are.
  const std::string koi8 = "\xF0\xD2\xC9\xD7\xC5\xD4";
  const std::string win1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";
  const ServerMessage message{MakeHeaders("Ivan", koi8, "Mon, 14 Dec 2026 09:00:00 +0000", "<k@x>"), 100};
  const std::string whole = WholeText(message, koi8 + ",\r\n\tworld\r\n");
  struct Case {
    int CharSet;
    QString Preset;
    std::string Bytes;
  };
  const Case cases[] = {
      {2, QStringLiteral("Привет.txt"), HeaderText({MakeHeaders("Ivan", win1251, "Mon, 14 Dec 2026 09:00:00 +0000",
                                                                "<k@x>")}) +
                                            win1251 + ",\r\n\tworld\r\n"},
      {-1, QStringLiteral("ðÒÉ×ÅÔ.txt"), whole},
  };
  Fill({message});
  // Only one RETR is scripted: the first case retrieves the text and keeps it on the message, the
  // second saves from it, so the server sees two connections in all.
  Quit(Retr(Confirm(LoggedIn(Server), 1, message), 1, whole));  // once: the text stays on the message
  for (const Case& c : cases) {
    SCOPED_TRACE(c.CharSet);
    Form->SetCharSet(c.CharSet);
    Select({1});
    MarkTray();
    // One file per code page, "2.txt" and "-1.txt", so the second case cannot read back what the
    // first wrote.
    const QString path = Folder.filePath(QString::number(c.CharSet) + QStringLiteral(".txt"));
    QString preset;
    std::size_t connectionsAtDialog = 0;
    Form->SetSaveDialog([&](const QString& Name) {
      preset = Name;
      connectionsAtDialog = Server.ConnectionCount();
      return path;
    });
    Item("PopupSaveItem").trigger();
    EXPECT_EQ(preset, c.Preset);
    // The dialog comes before the retrieval, which the first save makes and the second needs not.
    EXPECT_EQ(connectionsAtDialog, &c == &cases[0] ? 1u : 2u);
    EXPECT_EQ(FileBytes(path).toStdString(), c.Bytes);
    EXPECT_EQ(Tips().back(), "Messages: 1");
    // The save's own tip comes just before the count is restored.
    EXPECT_EQ(Tips()[Tips().size() - 2], "Printing message...");
    EXPECT_EQ(Form->StatusText(), "Messages: 1");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_EQ(Server.ConnectionCount(), 2u);
  ExpectNoServerProblems();
}

TEST_F(CommandsTest, CancellingTheSaveDialogOrAFileThatCannotBeWritten)
{
  const ServerMessage message = WithID("<a@x>");
  Fill({message});
  // An empty path is a cancelled dialog: SaveMessage returns false before any connection.
  Form->SetSaveDialog([](const QString&) { return QString(); });
  EXPECT_FALSE(Form->SaveMessage(1));
  EXPECT_EQ(Server.ConnectionCount(), 1u);  // nothing retrieved for a cancelled dialog

  // A file that cannot be created: the error passes on once the status and cursor are back.
  Quit(Retr(Confirm(LoggedIn(Server), 1, message), 1, WholeText(message, "Body\r\n")));
  // The folder "missing" does not exist under Folder, so creating the file fails after the text
  // was retrieved.
  Form->SetSaveDialog([this](const QString&) { return Folder.filePath(QStringLiteral("missing/a.txt")); });
  EXPECT_THROW(Form->SaveMessage(1), EFileWriteError);
  EXPECT_EQ(Form->StatusText(), "Messages: 1");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Form->Busy(), 0);

  // From the menu the error reaches the application's error handler, and the program goes on.
  MsgBoxTestHook::AnswerNext(IDOK);
  Select({1});
  // Triggering from a queued timer lets the exception leave the action inside event dispatch,
  // where the application's handler turns it into a box; no new connection is scripted, so this
  // save works from the text retrieved just before.
  QTimer::singleShot(0, &Item("FileSaveItem"), &QAction::trigger);
  QCoreApplication::processEvents();
  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("Unexpected error. Cannot create file"))) << boxes[0].Text.toStdString();
  EXPECT_TRUE(boxes[0].Text.endsWith(QStringLiteral("Exception EFileWriteError."))) << boxes[0].Text.toStdString();
  EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
  ExpectNoServerProblems();
}

// Path separators and the NUL character become underscores and ".txt" is appended, so
// "/etc/passwd" gives "_etc_passwd.txt" and an empty subject just ".txt"; dots stay as they are.
TEST(SaveFileNameTest, TheSubjectNamesAFileInTheDialogsFolder)
{
  struct Case {
    QString Subject, Preset;
  };
  const Case cases[] = {
      {QStringLiteral("Re: minutes"), QStringLiteral("Re: minutes.txt")},  // a colon stays; the dialog judges
      {QString(), QStringLiteral(".txt")},
      {QStringLiteral("../../.bashrc"), QStringLiteral(".._.._.bashrc.txt")},
      {QStringLiteral("/etc/passwd"), QStringLiteral("_etc_passwd.txt")},
      {QStringLiteral(".."), QStringLiteral("...txt")},
      {QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), QStringLiteral("a_b.txt")},
  };
  QTemporaryDir folder;
  for (const Case& c : cases) {
    const QString preset = SaveFileName(c.Subject);
    EXPECT_EQ(preset, c.Preset) << c.Subject.toStdString();
    // The real dialog proposes that very name in the folder it was opened in.
    const std::unique_ptr<QFileDialog> dialog = CreateSaveDialog(nullptr, folder.path(), preset);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(folder.path()).absolutePath());
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().front()).absolutePath(), QDir(folder.path()).absolutePath())
        << c.Subject.toStdString();
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  }
}

TEST_F(CommandsTest, ADoubleClickWithTwoRowsSelectedDoesNothing)
{
  Fill({WithID("<a@x>"), WithID("<b@x>")});
  Select({1, 2});
  // A double click with two rows selected must neither connect, open a source window, nor touch
  // the tray.
  emit View().doubleClicked(View().model()->index(0, 0));
  EXPECT_EQ(Server.ConnectionCount(), 1u);
  EXPECT_TRUE(SourceForms().empty());
  EXPECT_TRUE(Tray.Calls.empty());
  EXPECT_EQ(Form->StatusText(), "Messages: 2");

  // A number that is not in the mailbox fails visibly.
  EXPECT_FALSE(Form->OpenMessage(7));
  EXPECT_EQ(Form->StatusText(), "Opening message failed");
  EXPECT_EQ(Form->StateIcon(), "MBOX0E");
  ExpectNoServerProblems();
}

TEST_F(CommandsTest, PropertiesOfAMessageNeverRetrievedShowItsHeaders)
{
  const ServerMessage message = WithID("<a@x>");
  Fill({message});
  Select({1});
  QTreeView& view = KeyboardView();
  QString shown, caption;
  // The properties dialog is modal, so this timer runs inside its event loop: it reads the caption
  // and the headers memo and rejects the dialog to end it; if no such dialog is active both
  // strings stay empty and the checks fail.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TPropertiesForm*>(QApplication::activeModalWidget());
    if (!dialog) return;
    caption = dialog->windowTitle();
    shown = dialog->findChild<QPlainTextEdit*>(QStringLiteral("HeadersMemo"))->toPlainText();
    dialog->reject();
  });
  QTest::keyClick(&view, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(caption, QStringLiteral("About <a@x>"));
  QString headers = QString::fromStdString(message.Headers);
  // The memo holds plain lines, so the expected headers have CRLF turned into LF and both sides
  // are trimmed of the blank line's ends.
  headers.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(shown.trimmed(), headers.trimmed());
  // Properties work from the headers already in the mailbox: no connection beyond Fill's.
  EXPECT_EQ(Server.ConnectionCount(), 1u);
  EXPECT_TRUE(Tray.Calls.empty());
}
