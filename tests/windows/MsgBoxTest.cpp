#include "windows/TX_MsgBox.h"

#include "support/Language.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

class MsgBoxTest : public testing::Test {
protected:
  void SetUp() override
  {
    MsgBoxCaptionWidths().fill(0);
    MsgBoxTestHook::Reset();
    QApplication::setFont(QFont("DejaVu Sans", 9));
  }
};

QSize ScreenSize()
{
  return QGuiApplication::primaryScreen()->geometry().size();
}

// The buttons of a box, left to right.
std::vector<QPushButton*> Buttons(QDialog& box)
{
  auto buttons = box.findChildren<QPushButton*>();
  std::vector<QPushButton*> sorted(buttons.begin(), buttons.end());
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
  return sorted;
}

std::string Names(QDialog& box)
{
  std::string names;
  for (QPushButton* button : Buttons(box)) names += (names.empty() ? "" : ",") + button->objectName().toStdString();
  return names;
}

TEST(MsgBoxLayout, WorkedExample)
{
  // X 6, Y 13; a one-line text 200 x 13; an icon; the set Yes, No with captions narrower than 71.
  const TMsgBoxLayout l = MsgBoxLayout(QPoint(6, 13), QSize(200, 13), true, 2, 40, QSize(1024, 768));
  EXPECT_EQ(l.HorzMargin, 12);
  EXPECT_EQ(l.VertMargin, 13);
  EXPECT_EQ(l.HorzSpacing, 15);
  EXPECT_EQ(l.VertSpacing, 16);
  EXPECT_EQ(l.TextExtra, 24);
  EXPECT_EQ(l.ButtonWidth, 71);
  EXPECT_EQ(l.ButtonHeight, 23);
  EXPECT_EQ(l.ButtonSpacing, 7);
  EXPECT_EQ(l.Client, QSize(266, 94));
  EXPECT_EQ(l.Icon, QRect(11, 11, 32, 32));
  EXPECT_EQ(l.Message, QRect(59, 21, 200, 13));
  ASSERT_EQ(l.Buttons.size(), 2u);
  EXPECT_EQ(l.Buttons[0], QRect(58, 60, 71, 23));
  EXPECT_EQ(l.Buttons[1], QRect(136, 60, 71, 23));
  // Centred on the screen by its outer size.
  EXPECT_EQ(l.Position, QPoint(512 - 133, 384 - 47));
  EXPECT_EQ(MsgBoxLayout(QPoint(6, 13), QSize(200, 13), true, 2, 40, QSize(1024, 768), QSize(10, 31)).Position,
            QPoint(512 - 138, 384 - 62));
  EXPECT_EQ(MsgBoxTextLimit(QPoint(6, 13), QSize(1024, 768)), 512 + 24);
}

TEST(MsgBoxLayout, TextPlacementWithoutIconAndForTallTexts)
{
  // No icon, one line: still centred on the 32 pixels an icon would take.
  const TMsgBoxLayout plain = MsgBoxLayout(QPoint(6, 13), QSize(200, 13), false, 1, 0, QSize(1024, 768));
  EXPECT_EQ(plain.Message, QRect(12, 13 + 8, 200, 13));
  EXPECT_TRUE(plain.Icon.isNull());
  EXPECT_EQ(plain.Client, QSize(200 + 24 - 5, 13 + 23 + 16 + 26 - 3));
  EXPECT_EQ(plain.Buttons[0].topLeft(), QPoint((219 - 71) / 2, 13 + 13 + 16 - 1));
  // 34 pixels and more: 2 pixels above the margin, level with the icon; 33: (-1) div 2 - 1.
  EXPECT_EQ(MsgBoxLayout(QPoint(6, 13), QSize(100, 52), true, 1, 0, QSize(1024, 768)).Message.top(), 11);
  EXPECT_EQ(MsgBoxLayout(QPoint(6, 13), QSize(100, 33), true, 1, 0, QSize(1024, 768)).Message.top(), 12);
  // A caption wider than the standard width widens every button.
  const TMsgBoxLayout wide = MsgBoxLayout(QPoint(6, 13), QSize(20, 13), false, 3, 90, QSize(1024, 768));
  EXPECT_EQ(wide.ButtonWidth, 90);
  EXPECT_EQ(wide.Client.width(), 3 * 90 + 2 * 7 + 24 - 5);
  EXPECT_EQ(wide.Buttons[0].left(), (wide.Client.width() - (3 * 90 + 2 * 7)) / 2);
  EXPECT_EQ(wide.Buttons[2].left(), wide.Buttons[0].left() + 2 * (90 + 7));
}

// The real box, in its own font: the measured sizes feed the layout, and every control sits
// where the layout says.
TEST_F(MsgBoxTest, BoxIsLaidOutFromItsOwnFont)
{
  for (const auto& [locale, yes, no, text] : {
         std::tuple<QString, QString, QString, QString>{"ru_RU", "Да", "Нет", "Удалить выбранные сообщения с сервера?"},
         {"en_US", "Yes", "No", "Delete all selected messages?"}}) {
  SCOPED_TRACE(locale.toStdString());
  const TScopedLanguage language(locale);
  std::unique_ptr<QDialog> box(CreateMsgBox(text, "Tarvex", 0x124));
  const QFontMetrics metrics(box->font());
  const QPoint average = AverageCharSize(metrics);
  const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  EXPECT_EQ(average.x(), metrics.horizontalAdvance(letters) / 52);
  EXPECT_EQ(average.y(), metrics.height());

  auto* message = box->findChild<QLabel*>("Message");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), text);
  EXPECT_EQ(message->size(), metrics.boundingRect(QRect(0, 0, MsgBoxTextLimit(average, ScreenSize()), 0),
                                                  Qt::TextWordWrap | Qt::TextExpandTabs | Qt::TextShowMnemonic, text)
                               .size());

  const int widest = std::max(MsgBoxCaptionWidths()[0], MsgBoxCaptionWidths()[1]);
  EXPECT_EQ(MsgBoxCaptionWidths()[0], metrics.horizontalAdvance(yes) + 4);   // "&Да", "&Yes" as drawn
  EXPECT_EQ(MsgBoxCaptionWidths()[1], metrics.horizontalAdvance(no) + 4);
  const TMsgBoxLayout l = MsgBoxLayout(average, message->size(), true, 2, widest, ScreenSize());
  EXPECT_EQ(box->size(), l.Client);
  EXPECT_EQ(box->minimumSize(), l.Client);
  EXPECT_EQ(box->maximumSize(), l.Client);
  EXPECT_EQ(box->pos(), l.Position);
  EXPECT_EQ(message->geometry(), l.Message);
  auto* image = box->findChild<QLabel*>("Image");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->geometry(), l.Icon);
  const auto buttons = Buttons(*box);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->geometry(), l.Buttons[0]);
  EXPECT_EQ(buttons[1]->geometry(), l.Buttons[1]);
  EXPECT_EQ(box->windowTitle(), "Tarvex");
  EXPECT_EQ(buttons[0]->text(), "&" + yes);
  }
}

// The standard button width for an average character size: MulDiv(50, X, 4) - 4.
int MulDivButtonWidth(QPoint Average)
{
  return MsgBoxLayout(Average, QSize(10, 10), false, 1, 0, QSize(1024, 768)).ButtonWidth;
}

// A font whose average character is X wide and Y high, among the fonts the tests have.
std::optional<QFont> FontWithAverage(QPoint Average)
{
  for (const char* family : {"DejaVu Sans", "Liberation Sans", "Liberation Serif", "DejaVu Serif"})
    for (int pixels = 8; pixels <= 20; ++pixels) {
      QFont font(family);
      font.setPixelSize(pixels);
      if (AverageCharSize(QFontMetrics(font)) == Average) return font;
    }
  return std::nullopt;
}

// A one-line Russian text that measures exactly Width pixels wide as the box measures its text
// in the font, or an empty text: words, cut
// short, then letters whose advances make up what is missing (tried at several cuts, as the
// advances of a whole line are rounded once rather than letter by letter).
QString TextOfWidth(const QFontMetrics& Metrics, int Width)
{
  const QString letters = "абвгдежзийклмнопрстуфхцчшщыэюя ";
  QString words = "Удалить";
  while (Width - Metrics.horizontalAdvance(words) > 40) words += " сообщение";
  for (int cut = 0; cut < words.size(); ++cut) {
    const QString text = words.left(words.size() - cut);
    const int missing = Width - Metrics.horizontalAdvance(text);
    if (missing < 0) continue;
    std::vector<std::optional<QString>> reach(static_cast<std::size_t>(missing) + 1);
    reach[0] = QString();
    for (int sum = 0; sum <= missing; ++sum) {
      if (!reach[static_cast<std::size_t>(sum)]) continue;
      for (QChar c : letters) {
        const int next = sum + Metrics.horizontalAdvance(c);
        if (next <= missing && !reach[static_cast<std::size_t>(next)])
          reach[static_cast<std::size_t>(next)] = *reach[static_cast<std::size_t>(sum)] + c;
      }
    }
    if (const auto& tail = reach[static_cast<std::size_t>(missing)];
        tail && !(text + *tail).endsWith(' ') &&
        Metrics.boundingRect(QRect(0, 0, 4 * Width, 0), Qt::TextWordWrap | Qt::TextExpandTabs | Qt::TextShowMnemonic,
                             text + *tail).size() == QSize(Width, Metrics.height()))
      return text + *tail;
  }
  return {};
}

// The worked example of the layout, built as a real box with the Russian catalog's captions: a
// font of average character 6 x 13, a one-line text 200 x 13, the question icon, Yes and No.
TEST_F(MsgBoxTest, WorkedExampleToThePixelWithRussianCaptions)
{
  const TScopedLanguage russian("ru_RU");
  ASSERT_EQ(russian.Language(), "ru");
  const std::optional<QFont> font = FontWithAverage(QPoint(6, 13));
  ASSERT_TRUE(font) << "no font of average character 6 x 13";
  QApplication::setFont(*font);
  const QString text = TextOfWidth(QFontMetrics(*font), 200);
  ASSERT_FALSE(text.isEmpty());

  std::unique_ptr<QDialog> box(CreateMsgBox(text, "Tarvex", MB_ICONQUESTION | MB_YESNO));
  EXPECT_EQ(AverageCharSize(QFontMetrics(box->font())), QPoint(6, 13));
  const auto buttons = Buttons(*box);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->text(), "&Да");
  EXPECT_EQ(buttons[1]->text(), "&Нет");
  EXPECT_LT(MsgBoxCaptionWidths()[0], 71);   // captions narrower than the standard width
  EXPECT_LT(MsgBoxCaptionWidths()[1], 71);
  EXPECT_EQ(box->size(), QSize(266, 94));
  EXPECT_EQ(box->findChild<QLabel*>("Image")->geometry(), QRect(11, 11, 32, 32));
  EXPECT_EQ(box->findChild<QLabel*>("Message")->geometry(), QRect(59, 21, 200, 13));
  EXPECT_EQ(buttons[0]->geometry(), QRect(58, 60, 71, 23));
  EXPECT_EQ(buttons[1]->geometry(), QRect(136, 60, 71, 23));
}

struct FlagsCase {
  std::uint32_t Flags;
  const char* Buttons;                     // left to right
  std::optional<QStyle::StandardPixmap> Icon;
  const char* Focused;                     // "" for none
};

TEST_F(MsgBoxTest, FlagsChooseButtonsIconAndFocus)
{
  const FlagsCase cases[] = {
    {0x000, "OK", std::nullopt, "OK"},
    {0x001, "OK,Cancel", std::nullopt, "OK"},
    {0x002, "Abort,Retry,Ignore", std::nullopt, "Abort"},
    {0x003, "Yes,No,Cancel", std::nullopt, "Yes"},
    {0x004, "Yes,No", std::nullopt, "Yes"},
    {0x005, "Cancel,Retry", std::nullopt, "Cancel"},
    {0x006, "OK", std::nullopt, "OK"},
    {0x00F, "OK", std::nullopt, "OK"},
    {0x010, "OK", QStyle::SP_MessageBoxCritical, "OK"},
    {0x020, "OK", QStyle::SP_MessageBoxQuestion, "OK"},
    {0x030, "OK", QStyle::SP_MessageBoxWarning, "OK"},
    {0x040, "OK", QStyle::SP_MessageBoxInformation, "OK"},
    {0x050, "OK", std::nullopt, "OK"},
    {0x0F0, "OK", std::nullopt, "OK"},
    {0x124, "Yes,No", QStyle::SP_MessageBoxQuestion, "No"},
    {0x202, "Abort,Retry,Ignore", std::nullopt, "Ignore"},
    {0x103, "Yes,No,Cancel", std::nullopt, "No"},
    {0x304, "Yes,No", std::nullopt, ""},
    {0x100, "OK", std::nullopt, ""},
    {0x400, "OK", std::nullopt, ""},
    {0xF00, "OK", std::nullopt, ""},
    {0xFFFFF005, "Cancel,Retry", std::nullopt, "Cancel"},
  };
  const std::map<std::string, std::pair<QString, int>> kinds = {
    {"Yes", {"&Yes", 6}},    {"No", {"&No", 7}},       {"OK", {"OK", 1}},          {"Cancel", {"Cancel", 2}},
    {"Abort", {"&Abort", 3}}, {"Retry", {"&Retry", 4}}, {"Ignore", {"&Ignore", 5}},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.Flags);
    std::unique_ptr<QDialog> box(CreateMsgBox("Some text", "Caption", c.Flags));
    EXPECT_EQ(Names(*box), c.Buttons);
    for (QPushButton* button : Buttons(*box)) {
      const auto& [caption, result] = kinds.at(button->objectName().toStdString());
      EXPECT_EQ(button->text(), caption);
      EXPECT_EQ(button->property("ModalResult").toInt(), result);
      EXPECT_FALSE(button->isDefault());
      EXPECT_FALSE(button->autoDefault());
    }
    auto* image = box->findChild<QLabel*>("Image");
    auto* message = box->findChild<QLabel*>("Message");
    const TMsgBoxLayout l = MsgBoxLayout(AverageCharSize(QFontMetrics(box->font())), message->size(),
                                         c.Icon.has_value(), 1, 0, ScreenSize());
    if (c.Icon) {
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(image->size(), QSize(32, 32));
      const QImage expected = box->style()->standardIcon(*c.Icon).pixmap(32, 32).toImage();
      EXPECT_EQ(image->pixmap().toImage(), expected);
    } else {
      EXPECT_EQ(image, nullptr);
    }
    EXPECT_EQ(message->x(), l.Message.x());
    QWidget* focus = box->focusWidget();
    EXPECT_EQ(focus ? focus->objectName().toStdString() : "", c.Focused);
  }
}

TEST_F(MsgBoxTest, VeryLongWordWidensTheBoxBeyondTheWrapLimit)
{
  const QString word(300, QChar('W'));
  std::unique_ptr<QDialog> box(CreateMsgBox(word + " short", "Caption", 0x30));
  const QPoint average = AverageCharSize(QFontMetrics(box->font()));
  auto* message = box->findChild<QLabel*>("Message");
  EXPECT_GT(message->width(), MsgBoxTextLimit(average, ScreenSize()));
  EXPECT_EQ(message->width(), QFontMetrics(box->font()).horizontalAdvance(word));
  EXPECT_EQ(message->height(), 2 * QFontMetrics(box->font()).lineSpacing());
  EXPECT_GT(box->width(), message->width());

  // Ordinary words wrap at the limit.
  QString words;
  for (int i = 0; i < 200; ++i) words += "word ";
  std::unique_ptr<QDialog> wrapped(CreateMsgBox(words, "Caption", 0));
  auto* label = wrapped->findChild<QLabel*>("Message");
  EXPECT_LE(label->width(), MsgBoxTextLimit(average, ScreenSize()));
  EXPECT_GT(label->height(), 3 * QFontMetrics(box->font()).height());
}

TEST_F(MsgBoxTest, AmpersandMarksAMnemonicInTheText)
{
  const QFontMetrics metrics(QApplication::font());
  const struct {
    QString Text;
    QString Shown;
  } cases[] = {{"Save &As", "Save As"}, {"Tom && Jerry", "Tom & Jerry"}, {"A && &B", "A & B"}};
  for (const auto& c : cases) {
    std::unique_ptr<QDialog> box(CreateMsgBox(c.Text, "Caption", 0));
    auto* message = box->findChild<QLabel*>("Message");
    EXPECT_EQ(message->size(), metrics.boundingRect(QRect(0, 0, 1000, 0), Qt::TextWordWrap, c.Shown).size())
      << c.Text.toStdString();
    // The label draws what was measured: the same pixels as the text as shown, drawn with an
    // underline where the "&" stood.
    QImage drawn(message->size(), QImage::Format_ARGB32), plain(message->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    plain.fill(Qt::white);
    message->render(&drawn, {}, {}, QWidget::DrawChildren);
    QPainter painter(&plain);
    painter.setFont(message->font());
    painter.setPen(message->palette().color(message->foregroundRole()));
    painter.drawText(plain.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, c.Text);
    painter.end();
    EXPECT_EQ(drawn, plain) << c.Text.toStdString();
  }
}

// Runs MsgBox for real and, from a queued call inside its modal loop, acts on the open box.
int RunBox(std::uint32_t flags, const std::function<void(QDialog&)>& act, bool* stillOpen = nullptr)
{
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box) {
      ADD_FAILURE() << "no box is open";
      return;
    }
    act(*box);
    QCoreApplication::processEvents();
    QPointer<QDialog> guard(box);
    if (stillOpen) *stillOpen = guard && guard->isVisible();
    if (guard && guard->isVisible()) guard->close();   // from the title bar
  });
  return MsgBox("Text of the box", "Caption", flags);
}

void PressKey(QDialog& box, Qt::Key key)
{
  QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
  QTest::keyClick(target, key);
}

struct KeyCase {
  std::uint32_t Flags;
  Qt::Key Key;
  int Result;
  bool StaysOpen;   // the key does nothing; the box is then closed from its title bar
};

TEST_F(MsgBoxTest, EnterEscapeAndTheTitleBar)
{
  const KeyCase cases[] = {
    {0x000, Qt::Key_Return, 1, false}, {0x000, Qt::Key_Escape, 1, false}, {0x000, Qt::Key_Enter, 1, false},
    {0x124, Qt::Key_Return, 7, false}, {0x124, Qt::Key_Escape, 2, true},  {0x004, Qt::Key_Return, 6, false},
    {0x001, Qt::Key_Escape, 2, false}, {0x003, Qt::Key_Escape, 2, false}, {0x005, Qt::Key_Return, 2, false},
    {0x005, Qt::Key_Escape, 2, false}, {0x002, Qt::Key_Escape, 2, true},  {0x202, Qt::Key_Return, 5, false},
    {0x101, Qt::Key_Return, 2, false}, {0x304, Qt::Key_Return, 2, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.Flags << " key 0x" << c.Key);
    bool stillOpen = false;
    EXPECT_EQ(RunBox(c.Flags, [&](QDialog& box) { PressKey(box, c.Key); }, &stillOpen), c.Result);
    EXPECT_EQ(stillOpen, c.StaysOpen);
  }
}

// A button's underlined letter answers the box alone, as "N" says No; a letter that no button
// marks does nothing, nor does a letter with Ctrl.
TEST_F(MsgBoxTest, ButtonLettersAnswerTheBox)
{
  const struct {
    std::uint32_t Flags;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int Result;
    bool StaysOpen;
  } cases[] = {
    {0x124, Qt::Key_N, Qt::NoModifier, 7, false},    {0x124, Qt::Key_Y, Qt::NoModifier, 6, false},
    {0x124, Qt::Key_Y, Qt::ShiftModifier, 6, false}, {0x124, Qt::Key_Y, Qt::ControlModifier, 2, true},
    {0x124, Qt::Key_X, Qt::NoModifier, 2, true},     {0x002, Qt::Key_R, Qt::NoModifier, 4, false},
    {0x002, Qt::Key_I, Qt::NoModifier, 5, false},    {0x000, Qt::Key_O, Qt::NoModifier, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.Flags << " key " << QKeySequence(c.Key | c.Modifiers).toString().toStdString());
    bool stillOpen = false;
    EXPECT_EQ(RunBox(c.Flags,
                     [&](QDialog& box) {
                       QTest::keyClick(box.focusWidget() ? box.focusWidget() : &box, c.Key, c.Modifiers);
                     },
                     &stillOpen),
              c.Result);
    EXPECT_EQ(stillOpen, c.StaysOpen);
  }
}

// A screen reader hears the box as an alert whose description is its text as shown, and its icon
// by name.
TEST_F(MsgBoxTest, AScreenReaderHearsAnAlertWithItsTextAndIcon)
{
  const std::pair<std::uint32_t, QString> cases[] = {
    {0x10, "Error"}, {0x20, "Question"}, {0x30, "Warning"}, {0x40, "Information"}, {0x00, ""}, {0x50, ""}};
  for (const auto& [flags, icon] : cases) {
    SCOPED_TRACE(flags);
    std::unique_ptr<QDialog> box(CreateMsgBox("Save && go?\nNow", "Caption", flags | MB_YESNO));
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(box.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), "Caption");
    EXPECT_EQ(alert->text(QAccessible::Description), "Save & go?\nNow");
    auto* image = box->findChild<QLabel*>("Image");
    if (icon.isEmpty()) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(image)->text(QAccessible::Name), icon);
  }
  // Other dialogs keep their role.
  QDialog other;
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&other)->role(), QAccessible::Dialog);
}

TEST_F(MsgBoxTest, ClosingFromTheTitleBarGivesTwoForEverySet)
{
  for (std::uint32_t flags : {0x000u, 0x002u, 0x004u, 0x124u}) {
    EXPECT_EQ(RunBox(flags, [](QDialog& box) { box.close(); }), 2) << flags;
  }
}

TEST_F(MsgBoxTest, ClickedButtonEndsTheBoxWithItsResult)
{
  const std::pair<const char*, int> cases[] = {{"Abort", 3}, {"Retry", 4}, {"Ignore", 5}};
  for (const auto& [name, result] : cases) {
    EXPECT_EQ(RunBox(0x002, [name = name](QDialog& box) { QTest::mouseClick(box.findChild<QPushButton*>(name), Qt::LeftButton); }),
              result)
      << name;
  }
}

// Every caption is the catalog's, in the language asked for, and the widths that lay the box out
// are those of the captions it shows, also when the language changes within one run.
TEST_F(MsgBoxTest, CaptionsAreTheCatalogsOfTheLanguage)
{
  const struct {
    const char* Locale;
    std::map<std::string, QString> Captions;
  } languages[] = {
    {"ru_RU", {{"Yes", "&Да"}, {"No", "&Нет"}, {"OK", "OK"}, {"Cancel", "Отмена"}, {"Abort", "П&рервать"},
               {"Retry", "&Повторить"}, {"Ignore", "Про&должить"}}},
    {"en_US", {{"Yes", "&Yes"}, {"No", "&No"}, {"OK", "OK"}, {"Cancel", "Cancel"}, {"Abort", "&Abort"},
               {"Retry", "&Retry"}, {"Ignore", "&Ignore"}}},
    // A language without a catalog of its own speaks English.
    {"de_DE", {{"Yes", "&Yes"}, {"No", "&No"}, {"OK", "OK"}, {"Cancel", "Cancel"}, {"Abort", "&Abort"},
               {"Retry", "&Retry"}, {"Ignore", "&Ignore"}}},
  };
  const std::map<std::string, int> index = {{"Yes", 0}, {"No", 1}, {"OK", 2}, {"Cancel", 3},
                                            {"Abort", 4}, {"Retry", 5}, {"Ignore", 6}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.Locale);
    const TScopedLanguage scoped(language.Locale);
    for (std::uint32_t set : {0x000u, 0x002u, 0x003u}) {
      std::unique_ptr<QDialog> box(CreateMsgBox("Text", "Caption", set));
      const QFontMetrics metrics(box->font());
      int widest = 0;
      for (QPushButton* button : Buttons(*box)) {
        const std::string kind = button->objectName().toStdString();
        EXPECT_EQ(button->text(), language.Captions.at(kind)) << kind;
        const int width = MsgBoxCaptionWidths()[index.at(kind)];
        EXPECT_EQ(width, metrics.horizontalAdvance(QString(language.Captions.at(kind)).remove('&')) + 4) << kind;
        widest = std::max(widest, width);
      }
      EXPECT_EQ(Buttons(*box).front()->width(), std::max(widest, MulDivButtonWidth(AverageCharSize(metrics))));
    }
  }
}

TEST_F(MsgBoxTest, CaptionWidthsAreMeasuredOncePerRun)
{
  std::unique_ptr<QDialog> first(CreateMsgBox("First", "Caption", 0));
  const int measured = MsgBoxCaptionWidths()[2];
  EXPECT_EQ(measured, QFontMetrics(first->font()).horizontalAdvance("OK") + 4);
  EXPECT_EQ(MsgBoxCaptionWidths()[0], 0);   // no Yes button shown yet

  // A second box in a much larger font reuses the OK width measured by the first.
  QApplication::setFont(QFont("DejaVu Sans", 40));
  std::unique_ptr<QDialog> second(CreateMsgBox("Second", "Caption", 0));
  EXPECT_EQ(MsgBoxCaptionWidths()[2], measured);

  // The cached width is what sizes the buttons when it is the widest.
  MsgBoxCaptionWidths()[3] = 400;
  std::unique_ptr<QDialog> third(CreateMsgBox("Third", "Caption", 1));
  EXPECT_EQ(third->findChild<QPushButton*>("OK")->width(), 400);
  EXPECT_EQ(third->findChild<QPushButton*>("Cancel")->width(), 400);
}

TEST_F(MsgBoxTest, TestHookAnswersWithoutShowing)
{
  MsgBoxTestHook::AnswerNext(6);
  MsgBoxTestHook::AnswerNext([](QDialog& box) {
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(Names(box), "OK");
    EXPECT_NE(box.findChild<QLabel*>("Image"), nullptr);
    return 1;
  });
  EXPECT_EQ(MsgBox("Delete?", "Tarvex", 0x124), 6);
  EXPECT_EQ(MsgBoxFmt("Unexpected error. %s. Exception %s.", "Tarvex", 0x10, {"Boom", "std::runtime_error"}), 1);
  EXPECT_EQ(MsgBoxTestHook::Pending(), 0);
  const auto requests = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Text, "Delete?");
  EXPECT_EQ(requests[0].Flags, 0x124u);
  EXPECT_EQ(requests[1].Text, "Unexpected error. Boom. Exception std::runtime_error.");
  EXPECT_EQ(requests[1].Caption, "Tarvex");
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());
  // Without answers the box shows again.
  EXPECT_EQ(RunBox(0x000, [](QDialog& box) { PressKey(box, Qt::Key_Return); }), 1);
}

} // namespace
