#pragma once

#include "account/OAuthIssuers.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;
class TOptions;
class TSettingsSearch;
class QFileDialog;
class QKeyEvent;
class QLineEdit;
class QUrl;
class TOAuthSignIn;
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

  // How "Sign in…" opens the browser at the issuer's page; true when it did. Empty: the desktop's
  // browser (DesktopShellServices).
  using TOpenBrowser = std::function<bool(const QUrl&)>;
  void SetOpenBrowser(TOpenBrowser OpenBrowser);
  // How long a sign-in waits for the browser's answer before it ends as abandoned.
  void SetSignInAbandonMs(int Ms) { FAbandonMs = Ms; }
  // Whether a browser sign-in runs (the dialog stays usable meanwhile).
  bool SigningIn() const;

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
  // Starts a browser sign-in with the issuer of the server, or cancels the one that runs.
  void SignInButtonClick();

  // Closing the dialog, whichever way, cancels a sign-in under way.
  void done(int Result) override;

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
  // The login choice for the server typed: the browser sign-in offered when the server belongs to
  // an issuer.
  void UpdateLoginChoice();
  // The password or the sign-in's button and state, as the choice says.
  void UpdateSignIn();
  void SignInFinished(bool SignedIn);
  bool SignInChosen() const;
  // Signed in with the issuer of the server: by this dialog, or before with the token stored.
  bool SignedIn() const;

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
  // The browser sign-in.
  TOpenBrowser FOpenBrowser;
  int FAbandonMs;
  std::optional<TOAuthIssuer> FIssuer;  // the issuer the server typed belongs to
  bool FSignInWanted = false;           // the sign-in chosen, for a server of an issuer
  TOAuthSignIn* FSignIn = nullptr;      // the last sign-in started, a child of the dialog
  std::string FSignInIssuer;            // whom it signs in with
  bool FSignInCancelled = false;
  std::string FNewToken;                // the refresh token of a sign-in done here, stored by OK
  std::string FNewTokenIssuer;
  QString FSignInText;                  // how the last sign-in here ended, empty when none
};

// The Options dialog while one is open, else null: at most one exists at a time.
extern TOptionsForm* OptionsForm;
