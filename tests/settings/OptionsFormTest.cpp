// The Options dialog, driven as a user drives it: the dialog runs modally through
// TOptions::Execute, and a queued call types, clicks and presses Enter or Esc in it. Message
// boxes are answered through the message box's test hook; the settings file is the private one
// that the test main gives each test.
#include "settings/TX_OptionsForm.h"

#include "platform/Autostart.h"
#include "platform/RegistryStore.h"
#include "settings/TX_Options.h"
#include "support/SettingsFile.h"
#include "OptionsDialog.h"
#include "windows/TX_MsgBox.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QTextDocument>
#include <QUrl>
#include <QGuiApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

void Touch(const QString& path)
{
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

std::string Stored(const std::string& name)
{
  RegistryStore store;
  return store.ReadString(name);
}

// Every field of the settings object, for comparing two of them whole.
auto Fields(const TOptions& o)
{
  return std::make_tuple(o.Host, o.Port, o.UserName, o.Password, o.Checking, o.CheckInterval, o.CheckOnStartup,
                         o.TimeOut, o.MessageBox, o.MessageBeep, o.ShowReader, o.MailReader, o.Visible,
                         o.ShowNotification, o.SignIn, o.RefreshToken);
}

// A click on the up (SubLine) or down (AddLine) arrow of the interval's scroll bar.
void ClickArrow(QScrollBar* bar, QStyle::SubControl arrow)
{
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.subControls = QStyle::SC_All;
  const QRect rect = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar);
  ASSERT_FALSE(rect.isEmpty()) << "the bar shows no such arrow";
  QTest::mouseClick(bar, Qt::LeftButton, {}, rect.center());
}

class OptionsFormTest : public testing::Test {
protected:
  void SetUp() override
  {
    QDir(QFileInfo(ConfigFile()).absolutePath()).removeRecursively();
    MsgBoxTestHook::Reset();
  }
  void TearDown() override { MsgBoxTestHook::Reset(); }

  // Settings with a server, as after a first run; saved, so the file holds them.
  static void Configure(TOptions& options)
  {
    options.Host = "pop.example.org";
    options.Port = "110";
    options.Security = 1;
    options.UserName = "anna";
    options.Password = "secret";
    options.Save();
  }
};

TEST_F(OptionsFormTest, OkStoresWhatTheUserEnteredAndSavesIt)
{
  TOptions options;
  Configure(options);
  QTemporaryDir dir;
  const QString reader = dir.filePath("mail reader");
  Touch(reader);

  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    EXPECT_EQ(form.windowTitle(), "Options");
    EXPECT_EQ(Edit(form, "HostEdit")->text(), "pop.example.org");
    EXPECT_EQ(Edit(form, "PasswordEdit")->text(), "secret");
    EXPECT_EQ(Edit(form, "PasswordEdit")->displayText(), "******");
    EXPECT_EQ(Edit(form, "PortEdit")->text(), "110");

    TypeInto(Edit(form, "HostEdit"), "mail.example.net");
    TypeInto(Edit(form, "UserEdit"), "bob smith");
    TypeInto(Edit(form, "PasswordEdit"), "pässword");
    TypeInto(Edit(form, "PortEdit"), "995");
    auto* timeout = Control<QSlider>(form, "TimeoutTrackBar");
    timeout->setFocus();
    QTest::keyClick(timeout, Qt::Key_End);
    EXPECT_EQ(Control<QLabel>(form, "TimeoutLabel2")->text(), "5 min");
    TypeInto(Edit(form, "IntervalEdit"), "45");
    Click(Check(form, "StartupCheck"));
    Click(Check(form, "MessageBeepCheck"));
    EXPECT_EQ(Check(form, "NotificationCheck")->text(), "Show &desktop notification");
    EXPECT_TRUE(Check(form, "NotificationCheck")->isChecked());
    Click(Check(form, "NotificationCheck"));
    Click(Check(form, "ShowReaderCheck"));
    TypeInto(Edit(form, "ReaderEdit"), "  " + reader + " ");
    PressKey(form, Qt::Key_Return);
  });

  ASSERT_TRUE(ok);
  EXPECT_EQ(options.Host, "mail.example.net");
  EXPECT_EQ(options.UserName, "bob smith");
  EXPECT_EQ(options.Password, "pässword");
  EXPECT_EQ(options.Port, "995");
  EXPECT_EQ(options.TimeOut, 300);
  EXPECT_TRUE(options.Checking);
  EXPECT_EQ(options.CheckInterval, 45);
  EXPECT_FALSE(options.CheckOnStartup);
  EXPECT_TRUE(options.MessageBox);
  EXPECT_FALSE(options.MessageBeep);
  EXPECT_FALSE(options.ShowNotification);
  EXPECT_TRUE(options.ShowReader);
  EXPECT_EQ(options.MailReader, reader.toStdString());   // without the blanks around it
  EXPECT_TRUE(options.Visible);
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  // Saved already: a fresh object reads the same settings.
  const TOptions reread;
  EXPECT_EQ(Fields(reread), Fields(options));
}

TEST_F(OptionsFormTest, CancelEscAndCloseLeaveTheObjectAndTheFileUntouched)
{
  const std::vector<std::pair<const char*, std::function<void(TOptionsForm&)>>> closers = {
    {"Cancel", [](TOptionsForm& form) { Click(Control<QPushButton>(form, "CancelButton")); }},
    {"Esc", [](TOptionsForm& form) { PressKey(form, Qt::Key_Escape); }},
    {"close button", [](TOptionsForm& form) { form.close(); }},
  };
  for (const auto& [how, close] : closers) {
    SCOPED_TRACE(how);
    TOptions options;
    Configure(options);
    options.ShowReader = true;
    options.MailReader = "/usr/bin/reader";
    options.Save();
    const auto before = Fields(options);
    const QByteArray file = FileBytes();
    ASSERT_FALSE(file.isEmpty());

    const bool ok = RunDialog(options, [&](TOptionsForm& form) {
      TypeInto(Edit(form, "HostEdit"), "other.example");
      TypeInto(Edit(form, "PortEdit"), "1");
      TypeInto(Edit(form, "IntervalEdit"), "99");
      Click(Check(form, "IntervalCheck"));
      Click(Check(form, "ShowReaderCheck"));
      Control<QSlider>(form, "TimeoutTrackBar")->setFocus();
      QTest::keyClick(Control<QSlider>(form, "TimeoutTrackBar"), Qt::Key_Home);
      close(form);
    });

    EXPECT_FALSE(ok);
    EXPECT_EQ(Fields(options), before);
    EXPECT_EQ(FileBytes(), file);
  }
}

// Each case changes one entry, presses Enter and either sees the box and the focus it names,
// the dialog staying open until Esc, or sees the dialog close and the entry stored.
struct ValidationCase {
  const char* name;
  std::function<void(TOptionsForm&)> enter;
  const char* message;   // nullptr: accepted
  const char* focus;     // the control at fault
  std::function<void(const TOptions&)> stored;
};

TEST_F(OptionsFormTest, OkChecksTheEntriesInTurn)
{
  const std::vector<ValidationCase> cases = {
    {"host of blanks",
     [](TOptionsForm& f) { TypeInto(Edit(f, "HostEdit"), "   "); },
     "Specify server name.", "HostEdit", nullptr},
    {"host with leading blanks",
     [](TOptionsForm& f) { TypeInto(Edit(f, "HostEdit"), "  pop.example.org "); },
     nullptr, nullptr, [](const TOptions& o) { EXPECT_EQ(o.Host, "  pop.example.org "); }},
    {"empty port",
     [](TOptionsForm& f) { TypeInto(Edit(f, "PortEdit"), ""); },
     "Enter valid port number.", "PortEdit", nullptr},
    {"port 0",
     [](TOptionsForm& f) { TypeInto(Edit(f, "PortEdit"), "0"); },
     nullptr, nullptr, [](const TOptions& o) { EXPECT_EQ(o.Port, "0"); }},
    {"largest 32-bit port",
     [](TOptionsForm& f) { TypeInto(Edit(f, "PortEdit"), "02147483647"); },
     nullptr, nullptr, [](const TOptions& o) { EXPECT_EQ(o.Port, "02147483647"); }},
    {"port beyond 32 bits",
     [](TOptionsForm& f) { TypeInto(Edit(f, "PortEdit"), "2147483648"); },
     "Enter valid port number.", "PortEdit", nullptr},
    {"empty interval",
     [](TOptionsForm& f) { TypeInto(Edit(f, "IntervalEdit"), ""); },
     "Enter valid time.", "IntervalEdit", nullptr},
    {"reader on, program of blanks",
     [](TOptionsForm& f) {
       Click(Check(f, "ShowReaderCheck"));
       TypeInto(Edit(f, "ReaderEdit"), "  ");
     },
     "Select external reader.", "ReaderEdit", nullptr},
    {"reader off, no program",
     [](TOptionsForm&) {},
     nullptr, nullptr, [](const TOptions& o) { EXPECT_FALSE(o.ShowReader); EXPECT_EQ(o.MailReader, ""); }},
    {"host checked before port",
     [](TOptionsForm& f) {
       TypeInto(Edit(f, "PortEdit"), "");
       TypeInto(Edit(f, "HostEdit"), "");
     },
     "Specify server name.", "HostEdit", nullptr},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    MsgBoxTestHook::Reset();
    TOptions options;
    Configure(options);
    const auto before = Fields(options);
    const QByteArray file = FileBytes();
    MsgBoxTestHook::AnswerNext(IDOK);

    const bool ok = RunDialog(options, [&](TOptionsForm& form) {
      c.enter(form);
      PressKey(form, Qt::Key_Return);
      if (!c.message) return;
      EXPECT_TRUE(form.isVisible()) << "the dialog closed";
      ASSERT_NE(form.focusWidget(), nullptr);
      EXPECT_EQ(form.focusWidget()->objectName(), c.focus);
      PressKey(form, Qt::Key_Escape);
    });

    const std::vector<TMsgBoxRequest> boxes = MsgBoxTestHook::TakeRequests();
    if (c.message) {
      EXPECT_FALSE(ok);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].Text, c.message);
      EXPECT_EQ(boxes[0].Caption, "Options");
      EXPECT_EQ(boxes[0].Flags, MB_ICONERROR);
      EXPECT_EQ(Fields(options), before);
      EXPECT_EQ(FileBytes(), file);
    } else {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(boxes.empty());
      c.stored(options);
      EXPECT_EQ(Fields(TOptions()), Fields(options));   // and saved
    }
  }
}

TEST_F(OptionsFormTest, PortAndIntervalTakeOnlyDigits)
{
  TOptions options;
  Configure(options);
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    QLineEdit* port = Edit(form, "PortEdit");
    TypeInto(port, "8a-0 x!1");
    EXPECT_EQ(port->text(), "801");
    QTest::keyClick(port, Qt::Key_Backspace);
    Type(port, "-z9");
    EXPECT_EQ(port->text(), "809");
    QTest::keyClick(port, Qt::Key_Home);
    QTest::keyClick(port, Qt::Key_Delete);
    EXPECT_EQ(port->text(), "09");

    QLineEdit* interval = Edit(form, "IntervalEdit");
    TypeInto(interval, "-1b2");
    EXPECT_EQ(interval->text(), "12");
    Type(interval, "345");   // three characters at most
    EXPECT_EQ(interval->text(), "123");
    PressKey(form, Qt::Key_Return);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(options.Port, "09");
  EXPECT_EQ(options.CheckInterval, 120);
}

TEST_F(OptionsFormTest, PastedTextPassesTheSameFilterAsTypedText)
{
  // What each edit holds after the paste; the interval edit holds three digits.
  const struct {
    const char* pasted;
    const char* port;
    const char* interval;
  } cases[] = {
      {"-5", "5", "5"},
      {"0x6E", "06", "06"},
      {" 995 ", "995", "995"},
      {"pop3", "3", "3"},
      {"12", "12", "12"},
      {"1 2 3 4", "1234", "123"},
      {"\t60\n", "60", "60"},
  };
  for (const auto& c : cases) {
    TOptions options;
    Configure(options);
    RunDialog(options, [&](TOptionsForm& form) {
      for (const char* name : {"PortEdit", "IntervalEdit"}) {
        const std::string expected = std::string(name) == "PortEdit" ? c.port : c.interval;
        QLineEdit* edit = Edit(form, name);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);  // paste over the selection
        EXPECT_EQ(edit->text().toStdString(), expected) << name << " " << c.pasted;
        // Typing after the paste goes on where the pasted digits end, as far as there is room.
        Type(edit, "7");
        const std::string typed = std::string(name) == "IntervalEdit" && expected.size() >= 3 ? expected : expected + "7";
        EXPECT_EQ(edit->text().toStdString(), typed) << name << " " << c.pasted;
      }
      PressKey(form, Qt::Key_Escape);
    });
  }
}

TEST_F(OptionsFormTest, OkWritesBackOnlyTheTextsTheUserChangedByteForByte)
{
  // Bytes that are no UTF-8 show as other characters; left alone, they stay as they were.
  TOptions options;
  Configure(options);
  options.Host = "mail\xff\xfe.example.org";
  options.UserName = "j\xe9r\xf4me";
  options.Password = "p\x80ss\xc3";
  options.ShowReader = true;
  options.MailReader = "/opt/\xe9l\xe8ve/reader";
  options.Save();
  const auto before = Fields(options);
  ASSERT_TRUE(RunDialog(options, [&](TOptionsForm& form) { PressKey(form, Qt::Key_Return); }));
  EXPECT_EQ(Fields(options), before);
  TOptions reread;
  EXPECT_EQ(Fields(reread), before);

  // A changed field is written; the others stay byte for byte.
  ASSERT_TRUE(RunDialog(options, [&](TOptionsForm& form) {
    TypeInto(Edit(form, "UserEdit"), "jerome");
    PressKey(form, Qt::Key_Return);
  }));
  EXPECT_EQ(options.UserName, "jerome");
  EXPECT_EQ(options.Host, "mail\xff\xfe.example.org");
  EXPECT_EQ(options.Password, "p\x80ss\xc3");
  EXPECT_EQ(options.MailReader, "/opt/\xe9l\xe8ve/reader");
}

TEST_F(OptionsFormTest, StoredIntervalIsShownAndStoredWithinRange)
{
  struct Case {
    int stored;
    const char* shown;
    int barPosition;
    int afterOk;
  };
  const Case cases[] = {
    {5, "5", 115, 5},
    {0, "1", 119, 1},        // the bar's position writes the edit back
    {-7, "1", 119, 1},
    {500, "500", 0, 120},    // the bar stays at 0, so the edit keeps the number
    {1000, "1000", 0, 120},  // shown whole, though only three digits can be typed
    {120, "120", 0, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TOptions options;
    Configure(options);
    options.CheckInterval = c.stored;
    const bool ok = RunDialog(options, [&](TOptionsForm& form) {
      EXPECT_EQ(Edit(form, "IntervalEdit")->text(), c.shown);
      EXPECT_EQ(Control<QScrollBar>(form, "IntervalBar")->value(), c.barPosition);
      PressKey(form, Qt::Key_Return);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(options.CheckInterval, c.afterOk);
    EXPECT_EQ(Stored("CheckInterval"), std::to_string(c.afterOk));
  }
}

TEST_F(OptionsFormTest, StoredTimeOutIsShownAsTrackBarStepsOfFifteenSeconds)
{
  struct Case {
    int stored;
    int position;
    const char* label;
    int afterOk;
  };
  const Case cases[] = {
    {60, 4, "1 min", 60},
    {7, 1, "15 sec", 15},
    {1000, 20, "5 min", 300},
    {75, 5, "1 min 15 sec", 75},
    {29, 1, "15 sec", 15},
    {-45, 1, "15 sec", 15},
    {15, 1, "15 sec", 15},   // the bar's first position: the label is filled all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TOptions options;
    Configure(options);
    options.TimeOut = c.stored;
    const bool ok = RunDialog(options, [&](TOptionsForm& form) {
      EXPECT_EQ(Control<QSlider>(form, "TimeoutTrackBar")->value(), c.position);
      EXPECT_EQ(Control<QLabel>(form, "TimeoutLabel2")->text(), c.label);
      PressKey(form, Qt::Key_Return);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(options.TimeOut, c.afterOk);
    EXPECT_EQ(Stored("TimeOut"), std::to_string(c.afterOk));
  }
}

TEST_F(OptionsFormTest, DurationToStrNamesTheNonZeroParts)
{
  const std::pair<int, const char*> cases[] = {
    {15000, "15 sec"}, {60000, "1 min"}, {75000, "1 min 15 sec"}, {300000, "5 min"},
    {3600000, "1 h"}, {3615000, "1 h 15 sec"}, {7275000, "2 h 1 min 15 sec"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(TOptionsForm::DurationToStr(duration), text) << duration;
}

TEST_F(OptionsFormTest, ArrowClickStepsFromTheTypedNumber)
{
  struct Case {
    const char* name;
    int stored;
    const char* typed;   // nullptr: the edit as the dialog filled it
    QStyle::SubControl arrow;
    const char* shown;
  };
  const Case cases[] = {
    {"up from the stored number", 5, nullptr, QStyle::SC_ScrollBarSubLine, "6"},
    {"down from the stored number", 5, nullptr, QStyle::SC_ScrollBarAddLine, "4"},
    {"up from a typed number", 5, "7", QStyle::SC_ScrollBarSubLine, "8"},
    {"down from a typed number", 5, "7", QStyle::SC_ScrollBarAddLine, "6"},
    {"up from 120 stays", 120, nullptr, QStyle::SC_ScrollBarSubLine, "120"},
    {"down from 1 stays", 1, nullptr, QStyle::SC_ScrollBarAddLine, "1"},
    {"down from a typed 1", 5, "1", QStyle::SC_ScrollBarAddLine, "1"},
    {"up from a typed 300", 5, "300", QStyle::SC_ScrollBarSubLine, "120"},
    {"down from a stored 500 stays", 500, nullptr, QStyle::SC_ScrollBarAddLine, "500"},
    {"no number: the bar's own step", 5, "", QStyle::SC_ScrollBarSubLine, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOptions options;
    Configure(options);
    options.CheckInterval = c.stored;
    const bool ok = RunDialog(options, [&](TOptionsForm& form) {
      QLineEdit* interval = Edit(form, "IntervalEdit");
      if (c.typed) TypeInto(interval, c.typed);
      QWidget* focus = form.focusWidget();
      ClickArrow(Control<QScrollBar>(form, "IntervalBar"), c.arrow);
      EXPECT_EQ(interval->text(), c.shown);
      EXPECT_EQ(form.focusWidget(), focus) << "the bar took the focus";
      PressKey(form, Qt::Key_Escape);
    });
    EXPECT_FALSE(ok);
  }

  // Clicks in a row go on from the text the previous click wrote.
  TOptions options;
  Configure(options);
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    TypeInto(Edit(form, "IntervalEdit"), "10");
    for (int i = 0; i < 3; ++i) ClickArrow(Control<QScrollBar>(form, "IntervalBar"), QStyle::SC_ScrollBarSubLine);
    ClickArrow(Control<QScrollBar>(form, "IntervalBar"), QStyle::SC_ScrollBarAddLine);
    PressKey(form, Qt::Key_Return);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(options.CheckInterval, 12);
}

// Only the periodic check box switches the interval controls; the startup box leaves them.
TEST_F(OptionsFormTest, IntervalControlsFollowThePeriodicCheckBoxOnly)
{
  const std::pair<bool, bool> cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& [checking, onStartup] : cases) {
    SCOPED_TRACE(testing::Message() << "Checking " << checking << ", CheckOnStartup " << onStartup);
    TOptions options;
    Configure(options);
    options.Checking = checking;
    options.CheckOnStartup = onStartup;
    const bool ok = RunDialog(options, [&](TOptionsForm& form) {
      QLineEdit* interval = Edit(form, "IntervalEdit");
      auto* bar = Control<QScrollBar>(form, "IntervalBar");
      const auto expectEnabled = [&](bool enabled) {
        EXPECT_EQ(interval->isEnabled(), enabled);
        EXPECT_EQ(bar->isEnabled(), enabled);
        const QPalette standard = QApplication::palette(interval);
        EXPECT_EQ(interval->palette().color(QPalette::Base),
                  standard.color(QPalette::Active, enabled ? QPalette::Base : QPalette::Button));
      };
      EXPECT_EQ(Check(form, "IntervalCheck")->isChecked(), checking);
      expectEnabled(checking);
      Click(Check(form, "StartupCheck"));
      Click(Check(form, "StartupCheck"));
      Click(Check(form, "StartupCheck"));
      expectEnabled(checking);
      Click(Check(form, "IntervalCheck"));
      expectEnabled(!checking);
      EXPECT_TRUE(Control<QLabel>(form, "IntervalLabel")->isEnabled());
      PressKey(form, Qt::Key_Return);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(options.Checking, !checking);
    EXPECT_EQ(options.CheckOnStartup, !onStartup);
  }
}

// With periodic checking off, an interval that is no number is still refused; the edit is then
// opened so that the user can mend it, and the box keeps the user's choice.
TEST_F(OptionsFormTest, BadIntervalWithCheckingOffCanBeSeenAndMended)
{
  TOptions options;
  Configure(options);
  MsgBoxTestHook::AnswerNext(IDOK);
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    QLineEdit* interval = Edit(form, "IntervalEdit");
    TypeInto(interval, "");
    Click(Check(form, "IntervalCheck"));
    ASSERT_FALSE(interval->isEnabled());
    PressKey(form, Qt::Key_Return);

    const std::vector<TMsgBoxRequest> boxes = MsgBoxTestHook::TakeRequests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Enter valid time.");
    ASSERT_TRUE(form.isVisible());
    EXPECT_TRUE(interval->isEnabled());
    EXPECT_TRUE(Control<QScrollBar>(form, "IntervalBar")->isEnabled());
    EXPECT_EQ(form.focusWidget(), interval);
    EXPECT_FALSE(Check(form, "IntervalCheck")->isChecked());

    Type(form.focusWidget(), "9");
    PressKey(form, Qt::Key_Return);
  });
  ASSERT_TRUE(ok);
  EXPECT_FALSE(options.Checking);
  EXPECT_EQ(options.CheckInterval, 9);
  EXPECT_EQ(Stored("CheckInterval"), "9");
  EXPECT_EQ(Stored("Checking"), "0");
}

TEST_F(OptionsFormTest, ReaderControlsAndTheFileDialog)
{
  QTemporaryDir dir;
  const QString program = dir.filePath("reader");
  Touch(program);
  const QString link = dir.filePath("reader link");
  ASSERT_TRUE(QFile::link(program, link));

  TOptions options;
  Configure(options);
  options.MailReader = "/old/reader";
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    QLineEdit* reader = Edit(form, "ReaderEdit");
    auto* browse = Control<QPushButton>(form, "ReaderButton");
    const auto expectEnabled = [&](bool enabled) {
      EXPECT_EQ(Control<QLabel>(form, "ReaderLabel")->isEnabled(), enabled);
      EXPECT_EQ(reader->isEnabled(), enabled);
      EXPECT_EQ(browse->isEnabled(), enabled);
    };
    expectEnabled(false);
    EXPECT_EQ(reader->text(), "/old/reader");
    Click(Check(form, "ShowReaderCheck"));
    expectEnabled(true);

    // The file dialog, answered as the user would: first cancelled, then a link chosen, which
    // comes back as the link itself.
    const auto answerFileDialog = [&](const QString& choice) {
      // A timer, not a posted call: this runs inside a queued call already.
      QTimer::singleShot(0, &form, [choice] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || dialog->objectName() != "ReaderDialog") {
          ADD_FAILURE() << "the reader's file dialog is not open";
          if (modal) modal->close();
          return;
        }
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        if (choice.isEmpty()) {
          dialog->reject();
          return;
        }
        // The path written into the name box, then Enter.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name) {
          ADD_FAILURE() << "the file dialog has no name box";
          dialog->reject();
          return;
        }
        name->setText(choice);
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible()) {
          ADD_FAILURE() << "the file dialog refused " << choice.toStdString();
          dialog->reject();
        }
      });
      Click(browse);
    };
    answerFileDialog(QString());
    EXPECT_EQ(reader->text(), "/old/reader");
    answerFileDialog(link);
    EXPECT_EQ(reader->text(), link);
    // The browse button has the focus now, and Enter would press it: the user clicks OK.
    EXPECT_EQ(form.focusWidget(), browse);
    Click(Control<QPushButton>(form, "OKButton"));
  });
  ASSERT_TRUE(ok);
  EXPECT_TRUE(options.ShowReader);
  EXPECT_EQ(options.MailReader, link.toStdString());
}

TEST_F(OptionsFormTest, KeyboardMnemonicsAndTabOrder)
{
  TOptions options;
  Configure(options);
  options.Checking = true;
  options.ShowReader = true;
  options.MailReader = "/usr/bin/reader";
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    // The labels' letters with Alt put the focus on the control beside them.
    const std::pair<Qt::Key, const char*> mnemonics[] = {
      {Qt::Key_U, "UserEdit"}, {Qt::Key_O, "PortEdit"}, {Qt::Key_E, "SecurityCombo"},
      {Qt::Key_T, "TimeoutTrackBar"}, {Qt::Key_D, "NotificationCheck"}, {Qt::Key_U, "UserEdit"},
      {Qt::Key_A, "AddressEdit"}, {Qt::Key_R, "ReaderEdit"}, {Qt::Key_I, "AutostartCheck"},
    };
    for (const auto& [key, control] : mnemonics) {
      QTest::keyClick(form.focusWidget(), key, Qt::AltModifier);
      EXPECT_EQ(form.focusWidget()->objectName(), control);
    }

    Edit(form, "HostEdit")->setFocus();
    const QStringList order = {"UserEdit", "PasswordEdit", "PortEdit", "SecurityCombo", "TimeoutTrackBar", "IntervalCheck",
                               "IntervalEdit", "StartupCheck", "MessageBoxCheck", "MessageBeepCheck",
                               "NotificationCheck", "ShowReaderCheck", "ReaderEdit", "ReaderButton", "AutostartCheck", "OKButton",
                               "CancelButton", "AddressEdit", "FindButton",
                               "HostEdit"};
    QStringList seen;
    for (qsizetype i = 0; i < order.size(); ++i) {
      QTest::keyClick(form.focusWidget(), Qt::Key_Tab);
      seen << form.focusWidget()->objectName();
    }
    EXPECT_EQ(seen, order);
    PressKey(form, Qt::Key_Escape);
  });
  EXPECT_FALSE(ok);
}

// A screen reader hears each field by its own label, not by its group's title ("Checking"), and
// the time-out as the dialog shows it, not as the slider's position.
TEST_F(OptionsFormTest, FieldsAreHeardByTheirLabelsAndTheTimeOutInMinutes)
{
  TOptions options;
  Configure(options);
  options.Checking = true;
  options.ShowReader = true;
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    const std::pair<const char*, const char*> labels[] = {
      {"HostLabel", "HostEdit"}, {"UserLabel", "UserEdit"}, {"PasswordLabel", "PasswordEdit"}, {"PortLabel", "PortEdit"},
      {"SecurityLabel", "SecurityCombo"}, {"TimeoutLabel", "TimeoutTrackBar"}, {"IntervalLabel", "IntervalEdit"},
      {"ReaderLabel", "ReaderEdit"}};
    for (const auto& [label, control] : labels) {
      QLabel* named = Control<QLabel>(form, label);
      EXPECT_EQ(named->buddy(), form.findChild<QWidget*>(control)) << label;
      EXPECT_NE(named->textFormat(), Qt::RichText) << label;  // its underlined letter works
    }
    const std::pair<const char*, QString> names[] = {
      {"IntervalEdit", "Minutes between checks"}, {"ReaderEdit", "Program:"}, {"HostEdit", "POP3 Server:"}};
    for (const auto& [control, name] : names)
      EXPECT_EQ(QAccessible::queryAccessibleInterface(form.findChild<QWidget*>(control))->text(QAccessible::Name), name)
          << control;
    auto* slider = Control<QSlider>(form, "TimeoutTrackBar");
    for (const auto& [position, shown] : {std::pair{1, "15 sec"}, std::pair{4, "1 min"}, std::pair{5, "1 min 15 sec"}}) {
      slider->setValue(position);
      EXPECT_EQ(Control<QLabel>(form, "TimeoutLabel2")->text(), shown);
      EXPECT_EQ(QAccessible::queryAccessibleInterface(slider)->text(QAccessible::Description), shown);
    }
    // Every check box is reached by a letter of its own.
    for (QCheckBox* box : form.findChildren<QCheckBox*>())
      EXPECT_TRUE(box->text().contains(QRegularExpression("&[^&]"))) << box->objectName().toStdString();
    PressKey(form, Qt::Key_Escape);
  });
  EXPECT_FALSE(ok);
}

TEST_F(OptionsFormTest, OnlyOneDialogAtATime)
{
  TOptions options;
  Configure(options);
  TOptions other;
  bool second = true;
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    second = other.Execute();   // returns at once
    EXPECT_EQ(OptionsForm, &form);
    EXPECT_TRUE(form.isVisible());
    TypeInto(Edit(form, "PortEdit"), "1110");
    PressKey(form, Qt::Key_Return);
  });
  EXPECT_FALSE(second);
  EXPECT_TRUE(ok);   // the first call still answers for its own dialog
  EXPECT_EQ(options.Port, "1110");
  EXPECT_EQ(other.Port, "110");

  // Once it is closed, the next call opens a dialog again.
  EXPECT_TRUE(RunDialog(other, [](TOptionsForm& form) { PressKey(form, Qt::Key_Return); }));
}

// A store that cannot be written ends the OK handling before the dialog closes: the error goes
// on to the application's handler, the dialog stays open, and the object holds the new values.
TEST_F(OptionsFormTest, SaveErrorOnOkKeepsTheDialogOpen)
{
  TOptions options;
  Configure(options);
  // The folder of the key is taken by a plain file from now on.
  QDir(QFileInfo(ConfigFile()).absolutePath()).removeRecursively();
  QFile blocker(QFileInfo(ConfigFile()).absolutePath());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  TOptionsForm form;
  QMetaObject::invokeMethod(
    &form,
    [&] {
      TypeInto(Edit(form, "HostEdit"), "new.example");
      EXPECT_THROW(form.OKButtonClick(), RegistryException);
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(options.Host, "new.example");
      form.reject();
    },
    Qt::QueuedConnection);
  EXPECT_FALSE(form.Execute(options));
  QFile::remove(blocker.fileName());
}

} // namespace

TEST_F(OptionsFormTest, SecurityChoiceIsStoredAndPop3sFollowsItsPort)
{
  TOptions options;
  Configure(options);
  options.Port = "110";
  options.Security = 1;
  const bool ok = RunDialog(options, [&](TOptionsForm& form) {
    auto* combo = form.findChild<QComboBox*>("SecurityCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->setCurrentIndex(3);
    EXPECT_EQ(Edit(form, "PortEdit")->text(), "995");
    combo->setCurrentIndex(2);
    EXPECT_EQ(Edit(form, "PortEdit")->text(), "110");
    TypeInto(Edit(form, "PortEdit"), "2110");  // a port of the user's own stays
    combo->setCurrentIndex(3);
    EXPECT_EQ(Edit(form, "PortEdit")->text(), "2110");
    PressKey(form, Qt::Key_Return);
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(options.Security, 3);
  EXPECT_EQ(options.Port, "2110");
  EXPECT_EQ(TOptions().Security, 3);
}

// "Start Tarvex when I log in" is the XDG autostart entry itself: off at first; ticked and OK
// writes an entry that starts this program (valid for desktop-file-validate), which the dialog
// reads back when it opens again; Cancel changes nothing; cleared and OK removes it. An entry the
// user switched off in the file reads as off.
TEST_F(OptionsFormTest, StartAtLoginWritesAndRemovesTheAutostartEntry)
{
  TOptions options;
  Configure(options);
  const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/tarvex.desktop");
  EXPECT_EQ(AutostartFile(), file);
  QFile::remove(file);

  ASSERT_TRUE(RunDialog(options, [](TOptionsForm& form) {
    QCheckBox* box = Check(form, "AutostartCheck");
    EXPECT_EQ(box->text(), "Start Tarvex when I log &in");  // Alt+I reaches it
    EXPECT_FALSE(box->isChecked());
    Click(box);
    PressKey(form, Qt::Key_Return);
  }));
  QFile entry(file);
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
  entry.close();
  EXPECT_EQ(lines.value(0), "[Desktop Entry]");
  EXPECT_TRUE(lines.contains("Type=Application"));
  EXPECT_TRUE(lines.contains("Exec=" + DesktopExecValue(QCoreApplication::applicationFilePath())));
  QProcess validate;
  validate.start(QStringLiteral("desktop-file-validate"), {file});
  ASSERT_TRUE(validate.waitForFinished(30000));
  EXPECT_EQ(validate.exitCode(), 0);
  EXPECT_EQ(validate.readAll(), QByteArray());

  const QByteArray written = lines.join(QLatin1Char('\n')).toUtf8();
  EXPECT_FALSE(RunDialog(options, [](TOptionsForm& form) {
    QCheckBox* box = Check(form, "AutostartCheck");
    EXPECT_TRUE(box->isChecked());
    Click(box);
    Click(Control<QPushButton>(form, "CancelButton"));
  }));
  EXPECT_TRUE(QFile::exists(file));

  ASSERT_TRUE(RunDialog(options, [](TOptionsForm& form) {
    QCheckBox* box = Check(form, "AutostartCheck");
    EXPECT_TRUE(box->isChecked());
    Click(box);
    PressKey(form, Qt::Key_Return);
  }));
  EXPECT_FALSE(QFile::exists(file));

  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write(written + "\nHidden=true\n");
  entry.close();
  EXPECT_FALSE(RunDialog(options, [](TOptionsForm& form) {
    EXPECT_FALSE(Check(form, "AutostartCheck")->isChecked());
    Click(Control<QPushButton>(form, "CancelButton"));
  }));
}

// The program's path as the Exec key holds it: plain when it can be, quoted and escaped when it
// has characters that the key reserves.
TEST(DesktopExecValue, QuotesAndEscapesWhatTheKeyReserves)
{
  const struct {
    QString Program;
    QString Value;
  } cases[] = {
      {"/usr/bin/tarvex", "/usr/bin/tarvex"},
      {"/home/a b/tarvex", "\"/home/a b/tarvex\""},
      {"/opt/$x/tarvex", "\"/opt/\\\\$x/tarvex\""},
      {"/opt/say \"hi\"/tarvex", "\"/opt/say \\\\\"hi\\\\\"/tarvex\""},
      {"/opt/100%/tarvex", "/opt/100%%/tarvex"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExecValue(c.Program), c.Value) << c.Program.toStdString();
}

namespace {

// Takes the pages the program asks the desktop to open, instead of a browser.
class PageCatcher : public QObject {
  Q_OBJECT
public:
  PageCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open"); }
  ~PageCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
  QList<QUrl> Pages;
public slots:
  void Open(const QUrl& Url) { Pages.append(Url); }
};

}  // namespace

// After a login that a provider refused for a reason its own page helps with, the dialog says so
// and offers that page; the server's words in the advice stay text.
TEST_F(OptionsFormTest, TheLastRefusalOffersTheProvidersPage)
{
  PageCatcher catcher;
  TOptions options;
  Configure(options);
  options.RefusalAdvice = "Gmail needs an app password instead of the account's password; the server said: <b>no</b>";
  options.RefusalPage = "https://support.google.com/accounts/answer/185833";
  RunDialog(options, [&](TOptionsForm& form) {
    auto* label = Control<QLabel>(form, "FindLabel");
    EXPECT_TRUE(label->isVisible());
    QTextDocument shown;
    shown.setHtml(label->text());
    EXPECT_EQ(shown.toPlainText(), "The last check: Gmail needs an app password instead of the account's password; the "
                                   "server said: <b>no</b>.");
    auto* button = Control<QPushButton>(form, "PageButton");
    ASSERT_TRUE(button->isVisible());
    Click(button);
    form.reject();
  });
  EXPECT_EQ(catcher.Pages, QList<QUrl>{QUrl(QStringLiteral("https://support.google.com/accounts/answer/185833"))});

  // Without a refusal there is nothing to offer.
  options.RefusalAdvice.clear();
  options.RefusalPage.clear();
  RunDialog(options, [&](TOptionsForm& form) {
    EXPECT_FALSE(Control<QPushButton>(form, "PageButton")->isVisible());
    EXPECT_FALSE(Control<QLabel>(form, "FindLabel")->isVisible());
    form.reject();
  });
  EXPECT_EQ(catcher.Pages.size(), 1);
}

#include "OptionsFormTest.moc"
