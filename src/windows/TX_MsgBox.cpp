#include "windows/TX_MsgBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>

namespace {

struct ButtonKind {
  const char* Name;
  const char* Caption;
  int Result;
};

// The kinds in their fixed order, which is also their order on the screen. The captions are the
// catalogs' stock button captions ("&" marks the mnemonic letter).
const ButtonKind kKinds[7] = {
  {"Yes", QT_TRANSLATE_NOOP("TX_MsgBox", "&Yes"), IDYES},
  {"No", QT_TRANSLATE_NOOP("TX_MsgBox", "&No"), IDNO},
  {"OK", QT_TRANSLATE_NOOP("TX_MsgBox", "OK"), IDOK},
  {"Cancel", QT_TRANSLATE_NOOP("TX_MsgBox", "Cancel"), IDCANCEL},
  {"Abort", QT_TRANSLATE_NOOP("TX_MsgBox", "&Abort"), IDABORT},
  {"Retry", QT_TRANSLATE_NOOP("TX_MsgBox", "&Retry"), IDRETRY},
  {"Ignore", QT_TRANSLATE_NOOP("TX_MsgBox", "&Ignore"), IDIGNORE},
};

// A kind's caption in the user's language.
QString CaptionOf(int kind)
{
  return QCoreApplication::translate("TX_MsgBox", kKinds[kind].Caption);
}
enum { kYes, kNo, kOK, kCancel, kAbort, kRetry, kIgnore, kNone = -1 };

struct ButtonSet {
  unsigned Kinds;   // bit per kind
  int Escape;       // the kind that Escape presses, or kNone
};

ButtonSet SetOf(std::uint32_t flags)
{
  switch (flags & 0xF) {
  case 1: return {1u << kOK | 1u << kCancel, kCancel};
  case 2: return {1u << kAbort | 1u << kRetry | 1u << kIgnore, kNone};
  case 3: return {1u << kYes | 1u << kNo | 1u << kCancel, kCancel};
  case 4: return {1u << kYes | 1u << kNo, kNone};
  case 5: return {1u << kCancel | 1u << kRetry, kCancel};
  default: return {1u << kOK, kOK};
  }
}

// What the icon of the flags says, for a screen reader.
const char* IconNameOf(std::uint32_t flags)
{
  switch (flags & 0xF0) {
  case 0x10: return QT_TRANSLATE_NOOP("TX_MsgBox", "Error");
  case 0x20: return QT_TRANSLATE_NOOP("TX_MsgBox", "Question");
  case 0x30: return QT_TRANSLATE_NOOP("TX_MsgBox", "Warning");
  case 0x40: return QT_TRANSLATE_NOOP("TX_MsgBox", "Information");
  default: return nullptr;
  }
}

// The stock icon of the flags, or none.
std::optional<QStyle::StandardPixmap> IconOf(std::uint32_t flags)
{
  switch (flags & 0xF0) {
  case 0x10: return QStyle::SP_MessageBoxCritical;
  case 0x20: return QStyle::SP_MessageBoxQuestion;
  case 0x30: return QStyle::SP_MessageBoxWarning;
  case 0x40: return QStyle::SP_MessageBoxInformation;
  default: return std::nullopt;
  }
}

// n * u / d rounded to the nearest integer, halves away from zero.
int MulDiv(int n, int u, int d)
{
  const long long product = static_cast<long long>(n) * u;
  const long long half = std::llabs(static_cast<long long>(d)) / 2;
  const bool negative = (product < 0) != (d < 0);
  const long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(d));
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// A caption as it is drawn: a single "&" marks the next letter and is not shown, "&&" shows one.
QString WithoutMnemonics(const QString& caption)
{
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && ++i >= caption.size()) break;
    shown += caption[i];
  }
  return shown;
}

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs | Qt::TextShowMnemonic;

// The text label: drawn exactly as it was measured, "&" as the underline of the next letter.
class TMsgLabel : public QLabel {
public:
  using QLabel::QLabel;

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), kTextFlags, text());
  }
};

class TMsgBoxDialog : public QDialog {
public:
  using QDialog::QDialog;
  QPushButton* FCancelButton = nullptr;

  // Closing from the title bar or the system menu answers IDCANCEL, whatever the buttons.
  void reject() override { done(IDCANCEL); }

protected:
  void keyPressEvent(QKeyEvent* event) override
  {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter presses the button that has the focus; there is no default button as such.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->parent() == this)
        button->click();
      event->accept();
      return;
    case Qt::Key_Escape:
      if (FCancelButton) FCancelButton->click();
      event->accept();
      return;
    default:
      // A button's underlined letter answers the box alone too, as "N" says No.
      if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && event->text().size() == 1)
        for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
          const QChar letter = MnemonicOf(button->text());
          if (!letter.isNull() && letter == event->text().at(0).toLower()) {
            button->click();
            event->accept();
            return;
          }
        }
      QDialog::keyPressEvent(event);
    }
  }

private:
  // The letter a caption marks with "&", in lower case, or none.
  static QChar MnemonicOf(const QString& Caption)
  {
    for (qsizetype i = 0; i + 1 < Caption.size(); ++i) {
      if (Caption[i] != QLatin1Char('&')) continue;
      if (Caption[i + 1] != QLatin1Char('&')) return Caption[i + 1].toLower();
      ++i;
    }
    return {};
  }
};

// A screen reader hears the box as an alert, its text as the alert's description; everything
// else is what a dialog tells.
class TMsgBoxAccessible : public QAccessibleWidget {
public:
  explicit TMsgBoxAccessible(QWidget* Box) : QAccessibleWidget(Box, QAccessible::AlertMessage) {}
};

QAccessibleInterface* MsgBoxAccessibleFactory(const QString&, QObject* Object)
{
  if (Object && Object->isWidgetType() && Object->property("TarvexMessageBox").toBool())
    return new TMsgBoxAccessible(static_cast<QWidget*>(Object));
  return nullptr;
}

struct HookState {
  std::deque<std::function<int(QDialog&)>> Answers;
  std::vector<TMsgBoxRequest> Requests;
};

HookState& Hook()
{
  static HookState state;
  return state;
}

} // namespace

std::array<int, 7>& MsgBoxCaptionWidths()
{
  static std::array<int, 7> widths{};
  return widths;
}

QPoint AverageCharSize(const QFontMetrics& Metrics)
{
  return {Metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52, Metrics.height()};
}

int MsgBoxTextLimit(QPoint AverageChar, QSize Screen)
{
  return Screen.width() / 2 + MulDiv(15, AverageChar.y(), 8);
}

TMsgBoxLayout MsgBoxLayout(QPoint AverageChar, QSize Text, bool HasIcon, int ButtonCount, int WidestCaption,
                           QSize Screen, QSize OuterExtra)
{
  const int x = AverageChar.x(), y = AverageChar.y();
  TMsgBoxLayout l;
  l.HorzMargin = MulDiv(8, x, 4);
  l.VertMargin = MulDiv(8, y, 8);
  l.HorzSpacing = MulDiv(10, x, 4);
  l.VertSpacing = MulDiv(10, y, 8);
  l.TextExtra = MulDiv(15, y, 8);
  l.ButtonWidth = std::max(MulDiv(50, x, 4) - 4, WidestCaption);
  l.ButtonHeight = MulDiv(14, y, 8);
  l.ButtonSpacing = MulDiv(4, x, 4) + 1;

  int iconTextWidth = Text.width(), iconTextHeight = Text.height();
  if (HasIcon) {
    iconTextWidth += 32 + l.HorzSpacing;
    iconTextHeight = std::max(iconTextHeight, 32);
  }
  const int groupWidth = ButtonCount > 0 ? l.ButtonWidth * ButtonCount + l.ButtonSpacing * (ButtonCount - 1) : 0;
  l.Client = QSize(std::max(iconTextWidth, groupWidth) + 2 * l.HorzMargin - 5,
                   iconTextHeight + l.ButtonHeight + l.VertSpacing + 2 * l.VertMargin - 3);
  const QSize outer = l.Client + OuterExtra;
  l.Position = QPoint(Screen.width() / 2 - outer.width() / 2, Screen.height() / 2 - outer.height() / 2);
  if (HasIcon) l.Icon = QRect(l.HorzMargin - 1, l.VertMargin - 2, 32, 32);
  l.Message = QRect(iconTextWidth - Text.width() + l.HorzMargin,
                    l.VertMargin + std::max(-2, (32 - Text.height()) / 2 - 1), Text.width(), Text.height());
  int left = (l.Client.width() - groupWidth) / 2;
  const int top = iconTextHeight + l.VertMargin + l.VertSpacing - 1;
  for (int i = 0; i < ButtonCount; ++i) {
    l.Buttons.emplace_back(left, top, l.ButtonWidth, l.ButtonHeight);
    left += l.ButtonWidth + l.ButtonSpacing;
  }
  return l;
}

QDialog* CreateMsgBox(const QString& Text, const QString& Caption, std::uint32_t Flags)
{
  auto box = std::make_unique<TMsgBoxDialog>(
    nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  box->setWindowTitle(Caption);
  static const bool accessible = [] {
    QAccessible::installFactory(MsgBoxAccessibleFactory);
    return true;
  }();
  (void)accessible;
  box->setProperty("TarvexMessageBox", true);
  box->setAccessibleDescription(WithoutMnemonics(Text));

  const QFontMetrics metrics(box->font());
  const QPoint average = AverageCharSize(metrics);
  const ButtonSet set = SetOf(Flags);
  const auto icon = IconOf(Flags);

  // Captions are measured once per kind for the whole run; a caption that another catalog has
  // changed since (a language installed later) is measured again.
  std::array<int, 7>& widths = MsgBoxCaptionWidths();
  static std::array<QString, 7> measured;
  int widest = 0, count = 0;
  for (int kind = 0; kind < 7; ++kind) {
    if (!(set.Kinds & 1u << kind)) continue;
    const QString caption = CaptionOf(kind);
    if (widths[kind] == 0 || (!measured[kind].isNull() && measured[kind] != caption)) {
      widths[kind] = metrics.horizontalAdvance(WithoutMnemonics(caption)) + 4;
      measured[kind] = caption;
    }
    widest = std::max(widest, widths[kind]);
    ++count;
  }

  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 800, 600);
  const int limit = MsgBoxTextLimit(average, screenRect.size());
  const QSize text = metrics.boundingRect(QRect(0, 0, limit, 0), kTextFlags, Text).size();
  const TMsgBoxLayout layout = MsgBoxLayout(average, text, icon.has_value(), count, widest, screenRect.size(),
                                            box->frameGeometry().size() - box->size());

  box->setFixedSize(layout.Client);
  box->move(screenRect.topLeft() + layout.Position);

  if (icon) {
    auto* image = new QLabel(box.get());
    image->setObjectName("Image");
    image->setPixmap(box->style()->standardIcon(*icon, nullptr, box.get()).pixmap(32, 32));
    image->setGeometry(layout.Icon);
    image->setAccessibleName(QCoreApplication::translate("TX_MsgBox", IconNameOf(Flags)));
  }

  auto* message = new TMsgLabel(box.get());
  message->setObjectName("Message");
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setText(Text);
  message->setGeometry(layout.Message);

  // Flags bits 8-11 choose the first to fourth button; any other value focuses none.
  const std::uint32_t focusBits = (Flags >> 8) & 0xF;
  const int focusPosition = focusBits <= 3 ? static_cast<int>(focusBits) + 1 : 0;
  int k = 0;
  for (int kind = 0; kind < 7; ++kind) {
    if (!(set.Kinds & 1u << kind)) continue;
    auto* button = new QPushButton(CaptionOf(kind), box.get());
    button->setObjectName(kKinds[kind].Name);
    button->setAutoDefault(false);
    button->setProperty("ModalResult", kKinds[kind].Result);
    button->setGeometry(layout.Buttons[k]);
    const int result = kKinds[kind].Result;
    QObject::connect(button, &QPushButton::clicked, box.get(), [dialog = box.get(), result] { dialog->done(result); });
    ++k;
    if (k == focusPosition) button->setFocus();
    if (kind == set.Escape) box->FCancelButton = button;
  }
  return box.release();
}

int MsgBox(const QString& Text, const QString& Caption, std::uint32_t Flags)
{
  std::unique_ptr<QDialog> box(CreateMsgBox(Text, Caption, Flags));
  HookState& hook = Hook();
  if (!hook.Answers.empty()) {
    auto answer = std::move(hook.Answers.front());
    hook.Answers.pop_front();
    hook.Requests.push_back({Text, Caption, Flags});
    return answer(*box);
  }
  const int result = box->exec();
  // A loop ended from outside (the program quitting) leaves no button's result: treat it as
  // a close from the title bar.
  return result >= IDOK && result <= IDNO ? result : IDCANCEL;
}

int MsgBoxFmt(const QString& Format, const QString& Caption, std::uint32_t Flags,
              std::initializer_list<FormatArg> Args)
{
  return MsgBox(QString::fromStdString(FormatText(Format.toStdString(), Args)), Caption, Flags);
}

namespace MsgBoxTestHook {

void AnswerNext(int Result)
{
  Hook().Answers.push_back([Result](QDialog&) { return Result; });
}

void AnswerNext(std::function<int(QDialog& Box)> Answer)
{
  Hook().Answers.push_back(std::move(Answer));
}

std::vector<TMsgBoxRequest> TakeRequests()
{
  return std::exchange(Hook().Requests, {});
}

void Reset()
{
  Hook().Answers.clear();
  Hook().Requests.clear();
}

int Pending()
{
  return static_cast<int>(Hook().Answers.size());
}

} // namespace MsgBoxTestHook
