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
