/*
 * Tests the properties dialog, where Fill turns raw message text into a caption (the decoded
 * subject) and a memo of the header lines with CR LF turned into LF. PropertiesFormPlace computes
 * where the dialog goes from the main window's position, the dialog's outer size and the work
 * area. ShowProperties runs the dialog modally. Since exec blocks, WhenModal queues the check
 * ahead of time, and that check has to end the dialog itself. Accepting returns 1 and every way of
 * cancelling returns 2.
 */
#include "windows/TX_Properties.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Finds the header memo by object name; callers use the result without a null check.
QPlainTextEdit* Memo(QWidget* Form)
{
  return Form->findChild<QPlainTextEdit*>("HeadersMemo");
}

// Runs Check on the modal dialog once it is up; Check must end it.
void WhenModal(std::function<void(TPropertiesForm&)> Check)
{
  // A zero-delay timer fires only once an event loop runs, here the modal loop of exec or
  // ShowProperties, so Check sees the dialog already up.
  QTimer::singleShot(0, [Check] {
    auto* form = qobject_cast<TPropertiesForm*>(QApplication::activeModalWidget());
    // If this fails, the lambda returns without running Check.
    ASSERT_NE(form, nullptr);
    Check(*form);
  });
}

// The memo shows the header lines as they stand, never the body; the caption is the decoded
// subject, not converted between code pages.
TEST(PropertiesFormTest, ShowsTheHeaderLinesOnly)
{
  struct Case {
    const char* Name;
    std::string Text;
    QString Caption;
    QString Memo;
  } cases[] = {
    {"header text of the check", "Subject: =?utf-8?Q?Caf=C3=A9?=\r\nFrom: a@example.org\r\n\r\n",
     QString::fromUtf8("Café"), "Subject: =?utf-8?Q?Caf=C3=A9?=\nFrom: a@example.org"},
    {"retrieved message", "Subject: Whole\r\nFrom: a@example.org\r\n\r\nSecret body\r\nSubject: not this\r\n",
     "Whole", "Subject: Whole\nFrom: a@example.org"},
    {"no empty line", "From: a@example.org\r\nSubject: Lone", "Lone", "From: a@example.org\nSubject: Lone"},
    {"no subject", "From: a@example.org\r\n\r\nbody", "", "From: a@example.org"},
    {"KOI8-R subject", "Subject: \xF0\xD2\xC9\xD7\xC5\xD4\r\n\r\n", QString::fromUtf8("ðÒÉ×ÅÔ"),
     QString::fromUtf8("Subject: ðÒÉ×ÅÔ")},
  };
  // Each case gets a fresh form, so the caption and memo never carry over. In "retrieved message"
  // the later "Subject: not this" lies in the body and must leave the caption as "Whole".
  for (const Case& c : cases) {
    TPropertiesForm form(QPoint(0, 111));
    form.Fill(c.Text);
    EXPECT_EQ(form.windowTitle(), c.Caption) << c.Name;
    EXPECT_EQ(Memo(&form)->toPlainText(), c.Memo) << c.Name;
    EXPECT_FALSE(Memo(&form)->toPlainText().contains("body")) << c.Name;
  }
}

TEST(PropertiesFormTest, Placement)
{
  const QSize outer(354, 414);
  const QRect work(0, 0, 1024, 738);
  struct Case {
    const char* Name;
    QPoint Main;
    QRect Work;
    QPoint Place;
  } cases[] = {
    {"below and right of the main window", {100, 50}, work, {120, 70}},
    {"main window near the right edge", {900, 50}, work, {1024 - 354, 70}},
    {"main window left of the work area", {-300, 50}, work, {0, 70}},
    {"main window above the top", {100, -200}, work, {120, 5}},
    {"main window low on the screen", {100, 600}, work, {120, 738 - 5 - 414}},
    {"work area that does not start at 0", {0, 0}, QRect(200, 30, 800, 600), {200, 35}},
    {"dialog larger than the work area", {0, 0}, QRect(0, 0, 300, 400), {300 - 354, 400 - 5 - 414}},
  };
  // As the cases show, the dialog goes 20 right of and 20 below the main window, so (100,50) gives
  // (120,70). It is then clamped to the work area with a 5-pixel margin at top and bottom, e.g.
  // bottom 738-5-414=319. The right and bottom limits win over the left and top, so a dialog
  // larger than the area gets (-54,-19).
  for (const Case& c : cases) EXPECT_EQ(PropertiesFormPlace(c.Main, outer, c.Work), c.Place) << c.Name;
}

// The real dialog against the screen's work area, with the main window partly off the screen at
// the top right; Escape in the memo ends it as Cancel.
TEST(PropertiesFormTest, ShownAgainstTheWorkAreaAndClosedByEscapeInTheMemo)
{
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  QRect placed;
  WhenModal([&](TPropertiesForm& form) {
    placed = form.frameGeometry();
    EXPECT_EQ(form.size(), QSize(354, 414));
    Memo(&form)->setFocus();
    QTest::keyClick(Memo(&form), Qt::Key_Escape);
  });
  // Blocks until the queued check presses Escape. The main window 10 left of the right edge is
  // pushed left until the frame meets that edge, and top-100+20 is raised to top+5.
  ShowProperties("Subject: Placed\r\n\r\n", QPoint(work.right() - 10, work.top() - 100));
  EXPECT_EQ(placed.x() + placed.width(), work.x() + work.width());
  EXPECT_EQ(placed.y(), work.top() + 5);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(PropertiesFormTest, ButtonsAndKeysEndTheDialog)
{
  struct Case {
    const char* Name;
    std::function<void(TPropertiesForm&)> Act;
    int Result;
  } cases[] = {
    {"OK", [](TPropertiesForm& f) { f.findChild<QPushButton*>("OKButton")->click(); }, 1},
    {"Enter", [](TPropertiesForm& f) { QTest::keyClick(&f, Qt::Key_Return); }, 1},
    {"Cancel", [](TPropertiesForm& f) { f.findChild<QPushButton*>("CancelButton")->click(); }, 2},
    {"Escape in the memo", [](TPropertiesForm& f) { QTest::keyClick(Memo(&f), Qt::Key_Escape); }, 2},
    {"Ctrl+W in the memo",
     [](TPropertiesForm& f) {
       f.activateWindow();  // the key acts in the active window, as when the user types
       // Without an active window, done(0) still ends the dialog so exec returns; that case then
       // yields 0 instead of 2.
       if (QTest::qWaitForWindowActive(&f)) QTest::keyClick(Memo(&f), Qt::Key_W, Qt::ControlModifier);
       else f.done(0);
     },
     2},
    {"close box", [](TPropertiesForm& f) { f.close(); }, 2},
  };
  for (const Case& c : cases) {
    TPropertiesForm form(QPoint(0, 111));
    form.Fill("Subject: s\r\n\r\n");
    // Queued before exec so the action runs inside exec's loop.
    WhenModal(c.Act);
    EXPECT_EQ(form.exec(), c.Result) << c.Name;
  }
}

} // namespace
