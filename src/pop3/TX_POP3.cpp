#include "pop3/TX_POP3.h"

TPOP3Session::TPOP3Session() : TPOP3Session(nullptr) {}

TPOP3Session::TPOP3Session(std::unique_ptr<TAsyncSocket> socket)
    : FPop3(std::make_unique<TSyncPop3Cli>(std::move(socket))), FLines(std::make_unique<TMessageLines>())
{
  FPop3->OnMessageBegin = [this](TCustomPop3Cli* sender) { Pop3MessageBegin(sender); };
  FPop3->OnMessageLine = [this](TCustomPop3Cli* sender) { Pop3MessageLine(sender); };
}

TPOP3Session::~TPOP3Session()
{
  FLines.reset();
  FPop3.reset();
}

void TPOP3Session::Pop3MessageBegin(TCustomPop3Cli*)
{
  FLines->Clear();
}

void TPOP3Session::Pop3MessageLine(TCustomPop3Cli* sender)
{
  FLines->Add(sender->LastResponse());
}

bool TPOP3Session::Open(const std::string& Host, const std::string& Port, int TimeOut)
{
  try {
    FPop3->SetHost(Host);
    FPop3->SetPort(Port);
    FPop3->SetTimeout(TimeOut);
    FPop3->SetImplicitTls(FSecurity == secImplicitTls);
    if (!FPop3->SyncConnect()) return false;
    if (FSecurity != secStlsIfOffered && FSecurity != secStlsRequired) return true;
    // A server that offers STLS is only ever talked to encrypted: if the upgrade fails, so
    // does the session, before the user name or password is sent.
    const bool offered = FPop3->SyncCapa() && FPop3->HasCapability("STLS");
    if (offered && FPop3->SyncStls()) return true;
    if (!offered && FSecurity == secStlsIfOffered) return true;
    // The session ends here, so that no later step can send the password in the clear.
    const std::string error =
        offered ? FPop3->ErrorMessage() : "-ERR The server does not offer STLS, which the security setting requires";
    if (FPop3->Connected()) FPop3->SyncQuit();
    FPop3->Abort();  // whether or not the server closes after QUIT
    FPop3->SetFailure(error);
    return false;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Login(const std::string& UserName, const std::string& Password)
{
  try {
    FPop3->SetUserName(UserName);
    FPop3->SetPassWord(Password);
    // The password goes out only after the server has accepted the user name.
    return FPop3->SyncUser() && FPop3->SyncPass();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Stat(int& Count)
{
  try {
    const bool result = FPop3->SyncStat();
    Count = FPop3->MsgCount();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::List(int MsgNum, int& Size)
{
  try {
    FPop3->SetMsgNum(MsgNum);
    const bool result = FPop3->SyncList();
    Size = FPop3->MsgSize();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Top(int MsgNum, std::string& Text)
{
  try {
    FPop3->SetMsgNum(MsgNum);
    FPop3->SetMsgLines(0);
    const bool result = FPop3->SyncTop();
    Text = FLines->Text();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Retr(int MsgNum, std::string& Text)
{
  try {
    FPop3->SetMsgNum(MsgNum);
    const bool result = FPop3->SyncRetr();
    Text = FLines->Text();
    return result;
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Dele(int MsgNum)
{
  try {
    FPop3->SetMsgNum(MsgNum);
    return FPop3->SyncDele();
  } catch (...) {
    return false;
  }
}

bool TPOP3Session::Quit()
{
  try {
    return FPop3->SyncQuit();
  } catch (...) {
    return false;
  }
}
