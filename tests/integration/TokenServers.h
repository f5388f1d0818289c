// The servers of a browser sign-in's tests: the tests' own authorization server
// (tests/support/oauth_test_server.py) and a Dovecot of the test's own whose OAuth 2.0 password
// database asks it whether a token is active. Both run in private folders and end with their
// objects (each by its own process id).
#pragma once

#include "TestServers.h"

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

inline const QString SourceDir = QStringLiteral(TARVEX_TEST_DATA "/../..");

class AuthorizationServer {
public:
  explicit AuthorizationServer(const std::string& user, int expiresIn = 3600)
  {
    const QString portFile = FDir.filePath(QStringLiteral("port"));
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral("python3"), {SourceDir + QStringLiteral("/tests/support/oauth_test_server.py"),
                                                QStringLiteral("--port-file"), portFile, QStringLiteral("--user"),
                                                QString::fromStdString(user), QStringLiteral("--expires-in"),
                                                QString::number(expiresIn)});
    (void)QTest::qWaitFor([&] { return QFile::exists(portFile) || FProcess.state() == QProcess::NotRunning; }, 20000);
    FPort = ReadFirstLine(QFile::encodeName(portFile).constData());
  }
  ~AuthorizationServer()
  {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) FProcess.kill();
  }
  AuthorizationServer(const AuthorizationServer&) = delete;
  AuthorizationServer& operator=(const AuthorizationServer&) = delete;

  bool Running() const { return !FPort.empty(); }
  std::string BaseUrl() const { return "http://127.0.0.1:" + FPort; }
  std::string IntrospectionUrl() const { return BaseUrl() + "/introspect"; }

  // POSTs the form to the path; the answer's JSON object (empty when there is none).
  QJsonObject Post(const std::string& path, const QByteArray& form = "x=1")
  {
    return QJsonDocument::fromJson(Request(path, &form)).object();
  }
  QJsonArray GetList(const std::string& path) { return QJsonDocument::fromJson(Request(path, nullptr)).array(); }
  std::string Mint() { return Post("/test/mint").value(QStringLiteral("access_token")).toString().toStdString(); }
  bool Active(const std::string& token)
  {
    return Post("/introspect", "token=" + QByteArray::fromStdString(token).toPercentEncoding())
        .value(QStringLiteral("active"))
        .toBool();
  }
  // How many requests of the log went to the path (and, when given, with the grant type).
  int Count(const QString& path, const QString& grantType = {})
  {
    int count = 0;
    for (const QJsonValue entry : GetList("/test/log")) {
      const QJsonObject object = entry.toObject();
      if (object.value(QStringLiteral("path")).toString() != path) continue;
      if (!grantType.isEmpty() && object.value(QStringLiteral("grant_type")).toString() != grantType) continue;
      ++count;
    }
    return count;
  }

private:
  QByteArray Request(const std::string& path, const QByteArray* form)
  {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QString::fromStdString(BaseUrl() + path)));
    std::unique_ptr<QNetworkReply> reply;
    if (form) {
      request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
      reply.reset(network.post(request, *form));
    } else {
      reply.reset(network.get(request));
    }
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->readAll();
  }

  QTemporaryDir FDir;
  QProcess FProcess;
  std::string FPort;
};

// A Dovecot whose users log in with a token by the given mechanisms (and with their passwords by
// USER/PASS); alice holds the seeded messages.
class TokenDovecot {
public:
  TokenDovecot(const std::string& introspectionUrl, const std::string& mechanisms)
  {
    const int result = QProcess::execute(
        SourceDir + QStringLiteral("/scripts/dovecot-test-server"),
        {QStringLiteral("start"), FDir.path(), QStringLiteral("--oauth2"), QString::fromStdString(introspectionUrl),
         QStringLiteral("--mechanisms"), QString::fromStdString(mechanisms)});
    if (result == 0) FPort = ReadFirstLine(QFile::encodeName(FDir.filePath(QStringLiteral("port"))).constData());
  }
  ~TokenDovecot()
  {
    QProcess::execute(SourceDir + QStringLiteral("/scripts/dovecot-test-server"), {QStringLiteral("stop"), FDir.path()});
  }
  TokenDovecot(const TokenDovecot&) = delete;
  TokenDovecot& operator=(const TokenDovecot&) = delete;

  const std::string& Port() const { return FPort; }
  // The server's log: which mechanism each login took.
  std::string Log() const
  {
    QFile file(FDir.filePath(QStringLiteral("dovecot.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

private:
  QTemporaryDir FDir;
  std::string FPort;
};
