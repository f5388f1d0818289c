// Secure connections against the test Dovecot that speaks TLS: POP3S and STLS with a certificate
// from a throw-away authority for "localhost", and the plain test Dovecot that offers no STLS.
#include "platform/QtSocket.h"
#include "pop3/TX_POP3.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <gtest/gtest.h>

#include "TestServers.h"

namespace {

// Folder of the TLS test Dovecot, fixed at build time; it holds the port files and the
// certificates.
const std::string TlsDir = TARVEX_DOVECOT_TLS_DIR;

// SHA-256 of the server certificate in lower-case hex, the form PeerFingerprint is compared with;
// empty when server.pem cannot be read.
std::string ServerFingerprint()
{
  const auto certificates = QSslCertificate::fromPath(QString::fromStdString(TlsDir + "/tls/server.pem"));
  return certificates.isEmpty() ? std::string()
                                : certificates.first().digest(QCryptographicHash::Sha256).toHex().toStdString();
}

class DovecotTls : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The TLS Dovecot publishes two ports, one for STLS and one for implicit TLS, and the plain
    // Dovecot a third.
    stlsPort = ReadFirstLine((TlsDir + "/port").c_str());
    pop3sPort = ReadFirstLine((TlsDir + "/pop3s_port").c_str());
    plainPort = DovecotPort();
    ASSERT_FALSE(stlsPort.empty() || pop3sPort.empty() || plainPort.empty())
        << "the test Dovecots are not running (run through ctest)";
    // Trusts the test authority, on top of the system's, for every session in the test.
    ASSERT_TRUE(TQtSocket::TrustAuthoritiesFrom(TlsDir + "/tls/ca.pem"));
  }
  // Clears the extra authorities so that no later test inherits them.
  void TearDown() override { TQtSocket::TrustAuthoritiesFrom(""); }

  // Logs in and reads the message count; the session must be open already.
  static void CheckMailbox(TPOP3Session& session)
  {
    ASSERT_TRUE(session.Login("alice", "secret")) << session.Pop3().ErrorMessage();
    int count = 0;
    EXPECT_TRUE(session.Stat(count));
    // Alice's test mailbox holds three messages.
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(session.Quit());
  }

  std::string stlsPort, pop3sPort, plainPort;
};

}  // namespace

TEST_F(DovecotTls, Pop3sAndStlsLogInEncrypted)
{
  const struct {
    int security;
    std::string* port;
  } cases[] = {{TPOP3Session::secImplicitTls, &pop3sPort},
               {TPOP3Session::secStlsRequired, &stlsPort},
               {TPOP3Session::secStlsIfOffered, &stlsPort}};
  for (const auto& c : cases) {
    TPOP3Session session;
    session.SetSecurity(c.security);
    ASSERT_TRUE(session.Open("localhost", *c.port, 10)) << c.security << ": " << session.Pop3().ErrorMessage();
    EXPECT_TRUE(session.Pop3().Encrypted());
    // The peer's certificate must be the one in server.pem.
    EXPECT_EQ(session.Pop3().PeerFingerprint(), ServerFingerprint());
    CheckMailbox(session);
  }
}

TEST_F(DovecotTls, CertificatesThatDoNotVerifyFailWithTheReason)
{
  const struct {
    const char* name;
    std::string host;
    std::string authorities;  // trusted besides the system's
    const char* reason;       // part of the text Qt gives for the first problem
  } cases[] = {
      {"another authority", "localhost", TlsDir + "/tls/other-ca.pem", "issuer"},
      {"wrong host", "127.0.0.1", TlsDir + "/tls/ca.pem", "host name"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(TQtSocket::TrustAuthoritiesFrom(c.authorities));
    for (int security : {TPOP3Session::secImplicitTls, TPOP3Session::secStlsIfOffered}) {
      TPOP3Session session;
      session.SetSecurity(security);
      const std::string& port = security == TPOP3Session::secImplicitTls ? pop3sPort : stlsPort;
      EXPECT_FALSE(session.Open(c.host, port, 10)) << c.name;
      const std::string error = session.Pop3().ErrorMessage();
      EXPECT_EQ(error.rfind("-ERR Secure connection failed: ", 0), 0u) << c.name << ": " << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
      // The peer's fingerprint is still available after verification has failed.
      EXPECT_EQ(session.Pop3().PeerFingerprint(), ServerFingerprint()) << c.name;
      EXPECT_FALSE(session.Login("alice", "secret"));  // nothing more goes to that server
      EXPECT_TRUE(session.Quit());
    }
  }
}

TEST_F(DovecotTls, APinnedCertificatePassesAndAChangedOneFails)
{
  ASSERT_TRUE(TQtSocket::TrustAuthoritiesFrom(""));  // the server's authority is unknown
  {
    TPOP3Session session;
    session.SetSecurity(TPOP3Session::secImplicitTls);
    // Pinning the exact fingerprint is enough, even though no trusted authority signed the
    // certificate.
    session.SetPinnedFingerprint(ServerFingerprint());
    ASSERT_TRUE(session.Open("localhost", pop3sPort, 10)) << session.Pop3().ErrorMessage();
    CheckMailbox(session);
  }
  TPOP3Session changed;
  changed.SetSecurity(TPOP3Session::secStlsRequired);
  // 64 hex digits, the length of a SHA-256 fingerprint, which cannot match the server's.
  changed.SetPinnedFingerprint(std::string(64, 'a'));
  EXPECT_FALSE(changed.Open("localhost", stlsPort, 10));
  // The failure names a changed certificate rather than an unknown authority.
  EXPECT_NE(changed.Pop3().ErrorMessage().find("changed"), std::string::npos) << changed.Pop3().ErrorMessage();
}

TEST_F(DovecotTls, AServerWithoutStls)
{
  TPOP3Session required;
  required.SetSecurity(TPOP3Session::secStlsRequired);
  EXPECT_FALSE(required.Open("127.0.0.1", plainPort, 10));
  // With STLS required but not offered, Open fails before any credentials are sent, and Login is
  // refused afterwards.
  EXPECT_EQ(required.Pop3().ErrorMessage(), "-ERR The server does not offer STLS, which the security setting requires");
  EXPECT_FALSE(required.Login("alice", "secret"));
  EXPECT_TRUE(required.Quit());

  TPOP3Session ifOffered;
  ifOffered.SetSecurity(TPOP3Session::secStlsIfOffered);
  // STLS if offered falls back to a plain session on a server that lacks it.
  ASSERT_TRUE(ifOffered.Open("127.0.0.1", plainPort, 10));
  EXPECT_FALSE(ifOffered.Pop3().Encrypted());
  CheckMailbox(ifOffered);
}
