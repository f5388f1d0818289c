// The program's windows in the user's language: the main window with its menus, the Options
// dialog, the message box of each button set, the source, properties and About windows, built
// under Russian and under English. A walk over every widget and action fails on any text that is
// not in the language asked for (a text that bypasses the catalogs shows up as English under
// Russian), on a format placeholder left unfilled, and on two items of one menu or dialog that
// share a mnemonic letter.
#include "FormFixture.h"

#include "app/TX_Consts.h"
#include "settings/TX_OptionsForm.h"
#include "support/Language.h"
#include "windows/TX_About.h"
#include "windows/TX_Properties.h"
#include "windows/TX_Source.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>

#include <set>

namespace {

// Latin words that a Russian text may hold: names of the program, of protocols and of formats.
const std::set<QString> kProperNames = {"Tarvex", "POP3", "POP3S", "STLS", "TLS", "SSL", "OK", "SHA",
                                        "DOS",    "Win1251", "KOI8", "R", "Quoted", "Printable", "Base",
                                        "Microsoft"};

// A text as the eye reads it: rich-text tags and mnemonic markers gone.
QString Shown(QString Text)
{
  Text.remove(QRegularExpression("<[^>]*>"));
  Text.replace("&&", "\x01").remove('&').replace('\x01', '&');
  return Text;
}

// The letter a text marks as its mnemonic, lower case, or none.
QChar Mnemonic(const QString& Text)
{
  const QString text = QString(Text).replace("&&", "");
  const qsizetype at = text.indexOf('&');
  return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
}

class TLanguageWalk {
public:
  explicit TLanguageWalk(QString Language) : FLanguage(std::move(Language)) {}

  // Checks one text the user sees; Where names its place for the failure message.
  void Text(const QString& Where, const QString& Raw)
  {
    const QString text = Shown(Raw);
    ++FChecked;
    if (QRegularExpression("%(\\d|[sdn])").match(Raw).hasMatch())
      ADD_FAILURE() << Where.toStdString() << ": placeholder left in \"" << Raw.toStdString() << "\"";
    if (FLanguage == "en") {
      if (text.contains(QRegularExpression("[\\x{0400}-\\x{04FF}]")))
        ADD_FAILURE() << Where.toStdString() << ": Cyrillic in English \"" << text.toStdString() << "\"";
      return;
    }
    auto words = QRegularExpression("[A-Za-z][A-Za-z0-9]*").globalMatch(text);
    while (words.hasNext()) {
      const QString word = words.next().captured();
      if (!kProperNames.count(word))
        ADD_FAILURE() << Where.toStdString() << ": \"" << word.toStdString() << "\" in Russian \"" << text.toStdString()
                      << "\"";
    }
  }

  // Every text of a widget tree: titles, labels, buttons, group boxes, combo items, tab and header
  // labels, tool and status tips, placeholders, and the actions of its menus. Controls whose
  // content is the user's data (edits, memos, list rows) show only their tips and placeholders.
  void Widget(QWidget* Root, const std::set<QString>& DataLabels = {})
  {
    std::vector<QWidget*> widgets{Root};
    for (QWidget* child : Root->findChildren<QWidget*>()) widgets.push_back(child);
    for (QWidget* w : widgets) {
      const QString where = QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
      if (w->isWindow() && w != Root) continue;  // walked on its own
      if (w == Root || w->isWindow()) Text(where + " title", w->windowTitle());
      Text(where + " toolTip", w->toolTip());
      Text(where + " statusTip", w->statusTip());
      Text(where + " whatsThis", w->whatsThis());
      if (auto* label = qobject_cast<QLabel*>(w); label && !DataLabels.count(w->objectName()))
        Text(where, label->text());
      if (auto* button = qobject_cast<QAbstractButton*>(w)) Text(where, button->text());
      if (auto* group = qobject_cast<QGroupBox*>(w)) Text(where, group->title());
      if (auto* edit = qobject_cast<QLineEdit*>(w)) Text(where + " placeholder", edit->placeholderText());
      if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) Text(where + " placeholder", memo->placeholderText());
      if (auto* combo = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < combo->count(); ++i) Text(where + " item", combo->itemText(i));
      if (auto* tabs = qobject_cast<QTabWidget*>(w))
        for (int i = 0; i < tabs->count(); ++i) Text(where + " tab", tabs->tabText(i));
      if (auto* tree = qobject_cast<QTreeView*>(w); tree && tree->model())
        for (int i = 0; i < tree->model()->columnCount(); ++i)
          Text(where + " header", tree->model()->headerData(i, Qt::Horizontal).toString());
      if (auto* menu = qobject_cast<QMenu*>(w)) Menu(menu);
      if (auto* bar = qobject_cast<QMenuBar*>(w)) Actions(where, bar->actions());
    }
  }

  void Menu(QMenu* Menu)
  {
    const QString where = "menu " + Menu->objectName();
    Text(where + " title", Menu->title());
    Actions(where, Menu->actions());
  }

  // The texts of a menu's items, and their mnemonics: no letter twice among the visible ones.
  void Actions(const QString& Where, const QList<QAction*>& Items)
  {
    std::map<QChar, QString> taken;
    for (QAction* item : Items) {
      const QString where = Where + " / " + item->objectName();
      Text(where, item->text());
      Text(where + " toolTip", item->toolTip());
      Text(where + " statusTip", item->statusTip());
      if (item->menu()) Text(where + " menu", item->menu()->title());
      if (!item->isVisible() || item->isSeparator()) continue;
      const QChar letter = Mnemonic(item->menu() ? item->menu()->title() : item->text());
      if (letter.isNull()) continue;
      if (auto [at, fresh] = taken.emplace(letter, item->text()); !fresh)
        ADD_FAILURE() << Where.toStdString() << ": \"" << item->text().toStdString() << "\" and \""
                      << at->second.toStdString() << "\" share the mnemonic " << QString(letter).toStdString();
    }
  }

  // The mnemonics of a dialog's buttons, labels and group boxes: no letter twice.
  void DialogMnemonics(QWidget* Dialog)
  {
    std::map<QChar, QString> taken;
    for (QWidget* w : Dialog->findChildren<QWidget*>()) {
      QString text;
      if (auto* label = qobject_cast<QLabel*>(w); label && label->textFormat() != Qt::RichText && label->buddy())
        text = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
      if (auto* group = qobject_cast<QGroupBox*>(w)) text = group->title();
      const QChar letter = Mnemonic(text);
      if (letter.isNull()) continue;
      if (auto [at, fresh] = taken.emplace(letter, text); !fresh)
        ADD_FAILURE() << Dialog->objectName().toStdString() << ": \"" << text.toStdString() << "\" and \""
                      << at->second.toStdString() << "\" share the mnemonic " << QString(letter).toStdString();
    }
  }

  // No label, button or check box of a dialog is narrower than its text needs (a longer text of
  // another language would be cut). Labels that wrap or are filled with data are left out.
  void NothingCut(QWidget* Dialog, const std::set<QString>& DataLabels = {})
  {
    Dialog->ensurePolished();
    if (Dialog->layout()) Dialog->layout()->activate();
    for (QWidget* w : Dialog->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(Dialog) || DataLabels.count(w->objectName())) continue;
      QString text;
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull())
        text = label->text();
      else if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
      if (text.isEmpty()) continue;
      // A push button is as wide as its window's layout makes it (the message box: its widest
      // caption + 4); its caption alone must fit.
      const int needed = qobject_cast<QPushButton*>(w) ? w->fontMetrics().horizontalAdvance(Shown(text))
                                                        : w->sizeHint().width();
      if (w->width() < needed)
        ADD_FAILURE() << Dialog->objectName().toStdString() << " / " << w->objectName().toStdString() << ": \""
                      << text.toStdString() << "\" needs " << needed << " pixels, has " << w->width();
    }
  }

  int Checked() const { return FChecked; }

private:
  QString FLanguage;
  int FChecked = 0;
};

// One message whose data (subject, sender, date) holds no word of either language, so that the
// windows that show it are judged by the program's own texts alone.
const std::string kMessage = "From: 1@2.3\r\nTo: 4@5.6\r\nSubject: 2026\r\nDate: 1 2 3\r\nMessage-ID: <7@8.9>\r\n"
                             "\r\n12345\r\n";

class LanguageTest : public FormTest, public testing::WithParamInterface<const char*> {
protected:
  void SetUp() override
  {
    FLanguage = std::make_unique<TScopedLanguage>(GetParam());
    FormTest::SetUp();
  }
  void TearDown() override
  {
    FormTest::TearDown();
    FLanguage.reset();
  }
  QString Language() const { return FLanguage->Language(); }

private:
  std::unique_ptr<TScopedLanguage> FLanguage;
};

TEST_P(LanguageTest, EveryWindowSpeaksTheLanguageAskedFor)
{
  ASSERT_EQ(Language(), QString(GetParam()).left(2));
  TLanguageWalk walk(Language());

  // The main window after a check that found one new message: its menus, list headers, status
  // bar, tray menu and tip, and the notification box.
  WholeCheck(Server, {{kMessage.substr(0, kMessage.find("\r\n\r\n") + 2), 100}});
  MsgBoxTestHook::AnswerNext([&](QDialog& Box) {
    walk.Widget(&Box);
    walk.DialogMnemonics(&Box);
    return IDOK;
  });
  Form->CheckMail(true);
  ExpectNoServerProblems();
  const auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  walk.Text("new mail box", boxes[0].Text);
  walk.Text("status", QString::fromStdString(Form->StatusText()));
  walk.Text("tray tip", QString::fromStdString(TrayTip()));
  walk.Widget(Form.get());
  for (QMenu* menu : Form->findChildren<QMenu*>()) {
    emit menu->aboutToShow();  // the items enabled as when it opens
    walk.Menu(menu);
  }
  walk.Text("size column", RowText(0, 3));

  // The delete question, and the box of each button set.
  MsgBoxTestHook::AnswerNext([&](QDialog& Box) {
    walk.Widget(&Box);
    return IDNO;
  });
  SelectRow(0);
  Form->DeleteMessages({1});
  for (const TMsgBoxRequest& request : MsgBoxTestHook::TakeRequests()) walk.Text("delete question", request.Text);
  for (std::uint32_t set = 0; set <= 6; ++set) {
    std::unique_ptr<QDialog> box(CreateMsgBox(QStringLiteral("2026"), QStringLiteral("Tarvex"), set | MB_ICONWARNING));
    walk.Widget(box.get());
    walk.DialogMnemonics(box.get());
    walk.NothingCut(box.get());
  }

  // The Options dialog (the real one, opened by Execute), and its complaint about a missing server.
  {
    TOptions options(nullptr);
    options.Host.clear();  // no server yet, as on the first run
    options.ShowReader = true;
    bool walked = false;
    QMetaObject::invokeMethod(
      qApp,
      [&] {
        ASSERT_NE(OptionsForm, nullptr);
        walked = true;
        walk.Widget(OptionsForm);
        walk.DialogMnemonics(OptionsForm);
        walk.NothingCut(OptionsForm);
        MsgBoxTestHook::AnswerNext(IDOK);
        EXPECT_FALSE(OptionsForm->ValidateControls());
        OptionsForm->reject();
      },
      Qt::QueuedConnection);
    EXPECT_FALSE(options.Execute());
    EXPECT_TRUE(walked);
    const auto requests = MsgBoxTestHook::TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    walk.Text("options box", requests[0].Text);
    walk.Text("options box title", requests[0].Caption);
  }

  // The Options dialog with the browser sign-in chosen for a server of an issuer.
  {
    TOptions options(nullptr);
    options.Host = "outlook.office365.com";
    options.SignIn = "login.microsoftonline.com";
    bool walked = false;
    QMetaObject::invokeMethod(
      qApp,
      [&] {
        ASSERT_NE(OptionsForm, nullptr);
        walked = true;
        EXPECT_TRUE(OptionsForm->findChild<QWidget*>("SignInButton")->isVisible());
        walk.Widget(OptionsForm);
        walk.DialogMnemonics(OptionsForm);
        walk.NothingCut(OptionsForm);
        OptionsForm->reject();
      },
      Qt::QueuedConnection);
    EXPECT_FALSE(options.Execute());
    EXPECT_TRUE(walked);
  }

  // The source window in each format, the properties window and the About box.
  auto* source = new TSourceForm;
  source->SetText(kMessage);
  for (int format : {0, 1, 2, TSourceForm::TextFormat}) {
    source->SetFormat(format);
    walk.Widget(source);
  }
  // As a reader shows it, the message's fields carry the program's labels.
  const QString shown = source->findChild<QPlainTextEdit*>()->toPlainText();
  walk.Text("reader labels", shown.left(shown.indexOf("1@2.3")));
  source->close();
  {
    TPropertiesForm properties(QPoint(0, 0));
    properties.Fill(kMessage);
    walk.Widget(&properties);
    walk.NothingCut(&properties);
  }
  {
    // The description, copyright and comment lines are the version block's values, the
    // product's data rather than texts of the program.
    const std::unique_ptr<TAboutForm> about = CreateAboutForm(QCoreApplication::applicationFilePath().toStdString());
    walk.Widget(about.get(), {"ProductLabel", "CopyrightLabel", "CommentsLabel"});
    walk.NothingCut(about.get(), {"ProductLabel", "CopyrightLabel", "CommentsLabel"});
  }
  EXPECT_GT(walk.Checked(), 150);
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, testing::Values("ru_RU", "en_US"),
                         [](const testing::TestParamInfo<const char*>& Info) { return std::string(Info.param).substr(0, 2); });

// The catalogs say what the program's texts are in each language: the main window's menu and a
// status text in Russian, the English fixes of the source texts, and Qt's own dialogs in Russian
// from Qt's catalog.
TEST(Catalogs, TextsOfEachLanguage)
{
  {
    const TScopedLanguage russian("ru_RU");
    EXPECT_EQ(QCoreApplication::translate("TX_Consts", SConnectFailed), "Не удалось соединиться с сервером");
    EXPECT_EQ(QCoreApplication::translate("TX_MsgBox", "&Yes"), "&Да");
    EXPECT_TRUE(QtTranslationsInstalled());
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
  }
  const TScopedLanguage english("en_US");
  EXPECT_EQ(QCoreApplication::translate("TOptionsForm", "&Check for new mail evry"), "&Check for new mail every");
  EXPECT_EQ(QCoreApplication::translate("TX_MsgBox", "&Yes"), "&Yes");
  EXPECT_FALSE(QtTranslationsInstalled());
}

} // namespace
