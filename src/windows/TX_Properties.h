// Unit TX_Properties: the modal dialog that shows the Internet header lines of one message.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <string>

namespace Ui {
class PropertiesForm;
}

class TPropertiesForm : public QDialog {
  Q_OBJECT
public:
  // A dialog without an owner, placed by FormCreate against the main window's top-left corner
  // (its frame's, on the screen; also its last place while it is hidden in the tray).
  explicit TPropertiesForm(QPoint MainWindowTopLeft);
  ~TPropertiesForm() override;

  // Caption := the decoded "Subject:" field; the memo := the header lines, shown as they are.
  void Fill(const std::string& Text);

  // Escape, Ctrl+W, the cancel button and the close box end the dialog with 2, as Cancel does.
  void reject() override;

private:
  void FormCreate(QPoint MainWindowTopLeft);

  std::unique_ptr<Ui::PropertiesForm> FUi;
};

// Where the dialog of outer size Outer goes: 20 pixels right of and below the main window's
// top-left corner, kept inside the work area (5 pixels from its top and bottom, none from its
// sides); when the dialog is larger than the work area, the right and bottom bounds win.
QPoint PropertiesFormPlace(QPoint MainWindowTopLeft, QSize Outer, QRect WorkArea);

// The work area of the screen that holds Point (the primary screen's when none does).
QRect WorkAreaAt(QPoint Point);

// Creates the dialog, fills it from the message text Text (header text or whole message),
// shows it modally and destroys it.
void ShowProperties(const std::string& Text, QPoint MainWindowTopLeft);
