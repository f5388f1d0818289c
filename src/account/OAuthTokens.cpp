#include "account/OAuthTokens.h"

#include "account/OAuthAddress.h"
#include "account/OAuthTokenRequest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// A token answer is a few kilobytes; anything past this bound is not one.
constexpr qint64 MaxReply = 256 * 1024;
constexpr std::int64_t MaxLifetime = 366LL * 24 * 3600;
// Words of the issuer shown to the user are cut here.
constexpr int MaxWords = 200;

QString Tr(const char* text) { return QCoreApplication::translate("TOAuthSignIn", text); }

QByteArray FormField(const char* name, const std::string& value)
{
  return QByteArray(name) + '=' + QByteArray::fromStdString(value).toPercentEncoding();
}

// The issuer's own words as they may be shown: control and direction characters taken out,
// blanks folded, cut at MaxWords characters.
QString Words(const QString& text)
{
  QString clean;
  for (const QChar c : text) {
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Other_Format || c.isSpace()) {
      if (!clean.endsWith(QLatin1Char(' '))) clean += QLatin1Char(' ');
      continue;
    }
    clean += c;
  }
  clean = clean.trimmed();
  if (clean.size() > MaxWords) clean = clean.left(MaxWords - 1) + QChar(0x2026);
  return clean;
}

TOAuthResult Failure(const QString& reason, bool signInAgain = false)
{
  TOAuthResult result;
  result.SignInAgain = signInAgain;
  result.Reason = reason.toStdString();
  return result;
}

// The result of a token request from its answer (RFC 6749 §5.1 and §5.2).
TOAuthResult Interpret(const TOAuthIssuer& issuer, int status, const QByteArray& body, std::int64_t now)
{
  const QString name = QString::fromStdString(issuer.Name);
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
  const QJsonObject answer = document.isObject() ? document.object() : QJsonObject();
  const QString error = answer.value(QLatin1String("error")).toString();
  if (!error.isEmpty()) {
    const QString description = Words(answer.value(QLatin1String("error_description")).toString());
    const QString code = Words(error);
    // %1: the issuer's name, %2: its description of the error, %3: the error's code
    QString reason = description.isEmpty()
                         ? Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1 refused the sign-in: %2")).arg(name, code)
                         : Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1 refused the sign-in: %2 (%3)")).arg(name, description, code);
    // Only a grant the issuer no longer accepts asks the user to sign in again. A refused
    // registration (invalid_client, unauthorized_client) is this build's matter: a new sign-in
    // with the same registration would be refused the same way.
    return Failure(reason, error == QLatin1String("invalid_grant"));
  }
  if (status < 200 || status > 299) {
    // %1: the issuer's name, %2: the HTTP status
    return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1's sign-in server answered with the HTTP status %2")).arg(name).arg(status));
  }
  const QString accessToken = answer.value(QLatin1String("access_token")).toString();
  const QString type = answer.value(QLatin1String("token_type")).toString();
  if (accessToken.isEmpty() || (!type.isEmpty() && type.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0))
    return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1's sign-in server gave no usable access token")).arg(name));
  TOAuthResult result;
  result.Ok = true;
  result.Tokens.AccessToken = accessToken.toStdString();
  result.Tokens.RefreshToken = answer.value(QLatin1String("refresh_token")).toString().toStdString();
  // Some issuers write the lifetime as a string.
  const QJsonValue lifetime = answer.value(QLatin1String("expires_in"));
  std::int64_t seconds = 0;
  if (lifetime.isDouble())
    seconds = static_cast<std::int64_t>(std::clamp(lifetime.toDouble(), 0.0, static_cast<double>(MaxLifetime)));
  else if (lifetime.isString())
    seconds = std::clamp<std::int64_t>(lifetime.toString().toLongLong(), 0, MaxLifetime);
  result.Tokens.ExpiresAt = seconds > 0 ? now + seconds : 0;
  return result;
}

}  // namespace

TOAuthResult RequestTokens(const TOAuthIssuer& issuer, const QByteArray& form, int timeOutMs, std::int64_t now)
{
  const QString name = QString::fromStdString(issuer.Name);
  const QUrl url(QString::fromStdString(issuer.TokenUrl), QUrl::StrictMode);
  if (!OAuthAddressUsable(url))
    return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1's token address is not a secure (https) address")).arg(name));

  QNetworkAccessManager manager;
  manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setRawHeader("Accept", "application/json");
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tarvex"));
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

  QPointer<QNetworkReply> reply = manager.post(request, form);
  QByteArray body;
  bool tooLong = false;
  bool timedOut = false;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    if (reply) reply->abort();
    loop.quit();
  });
  auto overBound = [&](qint64 size) {
    if (size <= MaxReply) return false;
    tooLong = true;
    reply->abort();
    return true;
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known) overBound(length);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    if (tooLong || overBound(body.size() + reply->bytesAvailable())) return;
    body += reply->readAll();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  deadline.start(std::max(timeOutMs, 1));
  if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  deadline.stop();
  if (!reply) return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "the token request was stopped")));
  reply->deleteLater();

  if (timedOut) {
    // %1: the issuer's name, %2: seconds
    return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1's sign-in server did not answer within %2 seconds"))
                       .arg(name)
                       .arg(timeOutMs / 1000.0));
  }
  if (!tooLong) body += reply->read(MaxReply + 1 - body.size());
  if (tooLong || body.size() > MaxReply)
    return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1's sign-in server sent an answer longer than 256 KiB")).arg(name));
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttribute.isValid()) {
    // No HTTP answer at all: the network, the name, the connection or TLS failed.
    // %1: the issuer's name, %2: what failed
    return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "%1's sign-in server could not be reached: %2")).arg(name, reply->errorString()));
  }
  return Interpret(issuer, statusAttribute.toInt(), body, now);
}

QByteArray TokenForm(const TOAuthIssuer& issuer, std::initializer_list<std::pair<const char*, std::string>> fields)
{
  QByteArray form;
  for (const auto& [name, value] : fields) {
    if (!form.isEmpty()) form += '&';
    form += FormField(name, value);
  }
  form += '&' + FormField("client_id", issuer.ClientId);
  if (!issuer.ClientSecret.empty()) form += '&' + FormField("client_secret", issuer.ClientSecret);
  return form;
}

TOAuthResult ExchangeAuthorizationCode(const TOAuthIssuer& issuer, const std::string& code, const std::string& codeVerifier,
                                       const std::string& redirectUri, int timeOutMs)
{
  return RequestTokens(issuer,
                       TokenForm(issuer, {{"grant_type", "authorization_code"},
                                          {"code", code},
                                          {"redirect_uri", redirectUri},
                                          {"code_verifier", codeVerifier}}),
                       timeOutMs, QDateTime::currentSecsSinceEpoch());
}

TOAuthResult RefreshAccessToken(const TOAuthIssuer& issuer, const std::string& refreshToken, int timeOutMs)
{
  return RequestTokens(issuer, TokenForm(issuer, {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}}),
                       timeOutMs, QDateTime::currentSecsSinceEpoch());
}

TOAuthResult TOAuthAccess::AccessToken(const TOAuthIssuer& issuer, const std::string& refreshToken, std::int64_t now,
                                       bool force, int timeOutMs)
{
  // The token held belongs to this refresh token; one of another sign-in is not handed out.
  const bool mine = !FHeld.AccessToken.empty() && FHeld.RefreshToken == refreshToken;
  const bool lasts = mine && (FHeld.ExpiresAt == 0 || FHeld.ExpiresAt > now);
  if (!force && lasts && (FHeld.ExpiresAt == 0 || FHeld.ExpiresAt - now > 60)) {
    TOAuthResult held;
    held.Ok = true;
    held.Tokens = {FHeld.AccessToken, {}, FHeld.ExpiresAt};
    return held;
  }
  if (refreshToken.empty()) {
    FHeld = {};
    // %1: the issuer's name
    return Failure(Tr(QT_TRANSLATE_NOOP("TOAuthSignIn", "not signed in with %1 yet")).arg(QString::fromStdString(issuer.Name)),
                   true);
  }
  TOAuthResult result =
      RequestTokens(issuer, TokenForm(issuer, {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}}), timeOutMs, now);
  if (result.Ok) {
    // A refresh token given anew replaces the old one (the caller stores it); else the old one stays.
    FHeld = result.Tokens;
    if (FHeld.RefreshToken.empty()) FHeld.RefreshToken = refreshToken;
    return result;
  }
  if (result.SignInAgain) {
    FHeld = {};
    return result;
  }
  // The refresh failed for now: a token that still lasts serves until it runs out, unless the
  // server has refused it already.
  if (!force && lasts) {
    TOAuthResult held;
    held.Ok = true;
    held.Tokens = {FHeld.AccessToken, {}, FHeld.ExpiresAt};
    return held;
  }
  return result;
}
