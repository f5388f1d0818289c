#pragma once

#include <QMainWindow>

// The program's main window: the list of messages on the server, hidden in the tray most of
// the time.
class TTarvexForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TTarvexForm(QWidget* parent = nullptr);
};
