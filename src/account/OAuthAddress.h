#pragma once

#include <QUrl>

#include <string>

// Whether an issuer's address may be used for a sign-in or a token request: https, or http to a
// loopback address (an authorization server on this machine). Anything else would carry codes and
// tokens in the clear over a network.
bool OAuthAddressUsable(const QUrl& url);
inline bool OAuthAddressUsable(const std::string& url)
{
  return OAuthAddressUsable(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}
