#include "windows/TX_Properties.h"

#include "ui_TX_Properties.h"

#include "mail/TX_Mail.h"
#include "platform/DisplayText.h"
#include "windows/KeyboardAccess.h"
#include "windows/ShownText.h"

#include <QGuiApplication>
#include <QAction>
#include <QScreen>
#include <QTabBar>

namespace {

constexpr int kModalOK = 1;
constexpr int kModalCancel = 2;

} // namespace

TPropertiesForm::TPropertiesForm(QPoint MainWindowTopLeft)
  : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    FUi(std::make_unique<Ui::PropertiesForm>())
{
  FUi->setupUi(this);
  FUi->PropertiesPage->tabBar()->setFocusPolicy(Qt::NoFocus);
  connect(FUi->OKButton, &QPushButton::clicked, this, [this] { done(kModalOK); });
  connect(FUi->CancelButton, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  // Escape closes the dialog also while the memo, which would keep it, has the focus; Ctrl+W
  // closes it as it closes the source window.
  auto* closeItem = new QAction(tr("Close"), this);
  closeItem->setObjectName(QStringLiteral("CloseItem"));
  SetItemKeys(closeItem, {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  connect(closeItem, &QAction::triggered, this, [this] { done(kModalCancel); });
  addAction(closeItem);
  // The header lines are named by their label.
  FUi->HeadersLabel->setBuddy(FUi->HeadersMemo);
  FormCreate(MainWindowTopLeft);
}

TPropertiesForm::~TPropertiesForm() = default;

QPoint PropertiesFormPlace(QPoint MainWindowTopLeft, QSize Outer, QRect WorkArea)
{
  const int left = WorkArea.x(), top = WorkArea.y();
  const int right = WorkArea.x() + WorkArea.width(), bottom = WorkArea.y() + WorkArea.height();
  int x = MainWindowTopLeft.x() + 20;
  if (x < left) x = left;
  if (x + Outer.width() > right) x = right - Outer.width();
  int y = MainWindowTopLeft.y() + 20;
  if (y < top + 5) y = top + 5;
  if (y + Outer.height() > bottom - 5) y = bottom - 5 - Outer.height();
  return {x, y};
}

QRect WorkAreaAt(QPoint Point)
{
  QScreen* screen = QGuiApplication::screenAt(Point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void TPropertiesForm::FormCreate(QPoint MainWindowTopLeft)
{
  // The outer size counts the frame, which the platform knows once the native window exists
  // (a window manager that adds its frame only when the window maps is not known here).
  winId();
  move(PropertiesFormPlace(MainWindowTopLeft, frameGeometry().size(), WorkAreaAt(MainWindowTopLeft)));
}

void TPropertiesForm::Fill(const std::string& Text)
{
  // Neither is converted between code pages; the header lines keep their encoded words.
  const QString subject = ShownHeaderField(Text, "Subject:", -1);  // as a mail reader reads it
  setWindowTitle(subject);
  // A screen reader names the dialog for what it is, not by the subject alone.
  setAccessibleName(tr("Properties: %1").arg(subject));
  QString headers = ToDisplayText(GetHeaders(Text), -1);
  headers.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  FUi->HeadersMemo->setPlainText(headers);
}

void TPropertiesForm::reject()
{
  done(kModalCancel);
}

void ShowProperties(const std::string& Text, QPoint MainWindowTopLeft)
{
  TPropertiesForm form(MainWindowTopLeft);  // destroyed on every way out
  form.Fill(Text);
  form.exec();
}
