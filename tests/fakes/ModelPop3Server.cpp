/*
 * Plays a POP3 server from a model mailbox. Each accepted socket gets the greeting; its readyRead
 * handler then cuts incoming bytes into CR LF lines, records every line in FCommands and passes it
 * to Answer while the socket is still connected. Answer replies from the current messages and from
 * the per-socket set of marked numbers in FDeleted. Write sends each reply whole or in pieces of
 * piece bytes, and Stuffed and Headers shape message text for RETR and TOP.
 */
#include "fakes/ModelPop3Server.h"

#include <QTcpSocket>

namespace {

// Ends every line with CR LF and doubles a leading dot, so a content line can never be taken for
// the lone "." terminator; a last line without CR LF gets one. Example: "a\r\n.b" becomes
// "a\r\n..b\r\n", and empty text gives an empty string.
std::string Stuffed(const std::string& text)
{
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    out += (!line.empty() && line[0] == '.' ? "." : "") + line + "\r\n";
    start = end + 2;
  }
  return out;
}

// Keeps the headers up to and including the empty line, where end + 4 covers both CR LF pairs;
// text without an empty line is returned whole.
std::string Headers(const std::string& text)
{
  const std::size_t end = text.find("\r\n\r\n");
  return end == std::string::npos ? text : text.substr(0, end + 4);
}

}  // namespace

ModelPop3Server::ModelPop3Server()
{
  connect(&FServer, &QTcpServer::newConnection, this, &ModelPop3Server::Accept);
  // Port 0 lets the system pick a free loopback port, which Port() then reports.
  FServer.listen(QHostAddress::LocalHost, 0);
}

std::string ModelPop3Server::Port() const
{
  return std::to_string(FServer.serverPort());
}

void ModelPop3Server::Accept()
{
  while (QTcpSocket* socket = FServer.nextPendingConnection()) {
    socket->setParent(this);
    // Shared with the lambda so that a partial line survives from one readyRead call to the next.
    auto input = std::make_shared<std::string>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, input] {
      *input += socket->readAll().toStdString();
      for (std::size_t end; (end = input->find("\r\n")) != std::string::npos;) {
        const std::string line = input->substr(0, end);
        input->erase(0, end + 2);
        FCommands.push_back(line);
        // Lines that arrive after QUIT or closeAt has disconnected the socket are still recorded
        // but get no reply.
        if (socket->state() == QAbstractSocket::ConnectedState) Answer(socket, line);
      }
    });
    Write(socket, greeting + "\r\n");
  }
}

void ModelPop3Server::Write(QTcpSocket* socket, const std::string& bytes)
{
  // With piece 0 the reply is written at once; otherwise each piece is flushed by itself, so 10
  // bytes with piece 4 go out as 4, 4 and 2.
  if (piece == 0) {
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      socket->write(bytes.data() + at, static_cast<qint64>(std::min(piece, bytes.size() - at)));
      socket->flush();
    }
  }
  socket->flush();
}

void ModelPop3Server::Answer(QTcpSocket* socket, const std::string& line)
{
  // closeAt and refuse are compared with the whole line before any parsing, so they can catch any
  // command, valid or not.
  if (!closeAt.empty() && line == closeAt) {
    socket->disconnectFromHost();
    return;
  }
  if (!refuse.empty() && line == refuse) {
    Write(socket, "-ERR refused\r\n");
    return;
  }
  const std::string word = line.substr(0, line.find(' '));
  const int count = static_cast<int>(messages.size());
  // operator[] creates an empty set on a session's first command; the marks stay with this socket
  // until its QUIT.
  std::set<int>& deleted = FDeleted[socket];
  // Returns the argument-th number when it names an existing, unmarked message, else 0. For "RETR
  // 2" with three messages, at becomes 5 and n is 2. For "DELE" with no space, find gives npos,
  // npos + 1 wraps to 0, and the result is 0.
  const auto number = [&](std::size_t argument) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < argument; ++i) at = line.find(' ', at) + 1;
    const int n = at == 0 ? 0 : std::atoi(line.c_str() + at);
    return n >= 1 && n <= count && !deleted.count(n) ? n : 0;
  };
  if (word == "USER" || word == "PASS" || word == "NOOP") {
    Write(socket, "+OK\r\n");
  } else if (word == "QUIT") {
    // Erases from the highest marked number down, so lower positions still point at the right
    // messages: marks {1, 3} erase position 2, then position 0.
    for (auto n = deleted.rbegin(); n != deleted.rend(); ++n) messages.erase(messages.begin() + (*n - 1));
    FDeleted.erase(socket);
    Write(socket, "+OK bye\r\n");
    socket->disconnectFromHost();
  } else if (word == "DELE" && number(1)) {
    deleted.insert(number(1));
    Write(socket, "+OK marked\r\n");
  } else if (word == "UIDL" && number(1) && answersUidl) {
    const int n = number(1);
    Write(socket, "+OK " + std::to_string(n) + " " + messages[n - 1].uid + "\r\n");
  } else if (word == "CAPA" && answersCapa) {
    std::string reply = "+OK\r\n";
    for (const auto& capability : capabilities) reply += capability + "\r\n";
    Write(socket, reply + ".\r\n");
  } else if (word == "STAT") {
    std::size_t total = 0;
    for (int n = 1; n <= count; ++n)
      if (!deleted.count(n)) total += messages[n - 1].text.size();
    // Both the count and the total size leave out the messages this session has marked.
    Write(socket, "+OK " + std::to_string(count - deleted.size()) + " " + std::to_string(total) + "\r\n");
  } else if (word == "LIST" && line == "LIST") {
    std::string reply = "+OK\r\n";
    for (int n = 1; n <= count; ++n)
      if (!deleted.count(n)) reply += std::to_string(n) + " " + std::to_string(messages[n - 1].text.size()) + "\r\n";
    Write(socket, reply + ".\r\n");
  } else if (word == "LIST" && number(1)) {
    const int n = number(1);
    Write(socket, "+OK " + std::to_string(n) + " " + std::to_string(messages[n - 1].text.size()) + "\r\n");
  } else if (word == "UIDL" && line == "UIDL" && answersUidl) {
    std::vector<std::string> lines;
    for (int n = 1; n <= count; ++n)
      if (!deleted.count(n)) lines.push_back(std::to_string(n) + " " + messages[n - 1].uid);
    // Runs on the finished lines, so a test can drop, reorder or alter entries before they are
    // sent.
    if (editUidl) editUidl(lines);
    std::string reply = "+OK\r\n";
    for (const auto& l : lines) reply += l + "\r\n";
    Write(socket, reply + ".\r\n");
  } else if (word == "TOP" && number(1)) {
    Write(socket, "+OK\r\n" + Stuffed(Headers(messages[number(1) - 1].text)) + ".\r\n");
  } else if (word == "RETR" && number(1)) {
    Write(socket, "+OK\r\n" + Stuffed(messages[number(1) - 1].text) + ".\r\n");
  } else {
    Write(socket, "-ERR unknown command or message\r\n");
  }
}
