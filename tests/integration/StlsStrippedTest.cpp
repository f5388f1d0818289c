// Someone between the program and the server who takes STLS out of the server's CAPA reply:
// with "STLS when the server offers it", a server that offered STLS once never gets the user
// name or password in the clear again, and the check says why it stopped.
#include "app/TX_Form.h"
#include "fakes/FakeTrayShell.h"
#include "platform/DesktopShell.h"
#include "platform/QtSocket.h"
#include "windows/TX_MsgBox.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestServers.h"

namespace {

// Relays every connection to the real server, and when Strip is set, drops the "STLS" line from
// the server's replies while the connection is still in the clear. Keeps what each client sent.
class StlsStripper : public QObject {
public:
  explicit StlsStripper(quint16 ServerPort) : FServerPort(ServerPort)
  {
    FListener.listen(QHostAddress::LocalHost, 0);
    connect(&FListener, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* client = FListener.nextPendingConnection()) Relay(client);
    });
  }
  std::string Port() const { return std::to_string(FListener.serverPort()); }
  bool Strip = false;
  std::vector<QByteArray> ClientBytes;  // one entry per connection

private:
  void Relay(QTcpSocket* Client)
  {
    auto* server = new QTcpSocket(Client);
    const std::size_t index = ClientBytes.size();
    ClientBytes.emplace_back();
    auto pending = std::make_shared<QByteArray>();  // server bytes not yet cut into lines
    const bool strip = Strip;
    connect(Client, &QTcpSocket::readyRead, this, [this, Client, server, index] {
      const QByteArray bytes = Client->readAll();
      ClientBytes[index] += bytes;
      server->write(bytes);
    });
    connect(server, &QTcpSocket::readyRead, this, [Client, server, pending, strip] {
      if (!strip) {
        Client->write(server->readAll());
        return;
      }
      *pending += server->readAll();
      for (qsizetype end; (end = pending->indexOf("\r\n")) >= 0;) {
        const QByteArray line = pending->left(end + 2);
        pending->remove(0, end + 2);
        if (line.trimmed().toUpper() != "STLS") Client->write(line);
      }
    });
    connect(Client, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
    connect(server, &QTcpSocket::disconnected, Client, &QTcpSocket::disconnectFromHost);
    server->connectToHost(QHostAddress::LocalHost, FServerPort);
  }

  QTcpServer FListener;
  quint16 FServerPort;
};

struct StlsWindow {
  explicit StlsWindow(const std::string& Port)
  {
    TTarvexFormParts parts = DovecotWindowParts(tray, shell, "alice");
    parts.Options->Host = "localhost";  // the name the test certificate is for
    parts.Options->Port = Port;
    parts.Options->Security = 1;  // STLS when the server offers it
    parts.Options->MessageBox = false;
    form = std::make_unique<TTarvexForm>(std::move(parts));
  }
  FakeTrayShell tray;
  QuietShell shell;
  std::unique_ptr<TTarvexForm> form;
};

bool SentLogin(const QByteArray& Bytes)
{
  return Bytes.contains("USER ") || Bytes.contains("PASS ") || Bytes.contains("secret");
}

}  // namespace

TEST(StlsStripped, AServerThatOfferedStlsOnceNeverGetsThePasswordInTheClear)
{
  const std::string serverPort = ReadFirstLine(TARVEX_DOVECOT_TLS_DIR "/port");
  ASSERT_FALSE(serverPort.empty()) << "the test Dovecot is not running (run through ctest)";
  ASSERT_TRUE(TQtSocket::TrustAuthoritiesFrom(TARVEX_DOVECOT_TLS_DIR "/tls/ca.pem"));
  StlsStripper proxy(static_cast<quint16>(std::stoi(serverPort)));

  // A setup that has never seen the server offer STLS cannot tell a stripped reply from a server
  // without it: the login goes in the clear. This is what the memory below is for.
  {
    proxy.Strip = true;
    StlsWindow fresh(proxy.Port());
    EXPECT_TRUE(fresh.form->CheckMail(false)) << fresh.form->StatusText();
    ASSERT_EQ(proxy.ClientBytes.size(), 1u);
    EXPECT_TRUE(SentLogin(proxy.ClientBytes[0]));
    EXPECT_FALSE(fresh.form->Options().StlsSeen("localhost", proxy.Port()));
  }

  // Untouched, the server offers STLS and the check upgrades; the program remembers that, in the
  // settings file too.
  proxy.Strip = false;
  StlsWindow window(proxy.Port());
  EXPECT_TRUE(window.form->CheckMail(false)) << window.form->StatusText();
  ASSERT_EQ(proxy.ClientBytes.size(), 2u);
  EXPECT_FALSE(SentLogin(proxy.ClientBytes[1])) << "the login went encrypted";
  EXPECT_TRUE(window.form->Options().StlsSeen("localhost", proxy.Port()));
  EXPECT_TRUE(TOptions().StlsSeen("localhost", proxy.Port()));

  // Now STLS is taken out of the reply: nothing of the login is sent, and the status says why.
  proxy.Strip = true;
  EXPECT_FALSE(window.form->CheckMail(false));
  ASSERT_EQ(proxy.ClientBytes.size(), 3u);
  EXPECT_FALSE(SentLogin(proxy.ClientBytes[2])) << proxy.ClientBytes[2].toStdString();
  EXPECT_EQ(window.form->StatusText(), "Connecting to server failed: the server no longer offers STLS");
  EXPECT_EQ(window.form->StateIcon(), "MBOX0E");

  // A new start of the program remembers it as well.
  StlsWindow restarted(proxy.Port());
  EXPECT_FALSE(restarted.form->CheckMail(false));
  ASSERT_EQ(proxy.ClientBytes.size(), 4u);
  EXPECT_FALSE(SentLogin(proxy.ClientBytes[3]));

  // With the proxy gone honest again, the check works as before.
  proxy.Strip = false;
  EXPECT_TRUE(restarted.form->CheckMail(false)) << restarted.form->StatusText();
}
