// A session manager of the tests' own, as a desktop session runs one: it speaks the X Session
// Management Protocol (libSM over ICE) on a local socket only, prints
// "SESSION_MANAGER=<address>" once it listens, and takes clients in. A line "end" on its input
// ends the session as a logout does: every client is asked to save itself for a shutdown,
// allowed to interact when it asks, and told to die once it says it is done. Each step is
// printed on a line of its own ("registered", "interact", "done 1", "closed") for the test to
// follow. It runs until its input closes.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Client {
  IceConn ice = nullptr;
  SmsConn sms = nullptr;
  bool registered = false;
  bool closing = false;  // the client closed its side: forgotten once its messages are read
};

std::vector<Client> gClients;

void Say(const char* Line)
{
  std::printf("%s\n", Line);
  std::fflush(stdout);
}

Client* Find(SmsConn Sms)
{
  for (Client& c : gClients)
    if (c.sms == Sms) return &c;
  return nullptr;
}

void Forget(IceConn Ice)
{
  for (auto it = gClients.begin(); it != gClients.end(); ++it)
    if (it->ice == Ice) {
      if (it->sms) SmsCleanUp(it->sms);
      IceSetShutdownNegotiation(Ice, False);
      IceCloseConnection(Ice);
      gClients.erase(it);
      Say("closed");
      return;
    }
}

Status RegisterClient(SmsConn Sms, SmPointer, char* PreviousId)
{
  char* id = PreviousId ? PreviousId : SmsGenerateClientID(Sms);
  static char fixed[] = "1tarvextest000000000000000000000000000001";
  if (!id) id = fixed;
  const Status ok = SmsRegisterClientReply(Sms, id);
  if (Client* c = Find(Sms)) c->registered = true;
  Say("registered");
  return ok;
}

void InteractRequest(SmsConn Sms, SmPointer, int)
{
  Say("interact");
  SmsInteract(Sms);
}

void InteractDone(SmsConn, SmPointer, Bool Cancel)
{
  Say(Cancel ? "interact done, cancel" : "interact done");
}

void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void Phase2Request(SmsConn Sms, SmPointer)
{
  SmsSaveYourselfPhase2(Sms);
}

void SaveYourselfDone(SmsConn Sms, SmPointer, Bool Success)
{
  Say(Success ? "done 1" : "done 0");
  SmsDie(Sms);
}

void CloseConnection(SmsConn Sms, SmPointer, int Count, char** Reasons)
{
  SmFreeReasons(Count, Reasons);
  if (Client* c = Find(Sms)) c->closing = true;
}

void SetProperties(SmsConn, SmPointer, int Count, SmProp** Properties)
{
  for (int i = 0; i < Count; ++i) SmFreeProperty(Properties[i]);
  std::free(Properties);
}

void DeleteProperties(SmsConn, SmPointer, int Count, char** Names)
{
  for (int i = 0; i < Count; ++i) std::free(Names[i]);
  std::free(Names);
}

void GetProperties(SmsConn Sms, SmPointer)
{
  SmsReturnProperties(Sms, 0, nullptr);
}

Status NewClient(SmsConn Sms, SmPointer, unsigned long* Mask, SmsCallbacks* Callbacks, char**)
{
  const IceConn ice = SmsGetIceConnection(Sms);
  for (Client& c : gClients)
    if (c.ice == ice) c.sms = Sms;
  std::memset(Callbacks, 0, sizeof *Callbacks);
  Callbacks->register_client.callback = RegisterClient;
  Callbacks->interact_request.callback = InteractRequest;
  Callbacks->interact_done.callback = InteractDone;
  Callbacks->save_yourself_request.callback = SaveYourselfRequest;
  Callbacks->save_yourself_phase2_request.callback = Phase2Request;
  Callbacks->save_yourself_done.callback = SaveYourselfDone;
  Callbacks->close_connection.callback = CloseConnection;
  Callbacks->set_properties.callback = SetProperties;
  Callbacks->delete_properties.callback = DeleteProperties;
  Callbacks->get_properties.callback = GetProperties;
  *Mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  return 1;
}

// Clients on the local socket are the user's own: no cookie is asked of them.
Bool AnyLocalClient(char*)
{
  return True;
}

void IgnoreIoError(IceConn) {}

}  // namespace

int main()
{
  char error[256] = "";
  if (!SmsInitialize("tarvex-tests", "1.0", NewClient, nullptr, AnyLocalClient, sizeof error, error)) {
    std::fprintf(stderr, "SmsInitialize: %s\n", error);
    return 1;
  }
  IceSetIOErrorHandler(IgnoreIoError);
  int count = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
    std::fprintf(stderr, "IceListenForConnections: %s\n", error);
    return 1;
  }
  // The local socket alone: the network listeners are closed at once and never named.
  std::vector<IceListenObj> local;
  for (int i = 0; i < count; ++i) {
    char* name = IceGetListenConnectionString(listeners[i]);
    const bool isLocal = name && (std::strncmp(name, "local/", 6) == 0 || std::strncmp(name, "unix/", 5) == 0);
    std::free(name);
    if (isLocal) {
      IceSetHostBasedAuthProc(listeners[i], AnyLocalClient);
      local.push_back(listeners[i]);
    } else {
      ::close(IceGetListenConnectionNumber(listeners[i]));
    }
  }
  if (local.empty()) {
    std::fprintf(stderr, "no local socket to listen on\n");
    return 1;
  }
  char* address = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
  std::printf("SESSION_MANAGER=%s\n", address);
  std::fflush(stdout);
  std::free(address);

  std::string input;
  for (;;) {
    std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
    for (IceListenObj l : local) fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
    const std::size_t firstClient = fds.size();
    for (const Client& c : gClients) fds.push_back({IceConnectionNumber(c.ice), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;

    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buffer[256];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      input.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1))
        if (input.compare(0, end, "end") == 0)
          for (const Client& c : gClients)
            if (c.registered) SmsSaveYourself(c.sms, SmSaveBoth, True, SmInteractStyleAny, False);
    }
    for (std::size_t i = 0; i < local.size(); ++i) {
      if (!(fds[1 + i].revents & POLLIN)) continue;
      IceAcceptStatus status;
      const IceConn ice = IceAcceptConnection(local[i], &status);
      if (ice && status == IceAcceptSuccess) gClients.push_back({ice});
    }
    std::vector<IceConn> ready;
    for (std::size_t i = firstClient; i < fds.size(); ++i)
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ready.push_back(gClients[i - firstClient].ice);
    for (IceConn ice : ready) {
      const IceProcessMessagesStatus status = IceProcessMessages(ice, nullptr, nullptr);
      bool closing = status == IceProcessMessagesIOError || status == IceProcessMessagesConnectionClosed;
      for (const Client& c : gClients)
        if (c.ice == ice && c.closing) closing = true;
      if (closing) Forget(ice);
    }
  }
  return 0;
}
