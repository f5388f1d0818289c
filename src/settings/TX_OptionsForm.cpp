#include "settings/TX_OptionsForm.h"

#include <QSignalBlocker>

#include "account/OAuthSignIn.h"
#include "account/ProviderTable.h"
#include "account/SettingsSearch.h"
#include "platform/Autostart.h"
#include "platform/DesktopShell.h"
#include "platform/DisplayText.h"
#include "platform/FormatText.h"
#include "settings/DigitEdit.h"
#include "settings/TX_Options.h"
#include "windows/TX_MsgBox.h"

#include "ui_TX_OptionsForm.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPalette>
#include <QStringList>

#include <algorithm>
#include <optional>

TOptionsForm* OptionsForm = nullptr;

namespace {

// Settings texts are not converted between code pages: they are what the user typed, UTF-8.
constexpr int kNoCharSet = -1;

// Interval p of the bar's position stands for 120 - p minutes.
constexpr int kMaxInterval = 120;

// The number that Text spells as an integer setting does (leading blanks, a sign, decimal or
// hexadecimal digits), or nothing when it spells none or does not fit in 32 bits.
std::optional<std::int32_t> ReadInteger(const QString& Text)
{
  const std::string bytes = Text.toStdString();
  const std::int32_t a = StrToIntDef(bytes, 0);
  if (a != 0) return a;
  // 0 is both a number and the stand-in for none: ask again with another stand-in.
  if (StrToIntDef(bytes, 1) == 0) return 0;
  return std::nullopt;
}

// Text without leading and trailing blanks and control characters.
QString TrimControls(const QString& Text)
{
  qsizetype first = 0, last = Text.size();
  while (first < last && Text[first].unicode() <= ' ') ++first;
  while (last > first && Text[last - 1].unicode() <= ' ') --last;
  return Text.mid(first, last - first);
}

// An edit that can be typed in shows the window colour behind its text, one that cannot the
// colour of a button's face.
void SetEditColour(QLineEdit* Edit, bool Window)
{
  const QPalette standard = QApplication::palette(Edit);
  const QColor colour = standard.color(QPalette::Active, Window ? QPalette::Base : QPalette::Button);
  QPalette palette = Edit->palette();
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Base, colour);
  Edit->setPalette(palette);
}

} // namespace

TOptionsForm::TOptionsForm(QWidget* parent)
  : QDialog(parent), ui(std::make_unique<Ui::TOptionsForm>()), FAbandonMs(TOAuthSignIn::AbandonMs)
{
  ui->setupUi(this);
  ui->PortEdit->installEventFilter(this);
  ui->IntervalEdit->installEventFilter(this);
  FilterInsertedDigits(ui->PortEdit);  // pasting passes the key filter's rule too
  FilterInsertedDigits(ui->IntervalEdit);
  SetEditColour(ui->IntervalEdit, false);
  SetEditColour(ui->ReaderEdit, false);
  TimeoutTrackBarChange();
  connect(ui->SecurityCombo, &QComboBox::currentIndexChanged, this, &TOptionsForm::SecurityComboChange);
  // Finding the settings from the address: the search runs on the event loop, the dialog stays
  // usable, and Enter in the address field searches rather than closing the dialog.
  FSearch = new TSettingsSearch(this);
  connect(FSearch, &TSettingsSearch::Finished, this, &TOptionsForm::SearchFinished);
  connect(FSearch, &TSettingsSearch::Progress, this, [this](const QString& what) {
    if (FSearch->Running())
      ui->FindLabel->setText(tr("Looking for the settings of %1 ...").arg(ui->AddressEdit->text().trimmed().toHtmlEscaped()) +
                             QStringLiteral("<br>") + what.toHtmlEscaped());
  });
  connect(ui->FindButton, &QPushButton::clicked, this, &TOptionsForm::FindButtonClick);
  ui->AddressEdit->installEventFilter(this);
  connect(ui->HostEdit, &QLineEdit::textChanged, this, &TOptionsForm::UpdateIntervalWarning);
  connect(ui->IntervalEdit, &QLineEdit::textChanged, this, &TOptionsForm::UpdateIntervalWarning);
  connect(ui->IntervalCheck, &QCheckBox::toggled, this, &TOptionsForm::UpdateIntervalWarning);
  ui->FindLabel->hide();
  // The provider's page about the last refused login, offered when there is one.
  FPageButton = new QPushButton(tr("Open the provider's pa&ge"), this);
  FPageButton->setObjectName(QStringLiteral("PageButton"));
  FPageButton->setAutoDefault(false);
  FPageButton->hide();
  ui->AddressLayout->addWidget(FPageButton, 2, 0, 1, 3, Qt::AlignLeft);
  connect(FPageButton, &QPushButton::clicked, this, [this] {
    // Only a web address of the program's own table reaches this button.
    const QUrl page(FPage, QUrl::StrictMode);
    if (page.isValid() && page.scheme() == QLatin1String("https")) QDesktopServices::openUrl(page);
  });
  // The way of logging in: the password, or a browser sign-in where the server belongs to an issuer.
  SetOpenBrowser({});
  connect(ui->HostEdit, &QLineEdit::textChanged, this, &TOptionsForm::UpdateLoginChoice);
  connect(ui->LoginCombo, &QComboBox::currentIndexChanged, this, [this](int Index) {
    FSignInWanted = Index == 1;
    UpdateSignIn();
  });
  connect(ui->SignInButton, &QPushButton::clicked, this, &TOptionsForm::SignInButtonClick);
  ui->LoginLabel->hide();
  ui->LoginCombo->hide();
  ui->SignInButton->hide();
  ui->SignInLabel->hide();
  ui->SecurityWarning->hide();
  ui->IntervalWarning->hide();
  for (QLabel* warning : {ui->SecurityWarning, ui->IntervalWarning}) {
    QPalette palette = warning->palette();
    palette.setColor(QPalette::WindowText, QColor(0xb0, 0x30, 0x00));
    warning->setPalette(palette);
  }
  // A dialog border: no resizing. The form's size is the least it takes; a larger font may
  // need more for its texts.
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  FWidth = sizeHint().expandedTo(QSize(331, 442)).width();
  FitSize();
}

TOptionsForm::~TOptionsForm() = default;

bool TOptionsForm::Execute(TOptions& Options)
{
  FOptions = &Options;
  OptionsToControls();
  return exec() == QDialog::Accepted;
}

void TOptionsForm::OptionsToControls()
{
  const TOptions& o = *FOptions;
  ui->HostEdit->setText(ToDisplayText(o.Host, kNoCharSet));
  ui->UserEdit->setText(ToDisplayText(o.UserName, kNoCharSet));
  ui->PasswordEdit->setText(ToDisplayText(o.Password, kNoCharSet));
  ui->PortEdit->setText(ToDisplayText(o.Port, kNoCharSet));
  FShown = {ui->HostEdit->text(), ui->UserEdit->text(), ui->PasswordEdit->text(), ui->PortEdit->text(),
            ToDisplayText(o.MailReader, kNoCharSet)};
  {
    const QSignalBlocker quiet(ui->SecurityCombo);  // the stored port stays as it is
    ui->SecurityCombo->setCurrentIndex(std::clamp(o.Security, 0, 3));
  }
  FSecurityIndex = ui->SecurityCombo->currentIndex();
  ui->TimeoutTrackBar->setValue(std::clamp(o.TimeOut / 15, 1, 20));
  TimeoutTrackBarChange();   // the label is right even when the position stayed
  ui->IntervalCheck->setChecked(o.Checking);
  // The edit takes three digits from the keyboard, but a stored number shows whole.
  const QString interval = QString::number(o.CheckInterval);
  SetDigitLimit(ui->IntervalEdit, std::max<int>(3, static_cast<int>(interval.size())));
  ui->IntervalEdit->setText(interval);
  ui->IntervalBar->setValue(static_cast<int>(std::clamp<long long>(
    static_cast<long long>(kMaxInterval) - o.CheckInterval, ui->IntervalBar->minimum(), ui->IntervalBar->maximum())));
  ui->StartupCheck->setChecked(o.CheckOnStartup);
  ui->MessageBoxCheck->setChecked(o.MessageBox);
  ui->MessageBeepCheck->setChecked(o.MessageBeep);
  ui->NotificationCheck->setChecked(o.ShowNotification);
  ui->ShowReaderCheck->setChecked(o.ShowReader);
  ui->ReaderEdit->setText(ToDisplayText(o.MailReader, kNoCharSet));
  // Starting at login is no setting of the object: the autostart file is.
  ui->AutostartCheck->setChecked(AutostartEnabled());
  // The address: the user name where that is one; a first run starts there.
  const QString user = ui->UserEdit->text().trimmed();
  ui->AddressEdit->setText(user.contains(QLatin1Char('@')) ? user : QString());
  ui->FindLabel->clear();
  ui->FindLabel->hide();
  // The last refused login, where the provider's own page helps with it.
  if (!o.RefusalPage.empty()) {
    FPage = QString::fromStdString(o.RefusalPage);
    ui->FindLabel->setText(tr("The last check: %1.").arg(QString::fromStdString(o.RefusalAdvice).toHtmlEscaped()));
    ui->FindLabel->show();
    FPageButton->setToolTip(FPage);
    FPageButton->show();
  }
  FSearchMinInterval = 0;
  FSearchProvider.clear();
  // The sign-in stored, where the server still belongs to an issuer.
  FNewToken.clear();
  FNewTokenIssuer.clear();
  FSignInText.clear();
  FSignInWanted = !o.SignIn.empty();
  UpdateLoginChoice();
  UpdateSecurityWarning();
  UpdateIntervalWarning();
  (TrimControls(ui->HostEdit->text()).isEmpty() ? ui->AddressEdit : ui->HostEdit)->setFocus(Qt::OtherFocusReason);
}

bool TOptionsForm::ValidateControls()
{
  const auto fail = [this](const QString& message, QWidget* control) {
    MsgBox(message, windowTitle(), MB_ICONERROR);
    FocusControl(control);
    return false;
  };
  if (TrimControls(ui->HostEdit->text()).isEmpty()) return fail(tr("Specify server name."), ui->HostEdit);
  if (!ReadInteger(ui->PortEdit->text())) return fail(tr("Enter valid port number."), ui->PortEdit);
  if (!ReadInteger(ui->IntervalEdit->text())) {
    MsgBox(tr("Enter valid time."), windowTitle(), MB_ICONERROR);
    // With periodic checking off the edit cannot be reached: open it (the box stays as the
    // user set it) so that the value can be seen and mended.
    if (!ui->IntervalEdit->isEnabled()) EnableIntervalControls(true);
    FocusControl(ui->IntervalEdit);
    return false;
  }
  if (ui->ReaderEdit->isEnabled() && TrimControls(ui->ReaderEdit->text()).isEmpty())
    return fail(tr("Select external reader."), ui->ReaderEdit);
  return true;
}

void TOptionsForm::ControlsToOptions()
{
  TOptions& o = *FOptions;
  // A text field the user left as shown keeps its stored bytes: bytes that are no UTF-8 show as
  // other characters and would come back changed.
  const auto text = [](std::string& Field, const QString& Shown, const QString& Now) {
    if (Now != Shown) Field = FromDisplayText(Now, kNoCharSet);
  };
  text(o.Host, FShown.Host, ui->HostEdit->text());
  text(o.UserName, FShown.UserName, ui->UserEdit->text());
  text(o.Password, FShown.Password, ui->PasswordEdit->text());
  text(o.Port, FShown.Port, ui->PortEdit->text());
  o.Security = ui->SecurityCombo->currentIndex();
  o.TimeOut = ui->TimeoutTrackBar->value() * 15;
  o.Checking = ui->IntervalCheck->isChecked();
  o.CheckInterval = std::clamp(ReadInteger(ui->IntervalEdit->text()).value_or(o.CheckInterval), 1, kMaxInterval);
  o.CheckOnStartup = ui->StartupCheck->isChecked();
  o.MessageBox = ui->MessageBoxCheck->isChecked();
  o.MessageBeep = ui->MessageBeepCheck->isChecked();
  o.ShowNotification = ui->NotificationCheck->isChecked();
  o.ShowReader = ui->ShowReaderCheck->isChecked();
  if (ui->ReaderEdit->text() != FShown.MailReader)
    o.MailReader = FromDisplayText(TrimControls(ui->ReaderEdit->text()), kNoCharSet);
  // The way of logging in. The password stays as it is either way, for a switch back. The
  // sign-in takes over once the user has signed in; until then the login stays as it was.
  if (SignInChosen()) {
    if (FNewTokenIssuer == FIssuer->Id && !FNewToken.empty()) {
      o.SignIn = FIssuer->Id;
      o.RefreshToken = FNewToken;
    }
  } else {
    o.SignIn.clear();
    o.RefreshToken.clear();
  }
  o.Save();
}

QString TOptionsForm::DurationToStr(int Duration)
{
  const int hours = Duration / 3600000;
  const int minutes = Duration % 3600000 / 60000;
  const int seconds = Duration % 60000 / 1000;
  QStringList parts;
  // The units of the time-out label.
  if (hours > 0) parts << QString::number(hours) + ' ' + tr("h");
  if (minutes > 0) parts << QString::number(minutes) + ' ' + tr("min");
  if (seconds > 0) parts << QString::number(seconds) + ' ' + tr("sec");
  return parts.join(' ');
}

void TOptionsForm::SecurityComboChange(int Index)
{
  // POP3S has its own port: follow the choice while the port holds the other one's default.
  const QString port = ui->PortEdit->text().trimmed();
  if (Index == kSecurityImplicitTls && port == QLatin1String("110"))
    ui->PortEdit->setText(QStringLiteral("995"));
  else if (FSecurityIndex == kSecurityImplicitTls && Index != kSecurityImplicitTls && port == QLatin1String("995"))
    ui->PortEdit->setText(QStringLiteral("110"));
  FSecurityIndex = Index;
  UpdateSecurityWarning();
}

bool TOptionsForm::Searching() const
{
  return FSearch->Running();
}

void TOptionsForm::FindButtonClick()
{
  if (FSearch->Running()) {
    FSearch->Cancel();
    ShowSearching(false);
    ui->FindLabel->setText(tr("The search was stopped."));
    return;
  }
  const QString address = ui->AddressEdit->text().trimmed();
  ui->FindLabel->show();
  if (address.isEmpty()) {
    ui->FindLabel->setText(tr("Type your e-mail address, then find its settings."));
    FitSize();
    FocusControl(ui->AddressEdit);
    return;
  }
  ui->FindLabel->setText(tr("Looking for the settings of %1 ...").arg(address.toHtmlEscaped()));
  ShowSearching(true);
  FitSize();
  FSearch->Start(address.toStdString());
}

void TOptionsForm::ShowSearching(bool Searching)
{
  ui->FindButton->setText(Searching ? tr("Stop") : tr("&Find settings"));
  ui->AddressEdit->setReadOnly(Searching);
  if (Searching)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
}

void TOptionsForm::SearchFinished()
{
  ShowSearching(false);
  const TFoundSettings& found = FSearch->Result();
  const auto html = [](const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); };
  const auto link = [](const std::string& page) {
    const QString url = QString::fromStdString(page).toHtmlEscaped();
    return QStringLiteral("<a href=\"%1\">%1</a>").arg(url);
  };
  ui->FindLabel->show();
  if (!found.Found) {
    QString text = html(found.Failure);
    if (!found.RejectedCertificate.empty()) text += QStringLiteral("<br>") + html(found.RejectedCertificate);
    ui->FindLabel->setText(text);
    FitSize();
    return;
  }
  const QString host = QString::fromStdString(found.Host);
  if (found.ClearText) {
    const int answer = MsgBox(tr("%1 offers no encrypted connection: your password would travel in clear text, "
                                 "readable by anyone on the way.\n\nUse this server anyway?").arg(host),
                              windowTitle(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer != IDYES) {
      ui->FindLabel->setText(tr("%1 was not taken: it offers no encrypted connection.").arg(host.toHtmlEscaped()));
      FitSize();
      return;
    }
  }
  ui->HostEdit->setText(host);
  ui->PortEdit->setText(QString::number(found.Port));
  {
    const QSignalBlocker quiet(ui->SecurityCombo);  // the port found stays as it is
    ui->SecurityCombo->setCurrentIndex(std::clamp(found.Security, 0, 3));
  }
  FSecurityIndex = ui->SecurityCombo->currentIndex();
  ui->UserEdit->setText(QString::fromStdString(found.UserName));
  const QString provider = found.ProviderName.empty() ? host : QString::fromStdString(found.ProviderName);
  FSearchProvider = provider;
  FSearchMinInterval = found.MinIntervalMinutes;
  // The provider's least interval is proposed where the one set is shorter.
  const std::optional<std::int32_t> interval = ReadInteger(ui->IntervalEdit->text());
  if (found.MinIntervalMinutes > 0 && (!interval || *interval < found.MinIntervalMinutes))
    ui->IntervalBar->setValue(kMaxInterval - std::min(found.MinIntervalMinutes, kMaxInterval));

  QStringList lines;
  lines << tr("Found in %1.").arg(DescribeSource(found).toHtmlEscaped())
        << tr("Security: %1.").arg(DescribeSecurity(found.Security).toHtmlEscaped());
  if (!found.EnablePopPage.empty())
    lines << tr("Switch POP on in your account first: %1").arg(link(found.EnablePopPage));
  if (found.NeedsAppPassword)
    lines << (found.AppPasswordPage.empty()
                ? tr("%1 needs an app password: your account's own password does not work here.").arg(provider.toHtmlEscaped())
                : tr("%1 needs an app password: your account's own password does not work here. Make one at %2")
                      .arg(provider.toHtmlEscaped(), link(found.AppPasswordPage)));
  // The server's issuer is offered by the host just filled in; where nothing else is accepted, it
  // is chosen.
  if (FIssuer) ui->LoginCombo->setCurrentIndex(found.BrowserSignInOnly ? 1 : 0);
  if (FIssuer && found.BrowserSignInOnly) {
    lines << tr("%1 accepts only a sign-in through the browser: chosen below as the login method.")
                 .arg(provider.toHtmlEscaped());
  } else if (found.BrowserSignInOnly) {
    lines << tr("%1 accepts only a sign-in through the browser, which Tarvex cannot do for this server.")
                 .arg(provider.toHtmlEscaped());
  } else if (FIssuer) {
    lines << tr("%1 also accepts a sign-in through the browser: choose it as the login method below.")
                 .arg(provider.toHtmlEscaped());
  }
  if (found.MinIntervalMinutes > 0)
    lines << tr("%1 allows a check every %2 minutes at most.").arg(provider.toHtmlEscaped()).arg(found.MinIntervalMinutes);
  ui->FindLabel->setText(lines.join(QStringLiteral("<br>")));
  UpdateSecurityWarning();
  UpdateIntervalWarning();
  FitSize();
}

void TOptionsForm::UpdateSecurityWarning()
{
  const int index = ui->SecurityCombo->currentIndex();
  const bool clear = index == 0 || index == 1;
  ui->SecurityWarning->setText(index == 0 ? tr("Warning: with this choice your password travels in clear text.")
                                          : tr("Warning: with this choice your password travels in clear text when "
                                               "the server does not offer STLS."));
  if (ui->SecurityWarning->isVisibleTo(this) != clear) {
    ui->SecurityWarning->setVisible(clear);
    FitSize();
  }
}

void TOptionsForm::UpdateIntervalWarning()
{
  // The provider of the server typed, else the one the last search found.
  int least = 0;
  QString provider;
  if (const TProvider* known = FindProviderForHost(TrimControls(ui->HostEdit->text()).toStdString())) {
    least = known->MinIntervalMinutes;
    provider = QString::fromUtf8(known->Name.data(), static_cast<qsizetype>(known->Name.size()));
  } else if (FSearchMinInterval > 0) {
    least = FSearchMinInterval;
    provider = FSearchProvider;
  }
  const std::optional<std::int32_t> interval = ReadInteger(ui->IntervalEdit->text());
  const bool warn = least > 0 && ui->IntervalCheck->isChecked() && interval && *interval < least;
  if (warn)
    ui->IntervalWarning->setText(tr("%1 refuses logins more often than every %2 minutes.").arg(provider).arg(least));
  if (ui->IntervalWarning->isVisibleTo(this) != warn) {
    ui->IntervalWarning->setVisible(warn);
    FitSize();
  }
}

void TOptionsForm::SetOpenBrowser(TOpenBrowser OpenBrowser)
{
  FOpenBrowser = OpenBrowser ? std::move(OpenBrowser) : [](const QUrl& Url) {
    return DesktopShellServices().OpenPage(Url.toString(QUrl::FullyEncoded).toStdString());
  };
}

bool TOptionsForm::SigningIn() const
{
  return FSignIn && FSignIn->Running();
}

bool TOptionsForm::SignInChosen() const
{
  return FIssuer && ui->LoginCombo->currentIndex() == 1;
}

bool TOptionsForm::SignedIn() const
{
  if (!FIssuer) return false;
  if (FNewTokenIssuer == FIssuer->Id && !FNewToken.empty()) return true;
  return FOptions && FOptions->SignIn == FIssuer->Id && !FOptions->RefreshToken.empty();
}

void TOptionsForm::UpdateLoginChoice()
{
  const std::optional<TOAuthIssuer> issuer = FindOAuthIssuerForHost(TrimControls(ui->HostEdit->text()).toStdString());
  const bool changed = (issuer ? issuer->Id : std::string()) != (FIssuer ? FIssuer->Id : std::string());
  FIssuer = issuer;
  {
    // The user's choice holds while the server typed passes through names of no issuer.
    const QSignalBlocker quiet(ui->LoginCombo);
    while (ui->LoginCombo->count() > 1) ui->LoginCombo->removeItem(1);
    if (FIssuer) {
      ui->LoginCombo->addItem(tr("Sign-in with the browser (%1)").arg(QString::fromStdString(FIssuer->Name)));
      ui->LoginCombo->setCurrentIndex(FSignInWanted ? 1 : 0);
    }
  }
  if (changed) FSignInText.clear();  // it told of another issuer
  if (ui->LoginCombo->isVisibleTo(this) != FIssuer.has_value()) {
    ui->LoginLabel->setVisible(FIssuer.has_value());
    ui->LoginCombo->setVisible(FIssuer.has_value());
  }
  UpdateSignIn();
}

void TOptionsForm::UpdateSignIn()
{
  const bool signIn = SignInChosen();
  ui->PasswordLabel->setEnabled(!signIn);
  ui->PasswordEdit->setEnabled(!signIn);
  SetEditColour(ui->PasswordEdit, !signIn);
  QString state;
  if (signIn) {
    const QString issuer = QString::fromStdString(FIssuer->Name);
    if (SigningIn()) {
      ui->SignInButton->setText(tr("Cancel sign-in"));
      ui->SignInButton->setEnabled(true);
      state = tr("Waiting for the browser: sign in with %1 there.").arg(issuer);
    } else {
      ui->SignInButton->setText(tr("Sign in…"));
      ui->SignInButton->setEnabled(FIssuer->Registered());
      if (!FIssuer->Registered())
        state = QString::fromStdString(OAuthNotSetUpText(*FIssuer));
      else if (!FSignInText.isEmpty())
        state = FSignInText;
      else
        state = SignedIn() ? tr("Signed in") : tr("Not signed in: press Sign in… and sign in with %1 in the browser.").arg(issuer);
    }
  }
  ui->SignInLabel->setText(state);
  // A screen reader hears the state with the button.
  ui->SignInButton->setAccessibleDescription(state);
  if (ui->SignInButton->isVisibleTo(this) != signIn) {
    ui->SignInButton->setVisible(signIn);
    ui->SignInLabel->setVisible(signIn);
  }
  FitSize();
}

void TOptionsForm::SignInButtonClick()
{
  if (SigningIn()) {
    FSignInCancelled = true;
    FSignIn->Cancel();
    return;
  }
  if (!SignInChosen() || !FIssuer->Registered()) return;
  if (FSignIn) FSignIn->deleteLater();
  FSignInIssuer = FIssuer->Id;
  FSignInCancelled = false;
  FSignIn = new TOAuthSignIn(*FIssuer, TrimControls(ui->UserEdit->text()).toStdString(), FOpenBrowser, this);
  connect(FSignIn, &TOAuthSignIn::Finished, this, &TOptionsForm::SignInFinished);
  if (!FSignIn->Start(FAbandonMs))
    FSignInText = tr("Sign-in failed: %1").arg(QString::fromStdString(FSignIn->Result().Reason));
  UpdateSignIn();
}

void TOptionsForm::SignInFinished(bool SignedIn)
{
  const TOAuthResult& result = FSignIn->Result();
  if (SignedIn && !result.Tokens.RefreshToken.empty()) {
    FNewToken = result.Tokens.RefreshToken;
    FNewTokenIssuer = FSignInIssuer;
    FSignInText = tr("Signed in");
  } else if (SignedIn) {
    // Without a refresh token the next check could not log in.
    FSignInText = tr("Sign-in failed: %1").arg(tr("the issuer gave no refresh token"));
  } else if (FSignInCancelled) {
    FSignInText = tr("The sign-in was cancelled.");
  } else {
    FSignInText = tr("Sign-in failed: %1").arg(QString::fromStdString(result.Reason));
  }
  UpdateSignIn();
}

void TOptionsForm::done(int Result)
{
  if (SigningIn()) {
    FSignInCancelled = true;
    FSignIn->Cancel();
  }
  QDialog::done(Result);
}

void TOptionsForm::FitSize()
{
  // The width stays; the height follows the texts shown.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(FWidth) : sizeHint().height();
  setFixedSize(FWidth, std::max(height, 442));
}

void TOptionsForm::OKButtonClick()
{
  if (!ValidateControls()) return;
  ControlsToOptions();   // a store error leaves here, and the dialog stays open
  // The autostart file is written or removed only when the box changed.
  const bool autostart = ui->AutostartCheck->isChecked();
  if (autostart != AutostartEnabled()) {
    QString error;
    if (!SetAutostart(autostart, QCoreApplication::applicationFilePath(), &error))
      // The file, then the system's reason.
      MsgBox(QString::fromStdString(FormatText(tr("Cannot change the autostart file \"%s\": %s").toStdString(),
                                               {AutostartFile(), error})),
             windowTitle(), MB_ICONERROR);
  }
  accept();
}

void TOptionsForm::IntervalCheckClick()
{
  EnableIntervalControls(ui->IntervalCheck->isChecked());
}

void TOptionsForm::ShowReaderCheckClick()
{
  const bool checked = ui->ShowReaderCheck->isChecked();
  ui->ReaderLabel->setEnabled(checked);
  ui->ReaderEdit->setEnabled(checked);
  ui->ReaderButton->setEnabled(checked);
  SetEditColour(ui->ReaderEdit, checked);
}

void TOptionsForm::TimeoutTrackBarChange()
{
  ui->TimeoutLabel2->setText(DurationToStr(ui->TimeoutTrackBar->value() * 15000));
  // A screen reader tells the time-out as the label shows it, not the slider's position.
  ui->TimeoutTrackBar->setAccessibleDescription(ui->TimeoutLabel2->text());
}

void TOptionsForm::IntervalBarChange()
{
  ui->IntervalEdit->setText(QString::number(kMaxInterval - ui->IntervalBar->value()));
}

void TOptionsForm::IntervalBarScroll(int Action)
{
  // The bar has already taken its own step; when the edit holds a number, step from that
  // number instead. The bar then keeps the position within its range, and a change of position
  // writes the edit.
  const std::optional<std::int32_t> typed = ReadInteger(ui->IntervalEdit->text());
  if (!typed) return;
  long long position = static_cast<long long>(kMaxInterval) - *typed;
  if (Action == QAbstractSlider::SliderSingleStepSub) --position;        // up arrow: one minute more
  else if (Action == QAbstractSlider::SliderSingleStepAdd) ++position;   // down arrow: one less
  ui->IntervalBar->setSliderPosition(
    static_cast<int>(std::clamp<long long>(position, ui->IntervalBar->minimum(), ui->IntervalBar->maximum())));
}

void TOptionsForm::ReaderButtonClick()
{
  if (!ReaderDialog) {
    ReaderDialog = new QFileDialog(this);
    ReaderDialog->setObjectName("ReaderDialog");
    ReaderDialog->setAcceptMode(QFileDialog::AcceptOpen);
    ReaderDialog->setFileMode(QFileDialog::ExistingFile);
    ReaderDialog->setNameFilter(tr("All Files (*)"));
    // A link is the user's choice as it stands, not the file it points to.
    ReaderDialog->setOption(QFileDialog::DontResolveSymlinks);
  }
  ReaderDialog->selectFile(QString());
  if (ReaderDialog->exec() != QDialog::Accepted) return;
  const QStringList files = ReaderDialog->selectedFiles();
  if (!files.isEmpty()) ui->ReaderEdit->setText(QDir::toNativeSeparators(files.first()));
}

bool TOptionsForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Event->type() == QEvent::KeyPress && Watched == ui->AddressEdit) {
    const int key = static_cast<const QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      FindButtonClick();
      return true;
    }
  }
  if (Event->type() == QEvent::KeyPress && (Watched == ui->PortEdit || Watched == ui->IntervalEdit))
    return IntervalEditKeyPress(static_cast<const QKeyEvent&>(*Event));
  return QDialog::eventFilter(Watched, Event);
}

bool TOptionsForm::IntervalEditKeyPress(const QKeyEvent& Key)
{
  // Digits go through; so do keys that type no printable character (backspace, Delete, Enter,
  // Escape, the arrows) and shortcuts such as select-all. Every other typed character is dropped.
  if (Key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  for (const QChar c : Key.text()) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) continue;
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
    return true;
  }
  return false;
}

void TOptionsForm::EnableIntervalControls(bool Enabled)
{
  ui->IntervalEdit->setEnabled(Enabled);
  ui->IntervalBar->setEnabled(Enabled);
  SetEditColour(ui->IntervalEdit, Enabled);
}

void TOptionsForm::FocusControl(QWidget* Control)
{
  Control->setFocus(Qt::OtherFocusReason);
  // The entry at fault is selected, so that typing replaces it.
  if (auto* edit = qobject_cast<QLineEdit*>(Control)) edit->selectAll();
}

bool TOptions::Execute(std::function<bool(const std::string& Url)> OpenBrowser)
{
  if (OptionsForm) {
    OptionsForm->raise();
    OptionsForm->activateWindow();
    return false;
  }
  // A top-level window of the application; freed, and the variable cleared, on every way out.
  const std::unique_ptr<TOptionsForm> form = std::make_unique<TOptionsForm>();
  OptionsForm = form.get();
  if (OpenBrowser)
    form->SetOpenBrowser([open = std::move(OpenBrowser)](const QUrl& Url) { return open(Url.toString(QUrl::FullyEncoded).toStdString()); });
  struct ClearOnExit {
    ~ClearOnExit() { OptionsForm = nullptr; }
  } clear;
  return form->Execute(*this);
}
