#pragma once

#include <QObject>
#include <QTcpServer>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QTcpSocket;

// A POP3 server in the test process that answers from a model of a mailbox instead of a fixed
// transcript, so that clients which ask in different ways (one command at a time, pipelined,
// by UIDL) can be run against the very same server and their results compared.
class ModelPop3Server : public QObject {
public:
  struct Message {
    std::string text;  // CR LF line ends
    std::string uid;
  };
  // The mailbox; a test may change it between sessions, as another mail program would. DELE
  // marks a message in its session, and QUIT takes the marked ones out.
  std::vector<Message> messages;
  std::vector<std::string> capabilities = {"TOP", "UIDL", "PIPELINING", "USER"};
  std::string greeting = "+OK model ready";
  bool answersCapa = true;
  bool answersUidl = true;
  // Refuses the command whose line is exactly this (for example "TOP 3 0").
  std::string refuse;
  // Closes the connection instead of answering this command line.
  std::string closeAt;
  // Writes replies in pieces of this many bytes (0: whole).
  std::size_t piece = 0;
  // A hook to break the UIDL list: gets the lines and may change them.
  std::function<void(std::vector<std::string>&)> editUidl;

  ModelPop3Server();
  std::string Port() const;
  // Every command line received, over all connections.
  const std::vector<std::string>& Commands() const { return FCommands; }

private:
  void Accept();
  void Answer(QTcpSocket* socket, const std::string& line);
  void Write(QTcpSocket* socket, const std::string& bytes);

  QTcpServer FServer;
  std::vector<std::string> FCommands;
  std::map<QTcpSocket*, std::set<int>> FDeleted;  // the numbers each session has marked
};
