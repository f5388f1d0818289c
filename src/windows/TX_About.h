// Unit TX_About: the modal About box and the reader of one named string of a program file's
// version block.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

class QKeyEvent;
namespace Ui {
class AboutForm;
}

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  TAboutForm();
  ~TAboutForm() override;

  // Caption, icon and the four labels, with the version strings of the file FileName.
  void Fill(const std::string& FileName);

protected:
  // Escape presses OK (modal result 1); the close box ends the box with 0.
  void keyPressEvent(QKeyEvent* Key) override;

private:
  std::unique_ptr<Ui::AboutForm> FUi;
};

// The value of the version string Name in the version block of the file FileName, read up to its
// first NUL: from the first translation of the block's list that has it not empty. Default when
// the file has no block, the block no translation list, or no translation has the string.
std::string GetVersionValue(const std::string& FileName, const std::string& Name, const std::string& Default);

// A filled About box for the version block of FileName, not shown; the caller owns it.
std::unique_ptr<TAboutForm> CreateAboutForm(const std::string& FileName);

// Shows the About box for the program's own file modally; true when it was closed with OK or
// Escape, false from its title bar. With an About box already open, brings that one to the front
// and returns true.
bool ShowAbout();
