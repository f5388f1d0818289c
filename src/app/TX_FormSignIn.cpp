// The main window's browser sign-in (OAuth 2.0): the access token for a check's login, the state
// "Sign in again" when the issuer no longer takes the account's refresh token, and the sign-in
// that the user starts from the tray menu or the failure box.
#include "app/TX_Form.h"

#include "account/OAuthIssuers.h"
#include "account/OAuthSignIn.h"
#include "account/OAuthTokens.h"
#include "app/TX_Consts.h"
#include "app/TX_FormShared.h"
#include "platform/DesktopShell.h"
#include "platform/FormatText.h"
#include "platform/Terminate.h"
#include "windows/TX_MsgBox.h"

#include "ui_TX_Form.h"

#include <QDateTime>
#include <QEventLoop>
#include <QProgressDialog>

using namespace form_detail;

bool TTarvexForm::SigningIn() const
{
  return FOptions && !FOptions->SignIn.empty();
}

void TTarvexForm::NeedSignIn(const std::string& Reason)
{
  FSignInNeeded = true;
  FSignInReason = Reason;
  FOAuthAccess->Forget();
  FCheckEnd = TCheckEnd::SignInNeeded;
  ShowState(FormatText(Tr(SSignInAgain), {Reason}), -2);
}

bool TTarvexForm::FetchAccessToken(bool Force, std::string& Token)
{
  const std::optional<TOAuthIssuer> issuer = FindOAuthIssuer(FOptions->SignIn);
  if (!issuer || !issuer->Registered()) {
    // A build without a registration with this issuer: nothing the account did, so it is never
    // told as a refused login.
    FCheckEnd = TCheckEnd::Failed;
    ShowState(issuer ? OAuthNotSetUpText(*issuer) : FormatText(Tr(SSignInAgain), {Tr(SNotSignedIn)}), -2);
    return false;
  }
  if (FSignInNeeded) {
    // The refresh token was refused already: asking again would only be refused again.
    NeedSignIn(FSignInReason);
    return false;
  }
  FOptions->RetryKeyringRefreshToken();  // the keyring may have been unlocked since the start
  if (FOptions->RefreshToken.empty()) {
    NeedSignIn(Tr(SNotSignedIn));
    return false;
  }
  const TOAuthResult result = FOAuthAccess->AccessToken(*issuer, FOptions->RefreshToken, QDateTime::currentSecsSinceEpoch(),
                                                        Force, FOptions->TimeOut * 1000);
  if (!result.Ok) {
    if (result.SignInAgain) {
      NeedSignIn(result.Reason);
    } else {
      FCheckEnd = TCheckEnd::Failed;  // no network, a time-out, the issuer's server: tried again later
      ShowState(FormatText(Tr(SSignInFailed), {result.Reason}), -2);
    }
    return false;
  }
  // An issuer may hand out a new refresh token with each refresh; the old one then stops working.
  if (!result.Tokens.RefreshToken.empty() && result.Tokens.RefreshToken != FOptions->RefreshToken) {
    FOptions->RefreshToken = result.Tokens.RefreshToken;
    FOptions->SaveRefreshToken();
  }
  Token = result.Tokens.AccessToken;
  return true;
}

bool TTarvexForm::LoginWithToken(TPOP3Session& Session, std::string Token)
{
  if (Session.LoginWithToken(FOptions->UserName, Token)) return true;
  // A token refused by the server may have been revoked or run out early: once more with a new
  // one from the issuer, on the same connection.
  int delaySeconds = 0;
  if (LoginFailure(Session, delaySeconds) == TCheckEnd::LoginRefused) {
    if (!FetchAccessToken(true, Token)) return false;
    if (Session.LoginWithToken(FOptions->UserName, Token)) return true;
  }
  FCheckEnd = LoginFailure(Session, FLoginDelaySeconds);
  ShowStageFailure(Tr(Session.Failure() == TPop3Failure::NotPop3 ? SCheckFailed : SAuthFailed), Session, true);
  return false;
}

void TTarvexForm::SignInAgainItemClick()
{
  if (!FOptions || FBusy != 0 || !SigningIn()) return;
  const std::optional<TOAuthIssuer> issuer = FindOAuthIssuer(FOptions->SignIn);
  if (!issuer || !issuer->Registered()) {
    MsgBox(QString::fromStdString(issuer ? OAuthNotSetUpText(*issuer) : Tr(SNotSignedIn)), windowTitle(), MB_ICONWARNING);
    return;
  }
  if (!BeginModal()) return;
  std::optional<TModalHold<TTarvexForm>> modal(std::in_place, *this);
  TBusyHold busy(FBusy, [this] { UpdateCommandItems(); });
  TShellServices* shell = FShell;
  TOAuthSignIn signIn(*issuer, FOptions->UserName, [shell](const QUrl& Url) {
    return shell->OpenPage(Url.toString(QUrl::FullyEncoded).toStdString());
  });
  if (!signIn.Start(FSignInAbandonMs > 0 ? FSignInAbandonMs : TOAuthSignIn::AbandonMs)) {
    MsgBox(QString::fromStdString(FormatText(Tr(SSignInFailed), {signIn.Result().Reason})), windowTitle(), MB_ICONWARNING);
    return;
  }
  // A box that waits for the browser and can cancel the sign-in; the sign-in ends it.
  QProgressDialog wait(QTr(SWaitingForBrowser), QTr(SCancelSignIn), 0, 0, this);
  wait.setWindowTitle(windowTitle());
  wait.setMinimumDuration(0);
  wait.setAutoReset(false);
  wait.setAutoClose(false);
  QEventLoop loop;
  connect(&signIn, &TOAuthSignIn::Finished, &loop, &QEventLoop::quit);
  connect(&wait, &QProgressDialog::canceled, &signIn, &TOAuthSignIn::Cancel);
  wait.show();
  if (signIn.Running()) loop.exec();
  wait.hide();
  if (Terminating()) return;
  if (!signIn.SignedIn()) {
    if (!wait.wasCanceled())
      MsgBox(QString::fromStdString(FormatText(Tr(SSignInFailed), {signIn.Result().Reason})), windowTitle(), MB_ICONWARNING);
    return;
  }
  FOptions->RefreshToken = signIn.Result().Tokens.RefreshToken;
  FOptions->SaveRefreshToken();
  FOAuthAccess->Take(signIn.Result().Tokens);
  FSignInNeeded = false;
  FSignInReason.clear();
  ResumeChecks();
  modal.reset();
  busy.Release();
  CheckMail(false);
}
