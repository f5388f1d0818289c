// Shows Tarvex's tray icon with a tooltip and a small menu, and prints what happens to it, one
// line each, so that a script driving the mouse can tell what reached the program:
//   HOST <0|1>            a notification area is (not) there
//   DOCKED x y w h        the icon's place on the screen, once the tray has taken it
//   CLICK / DBLCLICK      OnClick / OnDblClick ran
//   POPUP                 OnPopup was asked
//   MENU                  the menu opened
//   ACTION <text>         a menu item was chosen
// With --sheet it also opens a window with every picture at every size it was drawn in.
// Usage: tarvex_tray_demo [--icon NAME] [--hint TEXT] [--sheet]
#include "TarvexResources.h"
#include "tray/TX_QtTrayShell.h"
#include "tray/TX_Tray.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void Say(const QString& line)
{
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QWidget* MakeSheet()
{
  auto* sheet = new QWidget;
  sheet->setWindowTitle(QStringLiteral("Tarvex pictures"));
  sheet->setStyleSheet(QStringLiteral("background: #d4d0c8"));
  auto* grid = new QGridLayout(sheet);
  grid->setHorizontalSpacing(10);
  // One column per picture, its name on top and one row per size below.
  int column = 0;
  for (const QString& name : TarvexIconNames()) {
    auto* title = new QLabel(name);
    title->setStyleSheet(QStringLiteral("font-size: 8pt"));
    grid->addWidget(title, 0, column, Qt::AlignHCenter);
    int row = 1;
    for (const QString& file : TarvexIconFiles(name)) {
      auto* label = new QLabel;
      label->setPixmap(QPixmap(file));
      label->setToolTip(file);
      grid->addWidget(label, row++, column, Qt::AlignHCenter);
    }
    ++column;
  }
  return sheet;
}

} // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QString iconName = QStringLiteral("MBOX3");
  std::string hint = "Messages: 3|shown only up to the bar";
  bool sheet = false;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--icon") && i + 1 < args.size()) iconName = args[++i];
    else if (args[i] == QLatin1String("--hint") && i + 1 < args.size()) hint = args[++i].toStdString();
    else if (args[i] == QLatin1String("--sheet")) sheet = true;
  }

  QMenu menu;
  menu.addAction(QStringLiteral("&Tarvex 1.7"));
  menu.addAction(QStringLiteral("&Check New Mail"));
  menu.addSeparator();
  QAction* exitItem = menu.addAction(QStringLiteral("E&xit"));
  QObject::connect(&menu, &QMenu::aboutToShow, [] { Say(QStringLiteral("MENU")); });
  QObject::connect(&menu, &QMenu::triggered, [](QAction* a) { Say(QStringLiteral("ACTION ") + a->text()); });
  QObject::connect(exitItem, &QAction::triggered, &app, &QApplication::quit);

  TTrayIcon tray(&app);
  tray.SetHint(hint);
  tray.SetPopupMenu(&menu);
  tray.OnClick = [](QObject*) { Say(QStringLiteral("CLICK")); };
  tray.OnDblClick = [](QObject*) { Say(QStringLiteral("DBLCLICK")); };
  tray.OnPopup = [](QObject*, bool&) { Say(QStringLiteral("POPUP")); };
  tray.SetIcon(TarvexIcon(iconName));
  tray.SetVisible(true);

  TQtTrayShell& shell = QtTrayShell();
  Say(QStringLiteral("HOST %1").arg(shell.HostAvailable() ? 1 : 0));
  QObject::connect(&shell, &TQtTrayShell::HostAvailableChanged,
                   [](bool available) { Say(QStringLiteral("HOST %1").arg(available ? 1 : 0)); });

  // Report where the icon landed once the tray has embedded it.
  QTimer docked;
  QRect last;
  QObject::connect(&docked, &QTimer::timeout, [&] {
    QSystemTrayIcon* icon = shell.SystemTrayIcon(tray.Window(), tray.IconID());
    const QRect at = icon ? icon->geometry() : QRect();
    if (at.isValid() && at != last) {
      last = at;
      Say(QStringLiteral("DOCKED %1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height()));
    }
  });
  docked.start(200);

  std::unique_ptr<QWidget> pictures;
  if (sheet) {
    pictures.reset(MakeSheet());
    pictures->move(0, 40);
    pictures->show();
  }
  return app.exec();
}
