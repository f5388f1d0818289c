// The commands on messages when another mail program changed the mailbox between the check and
// the command: the real main window against a model server whose mailbox the test changes.
// Every command acts on the message the user chose, under the number it has now, or refuses;
// it never touches another message.
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "fakes/ModelPop3Server.h"
#include "windows/TX_Properties.h"
#include "windows/TX_Source.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <set>

namespace {

// Message "A", "B", ...: its own sender, subject, Message-ID, body and unique id. Without an ID
// the Message-ID line is left out.
ModelPop3Server::Message Mail(const std::string& Name, bool WithMessageID = true)
{
  std::string text = "From: Sender " + Name + " <" + Name + "@example.org>\r\nSubject: About " + Name +
                     "\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n";
  if (WithMessageID) text += "Message-ID: <" + Name + "@example.org>\r\n";
  return {text + "\r\nBody of " + Name + "\r\n", "uid-" + Name};
}

std::vector<ModelPop3Server::Message> Mails(std::initializer_list<const char*> Names)
{
  std::vector<ModelPop3Server::Message> list;
  for (const char* name : Names) list.push_back(Mail(name));
  return list;
}

// What another mail program did to the server's mailbox after the check.
enum class TChange { None, EarlierTaken, ChosenTaken, Appended };
const char* ChangeName(TChange Change)
{
  switch (Change) {
    case TChange::None: return "nothing changed";
    case TChange::EarlierTaken: return "a message before the chosen one taken off";
    case TChange::ChosenTaken: return "the chosen one taken off";
    case TChange::Appended: return "messages appended";
  }
  return "";
}

void Apply(TChange Change, std::vector<ModelPop3Server::Message>& Box)
{
  const auto named = [&Box](const std::string& Name) {
    return std::find_if(Box.begin(), Box.end(), [&](const auto& m) { return m.uid == "uid-" + Name; });
  };
  switch (Change) {
    case TChange::None: break;
    case TChange::EarlierTaken: Box.erase(named("A")); break;
    case TChange::ChosenTaken: Box.erase(named("C")); break;
    case TChange::Appended:
      Box.push_back(Mail("F"));
      Box.push_back(Mail("G"));
      break;
  }
}

std::vector<std::string> Uids(const std::vector<ModelPop3Server::Message>& Box)
{
  std::vector<std::string> uids;
  for (const auto& m : Box) uids.push_back(m.uid);
  return uids;
}

// The program's main window over a model server: A..E on the server, one check done.
struct World {
  explicit World(bool Uidl, std::vector<ModelPop3Server::Message> Box = Mails({"A", "B", "C", "D", "E"}))
  {
    MsgBoxTestHook::Reset();
    Server.messages = std::move(Box);
    if (!Uidl) {
      // A server without UIDL: the check keeps no unique ids, the commands confirm by header lines.
      Server.answersUidl = false;
      Server.capabilities = {"TOP", "PIPELINING", "USER"};
    }
    TTarvexFormParts parts;
    parts.TrayShell = &Tray;
    parts.Shell = &Shell;
    // No message boxes but the failures' boxes that the commands always show.
    parts.Options = TestServerOptions(Server.Port());
    parts.FetchWay = TFetchWay::Fastest;
    Form = std::make_unique<TTarvexForm>(std::move(parts));
    EXPECT_TRUE(Form->FormCreate());
    EXPECT_TRUE(Form->CheckMail(false));
    MsgBoxTestHook::TakeRequests();
  }
  ~World()
  {
    for (TSourceForm* form : SourceForms()) form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Form.reset();
    MsgBoxTestHook::Reset();
  }

  QTreeView& View() const { return *Form->findChild<QTreeView*>(QStringLiteral("MailView")); }

  // The row of the message with this name ("C"), or null.
  int Row(const std::string& Name) const
  {
    for (int i = 0; i < list_rows::RowCount(View()); ++i)
      if (list_rows::RowText(View(), i, 1).toStdString() == "About " + Name) return i;
    return -1;
  }

  // Selects the rows of these messages; the last one becomes the current row. The numbers of
  // the selected messages, in the list's order from the top.
  std::vector<int> Select(std::initializer_list<const char*> Names)
  {
    View().clearSelection();
    for (const char* name : Names) {
      const int row = Row(name);
      EXPECT_NE(row, -1) << name;
      if (row < 0) continue;
      list_rows::SelectRow(View(), row);
      list_rows::SetCurrentRow(View(), row);
    }
    std::vector<int> numbers;
    for (const int i : list_rows::SelectedRows(View())) numbers.push_back(Form->RowMessage(i)->Number());
    return numbers;
  }

  // The commands the server got after the mark, of the kinds that act on one message.
  std::vector<std::string> Acts(std::size_t From) const
  {
    std::vector<std::string> acts;
    for (std::size_t i = From; i < Server.Commands().size(); ++i) {
      const std::string& line = Server.Commands()[i];
      if (line.rfind("RETR ", 0) == 0 || line.rfind("DELE ", 0) == 0) acts.push_back(line);
    }
    return acts;
  }

  // The texts of the boxes shown since the last call.
  std::vector<std::string> Boxes() const
  {
    std::vector<std::string> texts;
    for (const TMsgBoxRequest& request : MsgBoxTestHook::TakeRequests()) {
      const bool question = request.Text == QString::fromUtf8(SDeleteOne) || request.Text == QString::fromUtf8(SDeleteMany);
      EXPECT_EQ(request.Flags, question ? 0x124u : MB_ICONWARNING) << request.Text.toStdString();
      texts.push_back(request.Text.toStdString());
    }
    return texts;
  }

  ModelPop3Server Server;
  FakeTrayShell Tray;
  QuietShell Shell;
  std::unique_ptr<TTarvexForm> Form;
};

// The number of a message on the server now, 0 when it is not there.
int NumberNow(const World& W, const std::string& Name)
{
  const auto uids = Uids(W.Server.messages);
  const auto at = std::find(uids.begin(), uids.end(), "uid-" + Name);
  return at == uids.end() ? 0 : static_cast<int>(at - uids.begin()) + 1;
}

std::string TextOf(const std::string& Name)
{
  return Mail(Name).text;
}

QByteArray FileBytes(const QString& Path)
{
  QFile file(Path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

std::string PdfText(const QString& Pdf)
{
  QProcess process;
  process.start(QStringLiteral("pdftotext"), {Pdf, QStringLiteral("-")});
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return "(no printout)";
  return process.readAllStandardOutput().toStdString();
}

// What a command produced for the chosen message: a window's text, a file's bytes, a printout's
// text, the properties' headers; empty when it produced nothing.
using TCommand = std::function<std::string(World&, int Number, QTemporaryDir&)>;

std::string OpenCommand(World& W, int Number, QTemporaryDir&)
{
  W.Form->OpenMessage(Number);
  return SourceForms().empty() ? std::string() : SourceForms().front()->Text();
}

std::string SaveCommand(World& W, int Number, QTemporaryDir& Folder)
{
  const QString path = Folder.filePath(QStringLiteral("saved.txt"));
  W.Form->SetSaveDialog([path](const QString&) { return path; });
  W.Form->SaveMessage(Number);
  return QFile::exists(path) ? FileBytes(path).toStdString() : std::string();
}

std::string PrintCommand(World& W, int Number, QTemporaryDir& Folder)
{
  const QString pdf = Folder.filePath(QStringLiteral("printed.pdf"));
  W.Form->SetPrintDialog([pdf](QPrinter& Printer) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(pdf);
    return true;
  });
  W.Form->PrintMessage(Number);
  return QFile::exists(pdf) ? PdfText(pdf) : std::string();
}

// Shows the properties of the current row: the headers the dialog shows, and the title of any
// other window that waited for an answer before it. The dialog is looked for until it shows: a
// window that did other work first (asked the server) still ends here.
std::string PropertiesShown(World& W)
{
  std::string shown = "(no dialog)", others;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<TPropertiesForm*>(modal);
    if (modal && !dialog) {
      others += " (before it: " + modal->windowTitle().toStdString() + ")";
      modal->close();
    }
    if (!dialog) return;
    look.stop();
    shown = dialog->findChild<QPlainTextEdit*>(QStringLiteral("HeadersMemo"))->toPlainText().toStdString();
    dialog->reject();
  });
  look.start();
  W.Form->FilePropertiesItemClick();
  return shown + others;
}

}  // namespace

// Open, save and print of message C, for every change and both kinds of server.
TEST(ChangedMailbox, CommandsOnOneMessageActOnTheChosenOneOrSayItIsGone)
{
  struct Command {
    const char* Name;
    TCommand Run;
    std::string (*Expected)(const std::string& Name);  // what it produces for that message
  };
  const Command commands[] = {
      {"open", OpenCommand, [](const std::string& Name) { return TextOf(Name); }},
      {"save", SaveCommand, [](const std::string& Name) { return TextOf(Name); }},
      {"print", PrintCommand, [](const std::string& Name) { return "Body of " + Name; }},
  };
  for (bool uidl : {true, false})
    for (TChange change : {TChange::None, TChange::EarlierTaken, TChange::ChosenTaken, TChange::Appended})
      for (const Command& command : commands) {
        SCOPED_TRACE(std::string(command.Name) + ", " + ChangeName(change) + (uidl ? ", UIDL" : ", no UIDL"));
        World w(uidl);
        QTemporaryDir folder;
        const int number = w.Select({"C"}).front();
        Apply(change, w.Server.messages);
        const std::vector<std::string> before = Uids(w.Server.messages);
        const std::size_t mark = w.Server.Commands().size();

        MsgBoxTestHook::AnswerNext(IDOK);
        const std::string produced = command.Run(w, number, folder);

        const int now = NumberNow(w, "C");
        if (now != 0) {
          // C itself, under the number it has now.
          EXPECT_NE(produced.find(command.Expected("C")), std::string::npos) << produced;
          for (const char* other : {"A", "B", "D", "E"})
            EXPECT_EQ(produced.find(command.Expected(other)), std::string::npos) << other;
          EXPECT_EQ(w.Acts(mark), std::vector<std::string>{"RETR " + std::to_string(now)});
          EXPECT_TRUE(w.Boxes().empty());
          EXPECT_EQ(w.Form->StatusText(), "Messages: 5");
        } else {
          // Gone: nothing retrieved, the row goes, the state and a box say why.
          EXPECT_EQ(produced, "");
          EXPECT_TRUE(w.Acts(mark).empty());
          EXPECT_EQ(w.Row("C"), -1);
          EXPECT_EQ(w.Form->MailBox().Count(), 4);
          EXPECT_EQ(w.Form->StatusText(), "The message is no longer on the server");
          EXPECT_EQ(w.Form->StateIcon(), "MBOX0E");
          EXPECT_EQ(w.Boxes(), std::vector<std::string>{"The message is no longer on the server."});
        }
        EXPECT_EQ(Uids(w.Server.messages), before);  // nothing deleted
        EXPECT_EQ(w.Form->Busy(), 0);
        if (w.Form->MailBox().Count() == 5 && now != 0) {
          // The row's text is C's, also after the next check.
          ASSERT_TRUE(w.Form->CheckMail(false));
          const TMailMessage* message = w.Form->RowMessage(w.Row("C"));
          ASSERT_NE(message, nullptr);
          EXPECT_NE(message->Text().find("Body of C"), std::string::npos);
          EXPECT_EQ(message->Text().find("Body of D"), std::string::npos);
        }
      }
}

// The properties of message C show the header lines the check read, whatever happened on the
// server since: the window talks to no server for them.
TEST(ChangedMailbox, PropertiesSendNothingToTheServer)
{
  for (bool uidl : {true, false})
    for (TChange change : {TChange::None, TChange::EarlierTaken, TChange::ChosenTaken, TChange::Appended}) {
      SCOPED_TRACE(std::string(ChangeName(change)) + (uidl ? ", UIDL" : ", no UIDL"));
      World w(uidl);
      w.Select({"C"});
      Apply(change, w.Server.messages);
      const std::size_t mark = w.Server.Commands().size();
      const std::string shown = PropertiesShown(w);
      EXPECT_NE(shown.find("Subject: About C"), std::string::npos) << shown;
      EXPECT_NE(shown.find("Message-ID: <C@example.org>"), std::string::npos) << shown;
      EXPECT_EQ(w.Server.Commands().size(), mark) << "a command reached the server";
      EXPECT_TRUE(w.Boxes().empty());
      EXPECT_EQ(w.Form->StatusText(), "Messages: 5");
      EXPECT_EQ(w.Form->Busy(), 0);
    }
}

// Deleting one message and two, for every change and both kinds of server: what is left on the
// server is what was there less the chosen ones that were still there.
TEST(ChangedMailbox, DeletingTakesOffTheChosenMessagesOnly)
{
  for (bool uidl : {true, false})
    for (TChange change : {TChange::None, TChange::EarlierTaken, TChange::ChosenTaken, TChange::Appended})
      for (const auto& chosen : {std::vector<std::string>{"C"}, std::vector<std::string>{"B", "C", "E"}}) {
        SCOPED_TRACE(std::to_string(chosen.size()) + " chosen, " + ChangeName(change) + (uidl ? ", UIDL" : ", no UIDL"));
        World w(uidl);
        w.View().clearSelection();
        for (const std::string& name : chosen) list_rows::SelectRow(w.View(), w.Row(name));
        Apply(change, w.Server.messages);
        std::vector<std::string> expected;
        std::set<std::string> stillThere;
        for (const std::string& uid : Uids(w.Server.messages))
          if (std::find(chosen.begin(), chosen.end(), uid.substr(4)) == chosen.end())
            expected.push_back(uid);
          else
            stillThere.insert(uid);
        const std::size_t mark = w.Server.Commands().size();

        MsgBoxTestHook::AnswerNext(IDYES);
        MsgBoxTestHook::AnswerNext(IDOK);
        w.Form->FileDeleteItemClick();

        EXPECT_EQ(Uids(w.Server.messages), expected);
        EXPECT_EQ(w.Acts(mark).size(), stillThere.size());  // one DELE for each, nothing else
        for (const std::string& name : chosen) EXPECT_EQ(w.Row(name), -1) << name;
        EXPECT_EQ(w.Form->MailBox().Count(), 5 - static_cast<int>(chosen.size()));
        std::vector<std::string> boxes = w.Boxes();
        ASSERT_FALSE(boxes.empty());
        boxes.erase(boxes.begin());  // the question
        if (change != TChange::ChosenTaken) {
          EXPECT_TRUE(boxes.empty());
          EXPECT_EQ(w.Form->StatusText(), "Messages: " + std::to_string(w.Form->MailBox().Count()));
        } else if (chosen.size() == 1) {
          EXPECT_EQ(boxes, std::vector<std::string>{"The message is no longer on the server."});
        } else {
          EXPECT_EQ(boxes, std::vector<std::string>{"No longer on the server: \"About C\"."});
          EXPECT_NE(w.Form->StateIcon(), "MBOX0E");  // all that was there was deleted
        }
        EXPECT_EQ(w.Form->Busy(), 0);
        // The rest of the list is the rest of the server, as the next check finds it.
        std::vector<std::string> listed;
        for (int i = 0; i < w.Form->MailBox().Count(); ++i) listed.push_back(w.Form->MailBox().Items(i).GetSubject());
        ASSERT_TRUE(w.Form->CheckMail(false));
        for (const std::string& subject : listed) {
          if (subject != "About A" || change != TChange::EarlierTaken) {
            EXPECT_NE(w.Row(subject.substr(6)), -1) << subject;
          }
        }
      }
}

// Where the server cannot confirm a message, Delete refuses and says why, and Open does not
// guess either. Here the server without UIDL refuses TOP for the chosen message.
TEST(ChangedMailbox, AMessageNothingCanConfirmIsNeitherDeletedNorOpened)
{
  {
    World w(false);
    w.Select({"C"});
    w.Server.refuse = "TOP 3 0";
    const std::size_t mark = w.Server.Commands().size();
    MsgBoxTestHook::AnswerNext(IDYES);
    MsgBoxTestHook::AnswerNext(IDOK);
    w.Form->FileDeleteItemClick();
    EXPECT_TRUE(w.Acts(mark).empty());
    EXPECT_EQ(w.Server.messages.size(), 5u);
    EXPECT_NE(w.Row("C"), -1);
    EXPECT_EQ(w.Form->StatusText(), SDeleteUnconfirmed);
    EXPECT_EQ(w.Form->StateIcon(), "MBOX0E");
    const auto boxes = w.Boxes();
    EXPECT_EQ(boxes, (std::vector<std::string>{SDeleteOne, std::string(SDeleteUnconfirmed) + "."}));
  }
  {
    // Several: the one that cannot be confirmed stays and is named; the others go.
    World w(false);
    w.Select({"B", "C", "D"});
    w.Server.refuse = "TOP 3 0";
    MsgBoxTestHook::AnswerNext(IDYES);
    MsgBoxTestHook::AnswerNext(IDOK);
    w.Form->FileDeleteItemClick();
    EXPECT_EQ(Uids(w.Server.messages), (std::vector<std::string>{"uid-A", "uid-C", "uid-E"}));
    EXPECT_NE(w.Row("C"), -1);
    EXPECT_EQ(w.Form->StatusText(), "Not deleted, as the server could not confirm them: \"About C\"");
    EXPECT_EQ(w.Boxes().back(), "Not deleted, as the server could not confirm them: \"About C\".");
  }
  {
    World w(false);
    w.Select({"C"});
    w.Server.refuse = "TOP 3 0";
    const std::size_t mark = w.Server.Commands().size();
    MsgBoxTestHook::AnswerNext(IDOK);
    EXPECT_FALSE(w.Form->OpenMessage(3));
    EXPECT_TRUE(w.Acts(mark).empty());
    EXPECT_TRUE(SourceForms().empty());
    EXPECT_EQ(w.Form->StatusText(), SOpenUnconfirmed);
  }
}

// Unchanged, a command costs one round trip more than before: UIDL n where the server gives
// unique ids, TOP n 0 where it does not; one UIDL for several messages.
TEST(ChangedMailbox, WhenNothingChangedOneCommandConfirms)
{
  for (bool uidl : {true, false}) {
    SCOPED_TRACE(uidl ? "UIDL" : "no UIDL");
    World w(uidl);
    std::size_t mark = w.Server.Commands().size();
    ASSERT_TRUE(w.Form->OpenMessage(3));
    std::vector<std::string> sent(w.Server.Commands().begin() + static_cast<long>(mark), w.Server.Commands().end());
    EXPECT_EQ(sent, (std::vector<std::string>{"USER alice", "PASS secret", uidl ? "UIDL 3" : "TOP 3 0", "RETR 3", "QUIT"}));

    mark = w.Server.Commands().size();
    MsgBoxTestHook::AnswerNext(IDYES);
    ASSERT_TRUE(w.Form->DeleteMessages({1, 2}));
    sent.assign(w.Server.Commands().begin() + static_cast<long>(mark), w.Server.Commands().end());
    const std::vector<std::string> confirm =
        uidl ? std::vector<std::string>{"UIDL"} : std::vector<std::string>{"TOP 1 0", "TOP 2 0"};
    std::vector<std::string> expected{"USER alice", "PASS secret"};
    expected.insert(expected.end(), confirm.begin(), confirm.end());
    expected.insert(expected.end(), {"DELE 2", "DELE 1", "QUIT"});
    EXPECT_EQ(sent, expected);
  }
}

// Two messages without a Message-ID: each opens its own window with its own text, and the
// second check gives neither the other's text.
TEST(ChangedMailbox, TwoMessagesWithoutAMessageIDOpenTwoWindows)
{
  for (bool uidl : {true, false}) {
    SCOPED_TRACE(uidl ? "UIDL" : "no UIDL");
    World w(uidl, {Mail("P", false), Mail("Q", false)});
    ASSERT_TRUE(w.Form->OpenMessage(1));
    ASSERT_TRUE(w.Form->OpenMessage(2));
    const auto forms = SourceForms();
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0]->Text(), Mail("P", false).text);
    EXPECT_EQ(forms[1]->Text(), Mail("Q", false).text);
    // Opening the first again brings its window forward: still two.
    ASSERT_TRUE(w.Form->OpenMessage(1));
    EXPECT_EQ(SourceForms().size(), 2u);

  }
  for (bool uidl : {true, false}) {
    // Only P was retrieved: the next check leaves Q with its header lines.
    SCOPED_TRACE(uidl ? "UIDL" : "no UIDL");
    World w(uidl, {Mail("P", false), Mail("Q", false)});
    ASSERT_TRUE(w.Form->OpenMessage(1));
    ASSERT_TRUE(w.Form->CheckMail(false));
    EXPECT_EQ(w.Form->MailBox().Items(0).Text(), Mail("P", false).text);
    EXPECT_FALSE(w.Form->MailBox().Items(1).Retrieved());
    EXPECT_EQ(w.Form->MailBox().Items(1).Text().find("Body of"), std::string::npos);
  }
}

// A timer check keeps the selection, the current row and the rows at the top of the view with
// their messages, whatever rows came and went; new rows are not selected.
TEST(ChangedMailbox, ATimerCheckKeepsTheSelectionTheCurrentRowAndTheScrollPosition)
{
  std::vector<ModelPop3Server::Message> box;
  for (int i = 0; i < 40; ++i) box.push_back(Mail("M" + std::to_string(100 + i)));
  World w(true, box);
  w.Form->SetSortDirect(1);  // by sender, ascending: M100 at the top
  w.Form->resize(600, 300);
  w.Form->show();
  QCoreApplication::processEvents();
  w.Select({"M120", "M125"});  // M125 current
  w.View().scrollTo(w.View().model()->index(w.Row("M118"), 0), QAbstractItemView::PositionAtTop);
  ASSERT_EQ(list_rows::TopRow(w.View()), w.Row("M118"));

  // Another program takes two messages off, one of them above the view, and two arrive.
  w.Server.messages.erase(w.Server.messages.begin() + 3);
  w.Server.messages.erase(w.Server.messages.begin() + 30);
  w.Server.messages.push_back(Mail("M050"));
  w.Server.messages.push_back(Mail("M1205"));  // between the selected rows
  w.Form->TimerTimer();

  ASSERT_EQ(w.Form->MailBox().Count(), 40);
  std::vector<std::string> selected;
  for (const int row : list_rows::SelectedRows(w.View())) selected.push_back(list_rows::RowText(w.View(), row, 1).toStdString());
  std::sort(selected.begin(), selected.end());
  EXPECT_EQ(selected, (std::vector<std::string>{"About M120", "About M125"}));
  EXPECT_EQ(list_rows::CurrentRow(w.View()), w.Row("M125"));
  EXPECT_EQ(list_rows::TopRow(w.View()), w.Row("M118"));
  EXPECT_EQ(w.Form->GetSelectedNumber(), -1);  // two selected
  w.Select({"M125"});
  EXPECT_EQ(w.Form->GetSelectedNumber(), 25);  // numbered as the check found it
}

// A check that finds the very same messages keeps the order the list was sorted in; whatever
// else the server holds now (another message in one's place, the same messages in another
// order, a message grown) is sorted afresh, by subject and by size alike.
TEST(ChangedMailbox, TheListIsSortedAfterEveryCheckWhateverChanged)
{
  // Sizes in another order than the subjects: the body's length goes by the name.
  const auto mail = [](const std::string& Name) {
    ModelPop3Server::Message message = Mail(Name);
    message.text += std::string(static_cast<std::size_t>((Name[0] * 7) % 11) * 10, 'x') + "\r\n";
    return message;
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<ModelPop3Server::Message>&)> change;
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](auto&) {}},
      {"another message in one's place", [&](auto& box) { box[1] = mail("Z"); }},
      {"the same messages in another order", [](auto& box) { std::reverse(box.begin(), box.end()); }},
      {"one message grown under its unique id", [](auto& box) { box[0].text += std::string(500, 'y') + "\r\n"; }},
  };
  for (const int column : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (column == 1 ? ", by subject" : ", by size"));
      World w(true, {mail("D"), mail("B"), mail("E"), mail("A"), mail("C")});
      w.Form->SetSortColumn(column);
      w.Form->SetSortDirect(1);
      for (int round = 0; round < 2; ++round) {  // the second check finds what the first left
        if (round == 0) c.change(w.Server.messages);
        ASSERT_TRUE(w.Form->CheckMail(false));
        ASSERT_EQ(list_rows::RowCount(w.View()), 5);
        std::vector<std::string> subjects;
        std::vector<std::int32_t> sizes;
        for (int row = 0; row < 5; ++row) {
          subjects.push_back(list_rows::RowText(w.View(), row, 1).toStdString());
          sizes.push_back(w.Form->RowMessage(row)->Size());
        }
        if (column == 1)
          EXPECT_TRUE(std::is_sorted(subjects.begin(), subjects.end())) << ::testing::PrintToString(subjects);
        else
          EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end())) << ::testing::PrintToString(sizes);
        std::vector<std::string> shown = subjects, held;
        for (const auto& message : w.Server.messages) held.push_back("About " + message.uid.substr(4));
        std::sort(shown.begin(), shown.end());
        std::sort(held.begin(), held.end());
        EXPECT_EQ(shown, held);
      }
    }
  }
}
