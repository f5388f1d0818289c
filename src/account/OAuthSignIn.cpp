#include "account/OAuthSignIn.h"

#include "account/OAuthAddress.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// What the listener reads of one request (its line and headers) before it refuses it, how long
// it waits for them, and how many connections it keeps at once: a program on this machine that
// connects and sends nothing, or sends without end, must not keep the sign-in from its answer.
constexpr qsizetype MaxRequest = 16 * 1024;
constexpr int RequestWaitMs = 10 * 1000;
constexpr std::size_t MaxVisitors = 16;
// The code's exchange for tokens.
constexpr int ExchangeTimeOutMs = 30 * 1000;

QString Tr(const char* text) { return QCoreApplication::translate("TOAuthSignIn", text); }

// base64url without padding (RFC 7636 appendix A) of random bytes from the system's source.
std::string RandomText(int bytes)
{
  QByteArray random(bytes, Qt::Uninitialized);
  QRandomGenerator* source = QRandomGenerator::system();
  for (char& c : random) c = static_cast<char>(source->bounded(256));
  return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

std::string Challenge(const std::string& verifier)
{
  return QCryptographicHash::hash(QByteArray::fromStdString(verifier), QCryptographicHash::Sha256)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

QByteArray Encoded(const std::string& value) { return QByteArray::fromStdString(value).toPercentEncoding(); }

// The fields of a query as a form writes them ('+' for a blank); a field given twice is marked
// by an empty name in the answer, so that such a request is refused.
std::map<QByteArray, QByteArray> QueryFields(const QByteArray& query, bool& twice)
{
  std::map<QByteArray, QByteArray> fields;
  twice = false;
  for (const QByteArray& pair : query.split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype equals = pair.indexOf('=');
    auto decode = [](QByteArray part) { return QByteArray::fromPercentEncoding(part.replace('+', ' ')); };
    const QByteArray name = decode(equals < 0 ? pair : pair.left(equals));
    const QByteArray value = equals < 0 ? QByteArray() : decode(pair.mid(equals + 1));
    if (!fields.emplace(name, value).second) twice = true;
  }
  return fields;
}

bool SameText(const QByteArray& given, const std::string& expected)
{
  // Compared in full whatever differs, so that the time taken tells nothing of the state.
  if (static_cast<std::size_t>(given.size()) != expected.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    differ |= static_cast<unsigned char>(given[static_cast<qsizetype>(i)]) ^ static_cast<unsigned char>(expected[i]);
  return differ == 0;
}

QByteArray HtmlEscaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

QByteArray Page(const QString& message)
{
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tarvex</title></head>\n<body><h1>Tarvex</h1>\n<p>" +
         HtmlEscaped(message) + "</p>\n<p>" + HtmlEscaped(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "You can close this tab."))) +
         "</p></body></html>\n";
}

QByteArray HttpAnswer(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body)
{
  return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff"
         "\r\nConnection: close\r\n\r\n" +
         body;
}

}  // namespace

// One connection to the listener: what it sent so far, and how long it may take to send it.
struct TOAuthSignIn::TVisitor : QObject {
  explicit TVisitor(QTcpSocket* socket, QObject* parent) : QObject(parent), Socket(socket)
  {
    socket->setParent(this);
    Timer.setSingleShot(true);
  }
  QTcpSocket* Socket;
  QByteArray Request;
  QTimer Timer;
  bool Answered = false;
};

TOAuthSignIn::TOAuthSignIn(TOAuthIssuer issuer, std::string loginHint, TOpenBrowser openBrowser, QObject* parent)
    : QObject(parent), FIssuer(std::move(issuer)), FLoginHint(std::move(loginHint)), FOpenBrowser(std::move(openBrowser))
{
}

TOAuthSignIn::~TOAuthSignIn()
{
  // Ending without a word: the listener and its connections go with this object.
  FStage = TStage::Done;
  StopListening();
}

bool TOAuthSignIn::Running() const { return FStage == TStage::Listening || FStage == TStage::Exchanging; }

quint16 TOAuthSignIn::Port() const { return FServer && FServer->isListening() ? FServer->serverPort() : 0; }

bool TOAuthSignIn::Start(int abandonMs)
{
  if (Running()) return false;
  FResult = {};
  FCancelled = false;
  const QString name = QString::fromStdString(FIssuer.Name);
  auto fail = [this](const QString& reason) {
    StopListening();
    FStage = TStage::Idle;
    FResult.Reason = reason.toStdString();
    return false;
  };
  if (!FIssuer.Registered()) return fail(QString::fromStdString(OAuthNotSetUpText(FIssuer)));
  const QUrl authorization(QString::fromStdString(FIssuer.AuthorizationUrl), QUrl::StrictMode);
  if (!OAuthAddressUsable(authorization) || !OAuthAddressUsable(FIssuer.TokenUrl))
    return fail(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1's sign-in address is not a secure (https) address")).arg(name));
  if (!FOpenBrowser)
    return fail(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "the browser could not be opened")));

  // The listener answers on this machine's loopback address alone, on a port the system picks.
  FServer = new QTcpServer(this);
  FServer->setMaxPendingConnections(static_cast<int>(MaxVisitors));
  if (!FServer->listen(QHostAddress::LocalHost, 0)) {
    // %1: why the system refused
    return fail(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "the sign-in could not wait for the browser: %1")).arg(FServer->errorString()));
  }
  connect(FServer, &QTcpServer::newConnection, this, &TOAuthSignIn::Accept);

  FVerifier = RandomText(48);  // 64 characters
  FState = RandomText(24);
  FRedirectUri = "http://127.0.0.1:" + std::to_string(FServer->serverPort()) + "/";
  QByteArray query = authorization.query(QUrl::FullyEncoded).toLatin1();
  auto add = [&query](const char* field, const std::string& value) {
    if (!query.isEmpty()) query += '&';
    query += QByteArray(field) + '=' + Encoded(value);
  };
  add("response_type", "code");
  add("client_id", FIssuer.ClientId);
  add("redirect_uri", FRedirectUri);
  add("scope", FIssuer.Scope);
  add("state", FState);
  add("code_challenge", Challenge(FVerifier));
  add("code_challenge_method", "S256");
  if (!FLoginHint.empty()) add("login_hint", FLoginHint);
  // Google gives a refresh token only to a program that asks for access while the user is away,
  // and again on a later sign-in only when it asks for the consent once more.
  if (FIssuer.Id == "accounts.google.com") {
    add("access_type", "offline");
    add("prompt", "consent");
  }
  QUrl url = authorization;
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

  FStage = TStage::Listening;
  FAbandon = new QTimer(this);
  FAbandon->setSingleShot(true);
  connect(FAbandon, &QTimer::timeout, this, [this] {
    if (FStage == TStage::Listening)
      Finish(false, Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "the sign-in was given up: no answer came from the browser in time"))
                        .toStdString());
  });
  FAbandon->start(std::max(abandonMs, 1));
  if (!FOpenBrowser(url)) return fail(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "the browser could not be opened")));
  return true;
}

void TOAuthSignIn::Cancel()
{
  if (FStage == TStage::Listening) {
    Finish(false, Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "the sign-in was cancelled")).toStdString());
  } else if (FStage == TStage::Exchanging) {
    // The exchange under way ends as it will; its tokens are not taken.
    FCancelled = true;
  }
}

void TOAuthSignIn::Accept()
{
  while (FServer && FServer->hasPendingConnections()) {
    QTcpSocket* socket = FServer->nextPendingConnection();
    if (FStage != TStage::Listening) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Too many connections at once: the one waiting longest goes (the browser's is the newest).
    if (FVisitors.size() >= MaxVisitors) {
      TVisitor* oldest = FVisitors.front();
      FVisitors.erase(FVisitors.begin());
      oldest->Socket->abort();
      oldest->deleteLater();
    }
    auto* visitor = new TVisitor(socket, this);
    FVisitors.push_back(visitor);
    connect(socket, &QTcpSocket::readyRead, this, [this, visitor] { Received(visitor); });
    auto leave = [this, visitor] {
      const auto found = std::find(FVisitors.begin(), FVisitors.end(), visitor);
      if (found == FVisitors.end()) return;
      FVisitors.erase(found);
      visitor->deleteLater();
    };
    connect(socket, &QTcpSocket::disconnected, this, leave);
    // A visitor that does not finish its request in time is dropped without an answer.
    connect(&visitor->Timer, &QTimer::timeout, this, [visitor, leave] {
      visitor->Socket->abort();
      leave();
    });
    visitor->Timer.start(RequestWaitMs);
  }
}

void TOAuthSignIn::Received(TVisitor* visitor)
{
  if (visitor->Answered) {
    visitor->Socket->readAll();
    return;
  }
  visitor->Request += visitor->Socket->read(MaxRequest + 1 - visitor->Request.size());
  qsizetype end = visitor->Request.indexOf("\r\n\r\n");
  if (end < 0) end = visitor->Request.indexOf("\n\n");
  if (end < 0) {
    if (visitor->Request.size() > MaxRequest) Refuse(visitor, 431);
    return;
  }
  // The request line: GET <target> HTTP/1.x
  const qsizetype lineEnd = visitor->Request.indexOf('\n');
  const QList<QByteArray> words = visitor->Request.left(lineEnd).trimmed().split(' ');
  if (words.size() != 3 || !words[2].startsWith("HTTP/1.")) {
    Refuse(visitor, 400);
    return;
  }
  if (words[0] != "GET") {
    Refuse(visitor, 405);
    return;
  }
  Answer(visitor, words[1]);
}

void TOAuthSignIn::Answer(TVisitor* visitor, const QByteArray& target)
{
  if (FStage != TStage::Listening) {
    Refuse(visitor, 400);
    return;
  }
  const qsizetype question = target.indexOf('?');
  const QByteArray path = question < 0 ? target : target.left(question);
  bool twice = false;
  const std::map<QByteArray, QByteArray> fields = QueryFields(question < 0 ? QByteArray() : target.mid(question + 1), twice);
  auto field = [&fields](const char* name) {
    const auto found = fields.find(name);
    return found == fields.end() ? QByteArray() : found->second;
  };
  const QByteArray code = field("code");
  const QByteArray error = field("error");
  // Only the issuer's answer to this sign-in counts: the right path, the state sent with it,
  // and a code or an error. Anything else is refused, and the listener keeps waiting.
  if (path != "/" || twice || !SameText(field("state"), FState) || (code.isEmpty() && error.isEmpty())) {
    Refuse(visitor, 400);
    return;
  }
  const QString name = QString::fromStdString(FIssuer.Name);
  QString reason;
  if (!error.isEmpty()) {
    const QString description = QString::fromUtf8(field("error_description")).simplified().left(200);
    const QString what = QString::fromUtf8(error).simplified().left(100);
    // %1: the issuer's name, %2: its description of the error, %3: the error's code
    reason = description.isEmpty() ? Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1 refused the sign-in: %2")).arg(name, what)
                                   : Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1 refused the sign-in: %2 (%3)")).arg(name, description, what);
  }
  visitor->Answered = true;
  visitor->Timer.stop();
  const QByteArray page =
      Page(reason.isEmpty() ? Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "Tarvex has received the sign-in.")) : reason);
  visitor->Socket->write(HttpAnswer(200, "OK", "text/html; charset=utf-8", page));
  visitor->Socket->disconnectFromHost();
  // The one answer is taken: nobody else is heard.
  const auto self = std::find(FVisitors.begin(), FVisitors.end(), visitor);
  if (self != FVisitors.end()) FVisitors.erase(self);
  StopListening();
  connect(visitor->Socket, &QTcpSocket::disconnected, visitor, &QObject::deleteLater);
  QTimer::singleShot(RequestWaitMs, visitor, &QObject::deleteLater);
  if (!error.isEmpty()) {
    Finish(false, reason.toStdString());
    return;
  }
  FStage = TStage::Exchanging;
  if (FAbandon) FAbandon->stop();
  // The exchange waits for the issuer: it runs after this connection's handler has returned.
  QTimer::singleShot(0, this, [this, code = code.toStdString()] { Exchange(code); });
}

void TOAuthSignIn::Refuse(TVisitor* visitor, int status)
{
  visitor->Answered = true;
  visitor->Timer.stop();
  const QByteArray reason = status == 405 ? "Method Not Allowed" : status == 431 ? "Request Header Fields Too Large" : "Bad Request";
  visitor->Socket->write(HttpAnswer(status, reason, "text/plain; charset=utf-8", "This is not the answer Tarvex is waiting for.\n"));
  visitor->Socket->disconnectFromHost();
  // A visitor that reads nothing of the answer is dropped after the usual wait.
  visitor->Timer.start(RequestWaitMs);
}

void TOAuthSignIn::StopListening()
{
  if (FServer) {
    FServer->close();
    FServer->deleteLater();
    FServer = nullptr;
  }
  if (FAbandon) {
    FAbandon->stop();
    FAbandon->deleteLater();
    FAbandon = nullptr;
  }
  // Aborting a connection reports it gone at once: the list is emptied first.
  const std::vector<TVisitor*> visitors = std::exchange(FVisitors, {});
  for (TVisitor* visitor : visitors) {
    visitor->Socket->abort();
    visitor->deleteLater();
  }
}

void TOAuthSignIn::Exchange(const std::string& code)
{
  if (FStage != TStage::Exchanging) return;
  TOAuthResult result = ExchangeAuthorizationCode(FIssuer, code, FVerifier, FRedirectUri, ExchangeTimeOutMs);
  if (FStage != TStage::Exchanging) return;
  if (FCancelled) {
    Finish(false, Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "the sign-in was cancelled")).toStdString());
    return;
  }
  if (result.Ok && result.Tokens.RefreshToken.empty()) {
    // Without a refresh token every check after the first hour would need the browser again.
    // %1: the issuer's name
    Finish(false,
           Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1 gave no refresh token")).arg(QString::fromStdString(FIssuer.Name)).toStdString());
    return;
  }
  FStage = TStage::Done;
  FResult = std::move(result);
  FVerifier.clear();
  emit Finished(FResult.Ok);
}

void TOAuthSignIn::Finish(bool signedIn, const std::string& reason)
{
  if (FStage == TStage::Done || FStage == TStage::Idle) return;
  FStage = TStage::Done;
  StopListening();
  FVerifier.clear();
  FResult = {};
  FResult.Ok = signedIn;
  FResult.Reason = reason;
  emit Finished(signedIn);
}
