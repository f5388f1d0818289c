// The fixture of the tray tests: a tray icon on a shell of the test's choice (the recording fake,
// or the desktop's shell on QSystemTrayIcon), a popup menu for it, and pictures of one colour.
#pragma once

#include "tray/TX_Tray.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

template <class Shell>
class TrayFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    tray = std::make_unique<TTrayIcon>(nullptr, &shell);
    menu = new QMenu;
    menu->addAction(QStringLiteral("&Tarvex 1.7"));
  }
  void TearDown() override
  {
    tray.reset();
    delete menu.data();
  }

  static QIcon Picture(Qt::GlobalColor colour)
  {
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
  }

  Shell shell;
  std::unique_ptr<TTrayIcon> tray;
  QPointer<QMenu> menu;
};
