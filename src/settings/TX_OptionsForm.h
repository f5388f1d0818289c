#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;
class TOptions;
class TSettingsSearch;
class QFileDialog;
class QKeyEvent;
class QLineEdit;
namespace Ui {
class TOptionsForm;
}

// The modal Options dialog: server, account, time-out, periodic checking and how new mail is
// announced. Opened only through TOptions::Execute, which creates, runs and frees it. The
// controls carry the names of the form (TX_OptionsForm.ui), which binds the handlers below.
//
// Two behaviours of our own:
// - StartupCheck ("Check new mail on startup") does not act on the interval controls; only
//   IntervalCheck, the periodic check box, enables and disables them.
// - When the interval is no number while periodic checking is off, the "Enter valid time." box
//   is followed by enabling the interval edit and its arrows (the box stays unticked), so the
//   user can see the value and mend it; ticking or clearing the box later sets them as usual.
class TOptionsForm : public QDialog {
  Q_OBJECT
public:
  explicit TOptionsForm(QWidget* parent = nullptr);
  ~TOptionsForm() override;

  // Runs the dialog modally on Options (which it does not own): fills the controls, shows the
  // dialog and answers whether it was closed with OK; the settings are then stored and saved.
  bool Execute(TOptions& Options);

  // Fills the controls from FOptions.
  void OptionsToControls();
  // The four checks of the entries; on the first that fails, tells the user in a message box,
  // puts the focus on the control at fault and answers false.
  bool ValidateControls();
  // Writes the controls into FOptions, then saves FOptions (a store error passes on).
  void ControlsToOptions();

  // The time-out label's text for a duration in milliseconds: "1 min 15 sec".
  static QString DurationToStr(int Duration);

public slots:
  void OKButtonClick();
  void IntervalCheckClick();
  void ShowReaderCheckClick();
  void TimeoutTrackBarChange();
  void IntervalBarChange();
  // Bound to the bar's actions: an arrow steps by one from the number typed in the edit.
  void IntervalBarScroll(int Action);
  void ReaderButtonClick();
  void SecurityComboChange(int Index);
  // Starts the search for the settings of the address typed, or stops the one that runs.
  void FindButtonClick();

  // Whether a search for settings runs (the dialog stays usable meanwhile).
  bool Searching() const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // The key filter of PortEdit and IntervalEdit: true when the typed character is discarded.
  static bool IntervalEditKeyPress(const QKeyEvent& Key);
  void EnableIntervalControls(bool Enabled);
  static constexpr int kSecurityImplicitTls = 3;
  int FSecurityIndex = 1;
  void FocusControl(QWidget* Control);
  // The search's answer: fills server, port, security and user name (a server without TLS only
  // once the user agreed), proposes the provider's least interval, and says where they came from.
  void SearchFinished();
  void ShowSearching(bool Searching);
  // Under the security choice: whether it can send the password in clear text.
  void UpdateSecurityWarning();
  // Under the interval: whether the provider of the server refuses checks that often.
  void UpdateIntervalWarning();
  // The dialog's size after a text under a control came or went.
  void FitSize();

  std::unique_ptr<Ui::TOptionsForm> ui;
  TOptions* FOptions = nullptr;
  // The texts the edits showed when filled from FOptions.
  struct TShownTexts {
    QString Host, UserName, Password, Port, MailReader;
  } FShown;
  QFileDialog* ReaderDialog = nullptr;   // made when first needed, kept with the dialog
  TSettingsSearch* FSearch = nullptr;    // a child of the dialog
  // The least interval the last search's provider allows (0: none known).
  int FSearchMinInterval = 0;
  QString FSearchProvider;
  int FWidth = 0;
  QPushButton* FPageButton = nullptr;  // opens FPage, the provider's page about the last refusal
  QString FPage;
};

// The Options dialog while one is open, else null: at most one exists at a time.
extern TOptionsForm* OptionsForm;
