// The world of the browser sign-in in the tests: the tests' own authorization server
// (tests/support/oauth_test_server.py) on 127.0.0.1, and the stand-in browser
// (tests/support/fake-browser/xdg-open) placed where the program's "open in browser" finds it.
#pragma once

#include "account/OAuthIssuers.h"
#include "account/OAuthSignIn.h"
#include "support/ScopedEnvironment.h"

#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <memory>

// Generous bounds against hangs, never a measure of speed.
constexpr int WaitMs = 30000;

// The tests' authorization server, started for one test and stopped at its end.
class TTestIssuerServer {
public:
  explicit TTestIssuerServer(const QStringList& options = {})
  {
    FPortFile = FDir.filePath(QStringLiteral("port"));
    FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess.start(QStringLiteral("python3"), QStringList{QStringLiteral(TARVEX_OAUTH_SERVER), QStringLiteral("--port-file"),
                                                          FPortFile, QStringLiteral("--user"), QStringLiteral("ann@example.org")} +
                                                  options);
    for (int waited = 0; waited < WaitMs && !QFile::exists(FPortFile); waited += 20) QTest::qWait(20);
    QFile file(FPortFile);
    if (file.open(QIODevice::ReadOnly)) FPort = file.readAll().trimmed().toUShort();
  }
  ~TTestIssuerServer()
  {
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  quint16 Port() const { return FPort; }
  QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

  // A request to the server, waited for; the answer's JSON (an array or an object).
  QJsonDocument Request(const QString& path, const QByteArray& form = {}, bool post = true)
  {
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(Base() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = post ? manager.post(request, form) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    delete reply;
    return answer;
  }
  QJsonArray Log() { return Request(QStringLiteral("/test/log"), {}, false).array(); }
  // The log's entries for one path ("/token").
  QList<QJsonObject> Logged(const QString& path)
  {
    QList<QJsonObject> entries;
    for (const QJsonValue& entry : Log())
      if (entry.toObject().value(QLatin1String("path")).toString() == path) entries.append(entry.toObject());
    return entries;
  }
  bool Active(const std::string& accessToken)
  {
    return Request(QStringLiteral("/introspect"), "token=" + QByteArray::fromStdString(accessToken).toPercentEncoding())
        .object()
        .value(QLatin1String("active"))
        .toBool();
  }

private:
  QTemporaryDir FDir;
  QString FPortFile;
  QProcess FProcess;
  quint16 FPort = 0;
};

// The test issuer of a running server, through TARVEX_TEST_OAUTH as the program finds it.
inline TOAuthIssuer TestIssuer(const TTestIssuerServer& server)
{
  ScopedEnvironment base("TARVEX_TEST_OAUTH", server.Base().toUtf8().constData());
  const std::optional<TOAuthIssuer> issuer = FindOAuthIssuer("test");
  EXPECT_TRUE(issuer.has_value());
  return issuer.value_or(TOAuthIssuer{});
}

// The stand-in browser where the program's "open in browser" looks for one: first on PATH and
// in BROWSER, in a mode, with its logs in a folder of the test's own.
class TStandInBrowser {
public:
  explicit TStandInBrowser(const char* mode = "consent")
      : FPath("PATH", (QStringLiteral(TARVEX_FAKE_BROWSER_DIR) + QLatin1Char(':') + qEnvironmentVariable("PATH")).toUtf8().constData()),
        FBrowser("BROWSER", TARVEX_FAKE_BROWSER_DIR "/xdg-open"),
        FMode("FAKE_BROWSER_MODE", mode),
        FLog("FAKE_BROWSER_LOG", FDir.filePath(QStringLiteral("opened")).toUtf8().constData()),
        FAnswers("FAKE_BROWSER_ANSWERS", FDir.filePath(QStringLiteral("answers")).toUtf8().constData())
  {
  }
  void SetMode(const char* mode) { FMode.Set(mode); }
  // The program's own way of opening a page in the browser.
  static bool Open(const QUrl& url) { return QDesktopServices::openUrl(url); }
  // The stand-in run by the test itself on an address, in a mode; waited for.
  void Visit(const QString& url, const char* mode)
  {
    QProcess browser;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_BROWSER_MODE"), QString::fromLatin1(mode));
    browser.setProcessEnvironment(environment);
    browser.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy ended(&browser, &QProcess::finished);
    browser.start(QStringLiteral(TARVEX_FAKE_BROWSER_DIR "/xdg-open"), {url});
    EXPECT_TRUE(ended.wait(WaitMs));
  }
  QStringList Opened() const { return Lines(QStringLiteral("opened")); }
  // "STATUS URL" per visit of the listener ("refused URL" when nobody listened).
  QStringList Answers() const { return Lines(QStringLiteral("answers")); }
  // Waits until the browser was opened, or has visited the listener, this many times (the
  // browser runs on its own, as a user's does).
  bool WaitForOpened(qsizetype count) const { return WaitForLines(QStringLiteral("opened"), count); }
  bool WaitForAnswers(qsizetype count) const { return WaitForLines(QStringLiteral("answers"), count); }

private:
  bool WaitForLines(const QString& name, qsizetype count) const
  {
    for (int waited = 0; waited < WaitMs; waited += 20) {
      if (Lines(name).size() >= count) return true;
      QTest::qWait(20);
    }
    return false;
  }
  QStringList Lines(const QString& name) const
  {
    QFile file(FDir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  QTemporaryDir FDir;
  ScopedEnvironment FPath, FBrowser, FMode, FLog, FAnswers;
};

// Whether anything listens on a loopback port now.
inline bool Listening(quint16 port)
{
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  const bool connected = socket.waitForConnected(5000);
  socket.abort();
  return connected;
}

// A whole sign-in through the stand-in browser: the tokens it gave.
inline TOAuthResult SignInOnce(const TOAuthIssuer& issuer)
{
  TStandInBrowser browser("consent");
  TOAuthSignIn signIn(issuer, "ann@example.org", &TStandInBrowser::Open);
  QSignalSpy finished(&signIn, &TOAuthSignIn::Finished);
  EXPECT_TRUE(signIn.Start()) << signIn.Result().Reason;
  EXPECT_TRUE(finished.wait(WaitMs));
  EXPECT_TRUE(signIn.SignedIn()) << signIn.Result().Reason;
  return signIn.Result();
}
