// The main window's check against the test Dovecot that speaks TLS: a certificate the program
// cannot verify fails with its reason in the status text, and on a check the user asked for the
// message box offers to trust exactly that certificate for that server.
#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "mail/TX_Mail.h"
#include "platform/DesktopShell.h"
#include "platform/QtSocket.h"
#include "windows/TX_MsgBox.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QSslCertificate>
#include <gtest/gtest.h>

#include "TestServers.h"

namespace {

class MainWindowTls : public ::testing::Test {
protected:
  void SetUp() override
  {
    port = ReadFirstLine(TARVEX_DOVECOT_TLS_DIR "/pop3s_port");
    ASSERT_FALSE(port.empty()) << "the test Dovecot is not running (run through ctest)";
    const auto certificates = QSslCertificate::fromPath(QStringLiteral(TARVEX_DOVECOT_TLS_DIR "/tls/server.pem"));
    ASSERT_FALSE(certificates.isEmpty());
    fingerprint = certificates.first().digest(QCryptographicHash::Sha256).toHex().toStdString();
    TQtSocket::TrustAuthoritiesFrom("");  // the test authority is unknown to the program
    MsgBoxTestHook::Reset();
    TTarvexFormParts parts;
    parts.TrayShell = &tray;
    parts.Shell = &shell;
    parts.Options = std::make_unique<TOptions>();
    parts.Options->Host = "localhost";
    parts.Options->Port = port;
    parts.Options->UserName = "alice";
    parts.Options->Password = "secret";
    parts.Options->TimeOut = 10;
    parts.Options->Security = 3;
    parts.Options->MessageBox = false;
    form = std::make_unique<TTarvexForm>(std::move(parts));
  }
  void TearDown() override { MsgBoxTestHook::Reset(); }

  FakeTrayShell tray;
  QuietShell shell;
  std::unique_ptr<TTarvexForm> form;
  std::string port, fingerprint;
};

}  // namespace

TEST_F(MainWindowTls, AnUnverifiedCertificateFailsWithItsReason)
{
  EXPECT_FALSE(form->CheckMail(false));
  EXPECT_EQ(form->StatusText().rfind("Secure connection failed: ", 0), 0u) << form->StatusText();
  EXPECT_EQ(form->StateIcon(), "MBOX0E");
  EXPECT_TRUE(MsgBoxTestHook::TakeRequests().empty());  // a timer's check asks nothing
}

TEST_F(MainWindowTls, TrustingTheCertificateOnAManualCheckPinsIt)
{
  MsgBoxTestHook::AnswerNext(IDNO);
  EXPECT_FALSE(form->CheckMail(true));
  auto boxes = MsgBoxTestHook::TakeRequests();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].Text.toStdString().find(fingerprint), std::string::npos);
  EXPECT_EQ(form->Options().PinnedCertificate("localhost", port), "");

  MsgBoxTestHook::AnswerNext(IDYES);
  MsgBoxTestHook::AnswerNext(IDOK);  // "You have new mail." of the check that follows
  EXPECT_TRUE(form->CheckMail(true));
  EXPECT_EQ(form->Options().PinnedCertificate("localhost", port), fingerprint);
  EXPECT_EQ(TOptions().PinnedCertificate("localhost", port), fingerprint);  // saved
  EXPECT_EQ(form->MailBox().Count(), 3);

  // A pinned certificate that no longer matches fails again, and says so.
  form->Options().PinnedCertificates = "localhost:" + port + "=" + std::string(64, '0');
  EXPECT_FALSE(form->CheckMail(false));
  EXPECT_NE(form->StatusText().find("changed"), std::string::npos) << form->StatusText();
}

// Blanks typed around the host name and a password that ends in a blank, against the real
// servers: each check ends as for a name typed cleanly, in time, with the window answering, and
// leaves nothing behind for the next check (no pin, no remembered quirk).
TEST(MainWindowTypedSettings, BlanksAroundTheHostAndAtTheEndOfThePassword)
{
  const std::string stlsPort = ReadFirstLine(TARVEX_DOVECOT_TLS_DIR "/port");
  const std::string pop3sPort = ReadFirstLine(TARVEX_DOVECOT_TLS_DIR "/pop3s_port");
  ASSERT_FALSE(stlsPort.empty() || pop3sPort.empty() || DovecotPort().empty()) << "run through ctest";
  ASSERT_TRUE(TQtSocket::TrustAuthoritiesFrom(TARVEX_DOVECOT_TLS_DIR "/tls/ca.pem"));
  const struct {
    const char* name;
    std::string host, port;
    int security;
    std::string user, password;
  } rows[] = {
      {"blank-padded host over STLS", "  localhost ", stlsPort, 2, "alice", "secret"},
      {"blank-padded host over POP3S", "\tlocalhost  ", pop3sPort, 3, "alice", "secret"},
      {"password ending in a blank", "127.0.0.1", DovecotPort(), 1, "blank", "secret "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MsgBoxTestHook::Reset();
    FakeTrayShell tray;
    QuietShell shell;
    TTarvexFormParts parts = DovecotWindowParts(tray, shell, row.user, row.password);
    parts.Options->Host = row.host;
    parts.Options->Port = row.port;
    parts.Options->Security = row.security;
    parts.Options->MessageBox = false;
    TTarvexForm form(std::move(parts));

    // The event loop's longest pause while the check runs.
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    since.start();
    probe.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(form.CheckMail(false)) << form.StatusText();
    probe.stop();
    EXPECT_LT(clock.elapsed(), (form.Options().TimeOut + 10) * 1000);
    EXPECT_LT(std::max(longest, since.elapsed()), 1500);
    EXPECT_EQ(form.StatusText(), "Messages: 3");
    EXPECT_EQ(form.Options().PinnedCertificates, "");
    EXPECT_EQ(form.Options().ServerQuirkList, "");
    // The settings stay as typed.
    EXPECT_EQ(form.Options().Host, row.host);
    EXPECT_EQ(form.Options().Password, row.password);
    // And the next check works too.
    EXPECT_TRUE(form.CheckMail(false)) << form.StatusText();
  }
  // Without its blank the password is refused: the blank was sent.
  FakeTrayShell tray;
  QuietShell shell;
  TTarvexForm form(DovecotWindowParts(tray, shell, "blank", "secret"));
  form.Options().MessageBox = false;
  EXPECT_FALSE(form.CheckMail(false));
  EXPECT_EQ(form.StatusText(), "Authorization failed: the server said: Authentication failed.");
  TQtSocket::TrustAuthoritiesFrom("");
}
