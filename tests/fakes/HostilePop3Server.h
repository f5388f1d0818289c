#pragma once

#include <QObject>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QTcpSocket;

// A POP3 server on a thread of its own that answers from a small mailbox like a sound server,
// except where one of its behaviours says otherwise: silence, replies that never end, bytes
// dripped one at a time, lines ended by LF alone, lies in STAT and LIST, CAPA left unanswered,
// PIPELINING offered but only the first command of each burst answered. Its thread goes on
// whatever the client's does: a client that stalls stalls nothing of the server's. The fields
// are set before the client connects; the hooks run on the server's thread.
class HostilePop3Server : public QObject {
public:
  // Takes a command line before the mailbox answers it; true when it has answered (or chose
  // to say nothing).
  using Hook = std::function<bool(HostilePop3Server& server, QTcpSocket* socket, const std::string& line)>;

  std::vector<std::string> messages;          // whole texts, CR LF line ends
  std::map<int, std::int64_t> listSizes;      // sizes LIST tells instead of the true ones
  std::string greeting = "+OK hostile ready"; // empty: the server never says a word
  std::string eol = "\r\n";                   // ends every line the mailbox writes
  std::vector<std::string> capabilities = {"TOP", "UIDL", "USER"};
  bool answersCapa = true;                    // false: CAPA is read and never answered
  bool firstOfBurstOnly = false;              // of the lines that arrive together, one is answered
  // The two behaviours above hold on this many connections, counted from the first (-1: on all);
  // later connections are answered as a sound server answers them.
  std::atomic<int> faultyConnections{-1};
  std::string stat;                           // the STAT reply line instead of the true one
  Hook hook;
  // Called for each new connection instead of sending the greeting.
  std::function<void(HostilePop3Server& server, QTcpSocket* socket)> onConnect;

  HostilePop3Server();
  ~HostilePop3Server() override;
  std::string Port() const;
  std::vector<std::string> Commands() const
  {
    const std::lock_guard<std::mutex> hold(FLock);
    return FCommands;
  }
  int Connections() const { return FConnections; }

  void Write(QTcpSocket* socket, const std::string& bytes);
  // Writes `unit` `count` times (-1: for as long as the connection lasts), then `tail`, never
  // far ahead of the client: what the client does not read waits here, not in memory.
  void Stream(QTcpSocket* socket, const std::string& unit, std::int64_t count, const std::string& tail = {});
  // Writes the bytes one at a time, `ms` apart, over and over while the connection lasts.
  void Drip(QTcpSocket* socket, const std::string& bytes, int ms);

private:
  void Accept();
  void Answer(QTcpSocket* socket, const std::string& line);

  QThread FThread;
  QTcpServer* FServer = nullptr;  // made, and freed, on the server's thread
  quint16 FPort = 0;
  mutable std::mutex FLock;
  std::vector<std::string> FCommands;
  std::atomic<int> FConnections{0};
};
