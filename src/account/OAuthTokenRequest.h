#pragma once

#include "account/OAuthIssuers.h"
#include "account/OAuthTokens.h"

#include <QByteArray>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

// One POST to the issuer's token address with a form body (the client's id and secret added by
// TokenForm); the lifetime the issuer gives counts from now (seconds since 1970).
TOAuthResult RequestTokens(const TOAuthIssuer& issuer, const QByteArray& form, int timeOutMs, std::int64_t now);
QByteArray TokenForm(const TOAuthIssuer& issuer, std::initializer_list<std::pair<const char*, std::string>> fields);
