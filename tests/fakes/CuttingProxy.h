// A TCP proxy on 127.0.0.1, in a thread of its own, between a POP3 client and a real server:
// it passes every byte both ways, and cuts a connection (closes both ends at once) when the
// client sends a burst, several command lines in one piece, as a client that pipelines does,
// as long as it has cuts left. A mobile network that drops a connection now and then looks
// like this to the client. It can also hold every piece for a while in each direction, as a
// distant network does: a round trip through it then takes that much longer.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class CuttingProxy {
public:
  // Forwards to the server listening on 127.0.0.1 at ServerPort, each round trip RoundTrip
  // later than it would be (half of it on the way to the server, half on the way back).
  explicit CuttingProxy(int ServerPort, std::chrono::milliseconds RoundTrip = std::chrono::milliseconds(0))
      : FServerPort(ServerPort), FHold(RoundTrip / 2)
  {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    const int yes = 1;
    ::setsockopt(FListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(FListener, 16) != 0) return;
    socklen_t length = sizeof address;
    ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    if (::pipe2(FWake, O_CLOEXEC) != 0) return;
    FThread = std::thread([this] { Run(); });
  }
  ~CuttingProxy()
  {
    if (FThread.joinable()) {
      FStop = true;
      const char byte = 0;
      (void)!::write(FWake[1], &byte, 1);
      FThread.join();
    }
    for (const int fd : {FListener, FWake[0], FWake[1]})
      if (fd >= 0) ::close(fd);
  }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::string Port() const { return std::to_string(FPort); }
  // Bursts still to be cut (-1: every one).
  void SetCuts(int Cuts) { FCuts = Cuts; }
  int Connections() const { return FConnections; }
  int Bursts() const { return FBursts; }  // seen, cut or passed
  int Cut() const { return FCut; }
  // The command lines the client sent, over all connections, cut ones included.
  std::vector<std::string> Commands() const
  {
    const std::lock_guard<std::mutex> hold(FLock);
    return FCommands;
  }

private:
  using Clock = std::chrono::steady_clock;
  // A piece on its way to one end, passed on when it is due; an empty piece with End set stands
  // for the other end having closed: the pair closes when it is due.
  struct Piece {
    Clock::time_point due;
    std::string data;
    bool end = false;
  };
  struct Pair {
    int client = -1, server = -1;
    bool clientEnded = false, serverEnded = false;  // read no more from that end
    std::deque<Piece> toServer, toClient;
  };

  static sockaddr_in Loopback(int Port)
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(Port));
    return address;
  }

  static void Close(Pair& P)
  {
    if (P.client >= 0) ::close(P.client);
    if (P.server >= 0) ::close(P.server);
    P.client = P.server = -1;
    P.toServer.clear();
    P.toClient.clear();
  }

  static void WriteAll(int To, const std::string& Data)
  {
    for (std::size_t sent = 0; sent < Data.size();) {
      const ssize_t n = ::write(To, Data.data() + sent, Data.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }

  // Passes on what is due.
  void Deliver(Pair& P, Clock::time_point Now)
  {
    for (const bool toServer : {true, false}) {
      std::deque<Piece>& queue = toServer ? P.toServer : P.toClient;
      while (!queue.empty() && queue.front().due <= Now) {
        if (queue.front().end) {
          Close(P);
          return;
        }
        WriteAll(toServer ? P.server : P.client, queue.front().data);
        queue.pop_front();
      }
    }
  }

  // How long poll may wait: until the next piece is due, a second at most.
  static int Wait(const std::vector<Pair>& Pairs, Clock::time_point Now)
  {
    Clock::time_point next = Now + std::chrono::seconds(1);
    for (const Pair& p : Pairs)
      for (const std::deque<Piece>* queue : {&p.toServer, &p.toClient})
        if (!queue->empty()) next = std::min(next, queue->front().due);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Now).count();
    return static_cast<int>(std::max<long long>(ms, 0));
  }

  // Several complete command lines in one piece from the client.
  static bool IsBurst(const char* Data, ssize_t Size)
  {
    int lines = 0;
    for (ssize_t i = 0; i < Size; ++i)
      if (Data[i] == '\n') ++lines;
    return lines >= 2;
  }

  void Record(const char* Data, ssize_t Size)
  {
    const std::lock_guard<std::mutex> hold(FLock);
    FPartial.append(Data, static_cast<std::size_t>(Size));
    for (std::size_t end; (end = FPartial.find("\r\n")) != std::string::npos; FPartial.erase(0, end + 2))
      FCommands.push_back(FPartial.substr(0, end));
  }

  void Run()
  {
    std::vector<Pair> pairs;
    char buffer[64 * 1024];
    while (!FStop) {
      std::vector<pollfd> fds{{FWake[0], POLLIN, 0}, {FListener, POLLIN, 0}};
      for (const Pair& p : pairs) {
        fds.push_back({p.clientEnded ? -1 : p.client, POLLIN, 0});
        fds.push_back({p.serverEnded ? -1 : p.server, POLLIN, 0});
      }
      if (::poll(fds.data(), fds.size(), Wait(pairs, Clock::now())) < 0) continue;
      const std::size_t polled = pairs.size();  // a connection accepted now is polled next time
      if (fds[1].revents & POLLIN) {
        const int client = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
          const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          sockaddr_in address = Loopback(FServerPort);
          if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pairs.push_back({client, server});
            ++FConnections;
          } else {
            ::close(server);
            ::close(client);
          }
        }
      }
      for (std::size_t i = 0; i < polled; ++i) {
        Pair& p = pairs[i];
        for (const bool fromClient : {true, false}) {
          const short revents = fds[2 + 2 * i + (fromClient ? 0 : 1)].revents;
          if (p.client < 0 || !(revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const int from = fromClient ? p.client : p.server;
          std::deque<Piece>& onward = fromClient ? p.toServer : p.toClient;
          const Clock::time_point due = Clock::now() + FHold;
          const ssize_t got = ::read(from, buffer, sizeof buffer);
          if (got <= 0) {
            // The end closed: what it sent before still arrives, then the other end is closed.
            (fromClient ? p.clientEnded : p.serverEnded) = true;
            onward.push_back({due, {}, true});
            continue;
          }
          if (fromClient) Record(buffer, got);
          if (fromClient && IsBurst(buffer, got)) {
            ++FBursts;
            const int cuts = FCuts;
            if (cuts != 0) {
              if (cuts > 0) --FCuts;
              ++FCut;
              Close(p);
              continue;
            }
          }
          onward.push_back({due, std::string(buffer, static_cast<std::size_t>(got))});
        }
      }
      for (Pair& p : pairs)
        if (p.client >= 0) Deliver(p, Clock::now());
      std::erase_if(pairs, [](const Pair& p) { return p.client < 0; });
    }
    for (Pair& p : pairs) Close(p);
  }

  int FServerPort;
  std::chrono::milliseconds FHold;
  int FListener = -1;
  int FWake[2] = {-1, -1};
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FCuts{0};
  std::atomic<int> FConnections{0};
  std::atomic<int> FBursts{0};
  std::atomic<int> FCut{0};
  mutable std::mutex FLock;
  std::vector<std::string> FCommands;
  std::string FPartial;
  std::thread FThread;
};
