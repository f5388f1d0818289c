#pragma once

#include "account/OAuthIssuers.h"
#include "account/OAuthTokens.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTcpServer;
class QTimer;

// One browser sign-in (RFC 8252 with PKCE S256, RFC 7636): a listener of the program's own on
// http://127.0.0.1:<free port>/, the system's browser opened at the issuer's authorization page,
// exactly one answer carrying the expected state accepted (any other request is refused), a
// short "you can close this tab" page, the code traded for tokens. Ends with Finished once:
// signed in, failed, cancelled, or abandoned after AbandonMs; the listener is closed by then.
class TOAuthSignIn : public QObject {
  Q_OBJECT
public:
  using TOpenBrowser = std::function<bool(const QUrl&)>;
  static constexpr int AbandonMs = 5 * 60 * 1000;

  TOAuthSignIn(TOAuthIssuer issuer, std::string loginHint, TOpenBrowser openBrowser, QObject* parent = nullptr);
  ~TOAuthSignIn() override;

  // Listens and opens the browser; false (with Reason) when either fails (Finished is not sent).
  bool Start(int abandonMs = AbandonMs);
  void Cancel();
  bool Running() const;
  quint16 Port() const;  // 0 when not listening

  bool SignedIn() const { return FResult.Ok; }
  const TOAuthResult& Result() const { return FResult; }

signals:
  void Finished(bool signedIn);

private:
  struct TVisitor;
  void Accept();
  void Received(TVisitor* visitor);
  void Answer(TVisitor* visitor, const QByteArray& target);
  void Refuse(TVisitor* visitor, int status);
  void StopListening();
  void Exchange(const std::string& code);
  void Finish(bool signedIn, const std::string& reason);

  enum class TStage { Idle, Listening, Exchanging, Done };
  TOAuthIssuer FIssuer;
  std::string FLoginHint;
  TOpenBrowser FOpenBrowser;
  TOAuthResult FResult;
  TStage FStage = TStage::Idle;
  QTcpServer* FServer = nullptr;
  QTimer* FAbandon = nullptr;
  std::string FVerifier;
  std::string FState;
  std::string FRedirectUri;
  bool FCancelled = false;
  std::vector<TVisitor*> FVisitors;  // connections to the listener, owned as children
};
