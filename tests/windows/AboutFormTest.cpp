#include "windows/TX_About.h"

#include "platform/ProgramTitle.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const std::string kData = TARVEX_TEST_DATA "/version/";

class AboutFormTest : public testing::Test {
protected:
  void SetUp() override { SetProgramTitle(QStringLiteral("Tarvex 1.7")); }
};

QString Label(QWidget& Form, const char* Name)
{
  return Form.findChild<QLabel*>(Name)->text();
}

// Fixture files written apart from the program's own writer (tests/data/version/make_fixtures.py).
TEST_F(AboutFormTest, VersionValuesOfFixtureFiles)
{
  struct Case {
    const char* File;
    const char* Name;
    std::string Value;
  } cases[] = {
    {"no-block.bin", "FileDescription", "(default)"},
    {"no-block.bin", "Comments", "(default)"},
    // The first translation that has the string, not empty, gives it.
    {"comments-second.bin", "FileDescription", "First description"},
    {"comments-second.bin", "FileVersion", "2.3.4"},
    {"comments-second.bin", "Comments", "Second comments"},
    {"comments-second.bin", "LegalCopyright", "Second copyright"},
    {"comments-second.bin", "Missing", "(default)"},
    // A translation list without one whole entry: no string at all.
    {"short-translations.bin", "FileDescription", "(default)"},
    {"short-translations.bin", "Comments", "(default)"},
    {"not-there.bin", "FileDescription", "(default)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetVersionValue(kData + c.File, c.Name, "(default)"), c.Value) << c.File << " " << c.Name;
}

// The version block that the build stamps into the program.
TEST_F(AboutFormTest, VersionValuesOfTheBuiltProgram)
{
#ifdef TARVEX_EXECUTABLE
  const std::string program = TARVEX_EXECUTABLE;
  for (const char* name : {"FileDescription", "FileVersion", "LegalCopyright", "Comments"})
    EXPECT_NE(GetVersionValue(program, name, ""), "") << name;
  EXPECT_EQ(GetVersionValue(program, "FileVersion", ""), TARVEX_PROJECT_VERSION);
  // The labels cut their text at their edge: the program's own strings must fit in them whole.
  const auto form = CreateAboutForm(program);
  for (const char* name : {"ProductLabel", "VersionLabel", "CopyrightLabel", "CommentsLabel"}) {
    const QLabel* label = form->findChild<QLabel*>(name);
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << name << ": " << label->text().toStdString();
  }
#else
  GTEST_SKIP() << "the program is not part of this build";
#endif
}

TEST_F(AboutFormTest, FileWithoutBlockLeavesTheLabelsEmpty)
{
  const auto form = CreateAboutForm(kData + "no-block.bin");
  EXPECT_EQ(form->windowTitle(), "About 'Tarvex 1.7'");
  EXPECT_EQ(Label(*form, "ProductLabel"), "");
  EXPECT_EQ(Label(*form, "VersionLabel"), "Version ");
  EXPECT_EQ(Label(*form, "CopyrightLabel"), "");
  EXPECT_EQ(Label(*form, "CommentsLabel"), "");
  EXPECT_FALSE(form->findChild<QLabel*>("LogoImage")->pixmap().isNull());
}

// This test program carries a version block of its own (tests/windows/CMakeLists.txt), with a
// description too long for its label and markup that must show as text.
TEST_F(AboutFormTest, ShowAboutReadsTheProgramsOwnFile)
{
  QString product, version, comments;
  QSize productSize;
  QTimer::singleShot(0, [&] {
    auto* form = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "About 'Tarvex 1.7'");
    product = Label(*form, "ProductLabel");
    productSize = form->findChild<QLabel*>("ProductLabel")->size();
    version = Label(*form, "VersionLabel");
    comments = Label(*form, "CommentsLabel");
    form->findChild<QPushButton*>("OKButton")->click();
  });
  EXPECT_TRUE(ShowAbout());
  EXPECT_EQ(product, TARVEX_TEST_DESCRIPTION);
  EXPECT_EQ(productSize, QSize(315, 16));  // cut at the label's edge, one line
  EXPECT_EQ(version, "Version " TARVEX_PROJECT_VERSION);
  EXPECT_FALSE(comments.isEmpty());
}

// Escape presses OK; the close box gives false; a second request while the box is open brings
// that box forward and opens no other.
TEST_F(AboutFormTest, HowTheBoxEnds)
{
  struct Case {
    const char* Name;
    std::function<void(QDialog&)> Act;
    bool Result;
  } cases[] = {
    {"OK", [](QDialog& f) { f.findChild<QPushButton*>("OKButton")->click(); }, true},
    {"Escape", [](QDialog& f) { QTest::keyClick(&f, Qt::Key_Escape); }, true},
    {"close box", [](QDialog& f) { f.close(); }, false},
  };
  for (const Case& c : cases) {
    bool second = false;
    int boxes = 0;
    QTimer::singleShot(0, [&] {
      auto* form = qobject_cast<TAboutForm*>(QApplication::activeModalWidget());
      ASSERT_NE(form, nullptr);
      second = ShowAbout();
      for (QWidget* window : QApplication::topLevelWidgets()) boxes += qobject_cast<TAboutForm*>(window) != nullptr;
      c.Act(*form);
    });
    EXPECT_EQ(ShowAbout(), c.Result) << c.Name;
    EXPECT_TRUE(second) << c.Name;
    EXPECT_EQ(boxes, 1) << c.Name;
  }
}

} // namespace
