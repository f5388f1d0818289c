// The message list of the real main window: filling, sorting, the "&View" menu, the column
// headers, the code page of the texts and the list's own keys.
#include "FormFixture.h"

#include "app/TX_Consts.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QtTest/QtTest>

namespace {

struct Fields {
  std::string from, subject, date;
  int size = 100;
};

class MailViewTest : public FormTest {
protected:
  // Puts these messages (numbers 1..) into the window's mailbox and fills the list.
  void Show(const std::vector<Fields>& messages)
  {
    Form->MailBox().Clear();
    int number = 0;
    for (const Fields& f : messages) {
      ++number;
      Form->MailBox().Add(number, f.size, MakeHeaders(f.from, f.subject, f.date, "<" + std::to_string(number) + "@x>") + "\r\n");
    }
    Form->FillMailView();
  }
  // The row that shows the mailbox's message at Index.
  int RowOf(int Index) const
  {
    for (int row = 0; row < RowCount(); ++row)
      if (Form->RowMessage(row) == &Form->MailBox().Items(Index)) return row;
    return -1;
  }
  QAction* Item(const char* name) const { return Form->findChild<QAction*>(QLatin1String(name)); }
  QMenu* Menu(const char* name) const { return Form->findChild<QMenu*>(QLatin1String(name)); }
  // Opens a menu as the user would and closes it again, so that its opening handler runs.
  void Open(const char* name) const
  {
    QMenu* menu = Menu(name);
    menu->popup(QPoint(0, 0));
    menu->hide();
  }
  void ClickHeader(int column) const
  {
    QHeaderView* header = View().header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }
};

const std::vector<Fields> Senders = {
    {"alice", "one", "Mon", 5}, {"Carol", "two", "Tue", 700}, {"bob", "three", "Wed", 40}};

}  // namespace

TEST_F(MailViewTest, TheWindowAsItsFormBuildsIt)
{
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tarvex 1.7"));
  const char* captions[] = {"Sender", "Subject", "Date", "Size"};
  const int widths[] = {250, 250, 120, 65};
  ASSERT_EQ(View().model()->columnCount(), 4);
  for (int column = 0; column < 4; ++column) {
    EXPECT_EQ(View().model()->headerData(column, Qt::Horizontal).toString(), QLatin1String(captions[column]));
    EXPECT_EQ(View().header()->sectionSize(column), widths[column]);
  }
  EXPECT_EQ(View().selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(Form->StatusText(), "Messages: 0");
  EXPECT_EQ(TrayTip(), "Messages: 0");
  EXPECT_EQ(Form->StateIcon(), "MBOX0");
  EXPECT_EQ(Form->findChild<QTimer*>(QStringLiteral("Timer"))->interval(), 5 * 60 * 1000);

  // A highlighted item's hint takes the place of the status text; an empty hint brings it back.
  auto* bar = Form->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
  auto* text = Form->findChild<QLabel*>(QStringLiteral("StatusBarText"));
  const struct {
    const char* item;
    const char* hint;
  } hints[] = {
      {"ViewStatusBarItem", "Show or hide the status bar"},
      {"ViewSortSubjectItem", "Sort by subject"},
      {"ViewSortDirectItem", "Set sort order: ascending or descending"},
      {"ViewRefreshItem", "Refresh view"},
      {"ViewN1Item", " "},
      {"MailCheckItem", "Check for new mail"},
      {"MailReaderItem", "Launch external mail reader"},
      {"MailOptionsItem", "Change the Tarvex options"},
  };
  for (const auto& h : hints) {
    QStatusTipEvent tip(Item(h.item)->statusTip());
    QApplication::sendEvent(Form->findChild<QMenuBar*>(QStringLiteral("MainMenu")), &tip);
    EXPECT_EQ(bar->currentMessage(), QLatin1String(h.hint)) << h.item;
  }
  EXPECT_EQ(Menu("MailMenu")->menuAction()->statusTip(), QStringLiteral("Contains mail checking commands"));
  EXPECT_EQ(Menu("ViewMenu")->menuAction()->statusTip(),
            QStringLiteral("Contains the commands for customizing the window"));
  EXPECT_TRUE(Item("ViewN1Item")->isSeparator());
  Form->AppHint(QString());
  EXPECT_TRUE(bar->currentMessage().isEmpty());
  EXPECT_EQ(text->text(), QStringLiteral("Messages: 0"));
}

TEST_F(MailViewTest, FillReusesRowsDropsTheRestAndSelectsNothing)
{
  Show({{"a", "1", "d"}, {"b", "2", "d"}, {"c", "3", "d"}, {"d", "4", "d"}, {"e", "5", "d"}});
  SelectRow(0);
  SelectRow(4);

  Show({{"x", "new 1", "d"}, {"y", "new 2", "d"}, {"z", "new 3", "d"}});
  ASSERT_EQ(RowCount(), 3);
  EXPECT_TRUE(list_rows::SelectedRows(View()).empty());
  for (int i = 0; i < 3; ++i) {
    const int row = RowOf(i);
    ASSERT_NE(row, -1) << i;
    EXPECT_EQ(RowText(row, 1).toStdString(), "new " + std::to_string(i + 1));
  }
  // Sorted by sender, descending: z, y, x.
  EXPECT_EQ(Column(0), (std::vector<std::string>{"z", "y", "x"}));
}

TEST_F(MailViewTest, DefaultOrderIsBySenderDescendingWithoutRegardToCase)
{
  EXPECT_EQ(Form->SortColumn(), 0);
  EXPECT_EQ(Form->SortDirect(), -1);
  Show(Senders);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Carol", "bob", "alice"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"700 byte", "40 byte", "5 byte"}));
}

TEST_F(MailViewTest, CompareItemsByColumn)
{
  const struct {
    const char* name;
    Fields first, second;
    int column, direct, expected;
  } cases[] = {
      {"senders differing in case only", {"Alice <A@X>", "s", "d"}, {"alice <a@x>", "s", "d"}, 0, 1, 0},
      {"sender, descending", {"anna", "s", "d"}, {"bert", "s", "d"}, 0, -1, 1},
      {"decoded subject", {"x", "=?utf-8?Q?Zeta?=", "d"}, {"x", "alpha", "d"}, 1, 1, 1},
      {"date as text: Fri before Mon", {"x", "s", "Mon, 1 Jan 2024"}, {"x", "s", "Fri, 29 Dec 2023"}, 2, 1, 1},
      {"size as a number", {"x", "s", "d", 999}, {"x", "s", "d", 1000}, 3, 1, -1},
      {"size, descending", {"x", "s", "d", 999}, {"x", "s", "d", 1000}, 3, -1, 1},
      {"equal sizes", {"x", "s", "d", 7}, {"y", "t", "e", 7}, 3, -1, 0},
      {"no such column", {"a", "a", "a", 1}, {"b", "b", "b", 2}, 4, 1, 0},
  };
  for (const auto& c : cases) {
    Show({c.first, c.second});
    Form->SetSortDirect(c.direct);
    EXPECT_EQ(Form->CompareItems(RowOf(0), RowOf(1), c.column), c.expected) << c.name;
    EXPECT_EQ(Form->CompareItems(RowOf(1), RowOf(0), c.column), -c.expected) << c.name;
  }
}

// With no code page chosen the rows compare by the texts they show; in a Cyrillic code page by
// the decoded fields, where one that does not decode makes the rows equal.
TEST_F(MailViewTest, CompareItemsSwallowsAFieldThatDoesNotDecode)
{
  Show({{"anna", "s", "d", 1}, {"bert", "s", "d", 2}});
  Form->MailBox().Items(0).SetText("From: =?x?U?abc?=\r\n\r\n");
  EXPECT_EQ(Form->CompareItems(RowOf(0), RowOf(1), 0), 1);  // "anna" shown, before "bert", descending
  Form->SetCharSet(2);
  Show({{"anna", "s", "d", 1}, {"bert", "s", "d", 2}});
  // The text changes under the row, as it does when a message is retrieved.
  Form->MailBox().Items(0).SetText("From: =?x?U?abc?=\r\n\r\n");
  EXPECT_EQ(Form->CompareItems(RowOf(0), RowOf(1), 0), 0);
  EXPECT_EQ(Form->CompareItems(RowOf(0), RowOf(1), 3), 1);  // -1 times the direction -1
  Form->SetSortColumn(0);  // the sort goes through without an error
  EXPECT_EQ(RowCount(), 2);
  Form->SetCharSet(-1);  // the window stores its code page when it goes
}

TEST_F(MailViewTest, DatesSortAsTheirText)
{
  Show({{"a", "s", "Mon, 1 Jan 2024 10:00:00 +0000"}, {"b", "s", "Fri, 29 Dec 2023 10:00:00 +0000"}});
  Form->SetSortColumn(2);
  Form->SetSortDirect(1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "a"}));
}

TEST_F(MailViewTest, HeaderClicksChooseTheColumnThenReverse)
{
  Form->show();
  Show(Senders);
  ClickHeader(3);
  EXPECT_EQ(Form->SortColumn(), 3);
  EXPECT_EQ(Form->SortDirect(), -1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"Carol", "bob", "alice"}));  // 700, 40, 5

  ClickHeader(3);
  EXPECT_EQ(Form->SortDirect(), 1);
  EXPECT_EQ(Column(0), (std::vector<std::string>{"alice", "bob", "Carol"}));
  Open("ViewSortMenu");
  EXPECT_TRUE(Item("ViewSortDirectItem")->isChecked());
  EXPECT_TRUE(Item("ViewSortSizeItem")->isChecked());
  EXPECT_FALSE(Item("ViewSortFromItem")->isChecked());

  ClickHeader(1);  // another column keeps the direction
  EXPECT_EQ(Form->SortColumn(), 1);
  EXPECT_EQ(Form->SortDirect(), 1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"one", "three", "two"}));
}

TEST_F(MailViewTest, SortMenuItemsAndTheirChecks)
{
  Show(Senders);
  Item("ViewSortSubjectItem")->trigger();
  EXPECT_EQ(Form->SortColumn(), 1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"two", "three", "one"}));
  Item("ViewSortDirectItem")->trigger();
  EXPECT_EQ(Form->SortDirect(), 1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"one", "three", "two"}));

  // The checks follow the fields, however they were set.
  Form->SetSortColumn(2);
  Form->SetSortDirect(-1);
  Open("ViewSortMenu");
  EXPECT_TRUE(Item("ViewSortDateItem")->isChecked());
  EXPECT_FALSE(Item("ViewSortSubjectItem")->isChecked());
  EXPECT_FALSE(Item("ViewSortDirectItem")->isChecked());
}

TEST_F(MailViewTest, EncodingMenuOffersOnlyNoChange)
{
  for (const char* hidden : {"ViewDOSItem", "ViewWINItem", "ViewKOIItem", "ViewN11Item"})
    EXPECT_FALSE(Item(hidden)->isVisible()) << hidden;
  EXPECT_TRUE(Item("ViewNoItem")->isVisible());

  Form->SetCharSet(2);
  Open("ViewCharSetMenu");
  EXPECT_TRUE(Item("ViewKOIItem")->isChecked());
  EXPECT_FALSE(Item("ViewNoItem")->isChecked());
  Item("ViewNoItem")->trigger();
  EXPECT_EQ(Form->CharSet(), -1);
  Open("ViewCharSetMenu");
  EXPECT_TRUE(Item("ViewNoItem")->isChecked());
  EXPECT_FALSE(Item("ViewKOIItem")->isChecked());
}

TEST_F(MailViewTest, AKoi8rSubjectShowsInWindows1251)
{
  const std::string koi8r = "\xF0\xD2\xC9\xD7\xC5\xD4";  // "Привет" in KOI8-R
  Show({{"x", koi8r, "d"}, {"y", "=?KOI8-R?B?8NLJ18XU?=", "d"}});
  Form->SetCharSet(2);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Привет", "Привет"}));
  // "&No Change": as a mail reader reads them. The raw bytes name no charset and are no UTF-8,
  // so each is its Windows-1252 character; the encoded word names KOI8-R. (Rows by sender, y first.)
  Item("ViewNoItem")->trigger();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Привет", "ðÒÉ×ÅÔ"}));
}

TEST_F(MailViewTest, SizesCarryTheUsersThousandsSeparator)
{
  const struct {
    QLocale locale;
    std::vector<std::string> texts;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), {"1,234,567 byte", "1,000 byte", "999 byte", "1 byte"}},
      {QLocale(QLocale::German, QLocale::Germany), {"1.234.567 byte", "1.000 byte", "999 byte", "1 byte"}},
      {QLocale::c(), {"1,234,567 byte", "1,000 byte", "999 byte", "1 byte"}},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    Show({{"a", "s", "d", 999}, {"b", "s", "d", 1000}, {"c", "s", "d", 1234567}, {"d", "s", "d", 1}});
    Form->SetSortColumn(3);
    EXPECT_EQ(Column(3), c.texts) << c.locale.name().toStdString();
  }
  QLocale::setDefault(QLocale::system());
}

TEST_F(MailViewTest, SelectedNumberIsTheServerNumberNotTheRow)
{
  Show(Senders);  // rows: Carol (2), bob (3), alice (1)
  EXPECT_EQ(Form->GetSelectedNumber(), -1);
  SelectRow(0);
  EXPECT_EQ(Form->GetSelectedNumber(), 2);
  SelectRow(2);
  EXPECT_EQ(Form->GetSelectedNumber(), -1);
}

TEST_F(MailViewTest, StatusBarItemTogglesTheBarAndShowsItsState)
{
  auto* bar = Form->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
  Open("ViewMenu");
  EXPECT_TRUE(Item("ViewStatusBarItem")->isChecked());
  Item("ViewStatusBarItem")->trigger();
  EXPECT_TRUE(bar->isHidden());
  Open("ViewMenu");
  EXPECT_FALSE(Item("ViewStatusBarItem")->isChecked());
  Item("ViewStatusBarItem")->trigger();
  EXPECT_FALSE(bar->isHidden());
}

TEST_F(MailViewTest, RefreshRebuildsFromTheMailboxWithoutTheServer)
{
  Show(Senders);
  SelectRow(1);
  Form->MailBox().Delete(0);  // as a deletion leaves it, before the list is told
  Form->MailBox().Items(0).SetText(MakeHeaders("zed", "changed", "d", "<2@x>") + "\r\n");
  Item("ViewRefreshItem")->trigger();
  EXPECT_EQ(Column(0), (std::vector<std::string>{"zed", "bob"}));
  EXPECT_TRUE(list_rows::SelectedRows(View()).empty());
  EXPECT_EQ(Server.ConnectionCount(), 0u);
}

TEST_F(MailViewTest, KeysRunTheirCommandsAndAreConsumed)
{
  Show(Senders);
  KeyboardView().setCurrentIndex(View().model()->index(0, 0));
  QSignalSpy activated(&View(), &QTreeView::activated);

  // The real items of the commands, counted here instead of run.
  int opened = 0, deleted = 0, properties = 0;
  const auto command = [&](const char* name, int& count) {
    auto* item = Form->findChild<QAction*>(QLatin1String(name));
    QObject::disconnect(item, &QAction::triggered, Form.get(), nullptr);
    QObject::connect(item, &QAction::triggered, [&count] { ++count; });
  };
  command("FileOpenItem", opened);
  command("FileDeleteItem", deleted);
  command("FilePropertiesItem", properties);

  QTest::keyClick(&View(), Qt::Key_Return);
  QTest::keyClick(&View(), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(&View(), Qt::Key_Delete);
  QTest::keyClick(&View(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(properties, 1);
  // A command its menu disables (no row selected) does not run from the keyboard either.
  View().clearSelection();
  QTest::keyClick(&View(), Qt::Key_Return);
  QTest::keyClick(&View(), Qt::Key_Delete);
  QTest::keyClick(&View(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(properties, 1);
  // The key of a disabled item goes on to the list, which does nothing with it.
  const qsizetype passedOn = activated.count();

  // Other combinations keep their usual meaning in the list.
  QTest::keyClick(&View(), Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClick(&View(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(activated.count(), passedOn + 1);
  EXPECT_EQ(deleted, 1);
  QTest::keyClick(&View(), Qt::Key_Down);
  EXPECT_EQ(list_rows::CurrentRow(View()), 1);

  // F5 is a manual check.
  WholeCheck(Server, {WithID("<a@x>"), WithID("<b@x>"), WithID("<c@x>")});
  MsgBoxTestHook::AnswerNext(IDOK);
  QTest::keyClick(&View(), Qt::Key_F5);
  EXPECT_EQ(Form->MailBox().Count(), 3);
  ASSERT_EQ(MsgBoxTestHook::TakeRequests().size(), 1u);
  ExpectNoServerProblems();
}

// The rows sort by the texts they show, not by the encoded words they came from.
TEST_F(MailViewTest, RowsSortByTheDecodedTexts)
{
  Show({{"x", "=?UTF-8?Q?Beta?=", "d"}, {"y", "Alpha", "d"}, {"z", "=?ISO-8859-1?Q?Zulu?=", "d"}, {"w", "=?KOI8-R?B?4w==?=", "d"}});
  Form->SetSortColumn(1);
  Form->SetSortDirect(1);
  EXPECT_EQ(Column(1), (std::vector<std::string>{"Alpha", "Beta", "Zulu", "Ц"}));
}
