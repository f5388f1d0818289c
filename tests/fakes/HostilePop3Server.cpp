/*
 * Runs a TCP POP3 server on a thread of its own: the constructor moves the object onto that thread
 * and blocks until the listener has a port, and the destructor frees the sockets and listener
 * there. Accept gives each connection a buffer for partial input and a faulty flag, splits
 * arrivals into CR LF lines, records each under FLock and passes them to Answer unless the burst
 * rule skips them. Answer lets the hook act first, then serves the mailbox as the fields shape it.
 * Stream and Drip give hooks endless or slow output.
 */
#include "fakes/HostilePop3Server.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// Stream tops up only while less than this is waiting unsent in the socket.
constexpr qint64 AheadBytes = 256 * 1024;

}  // namespace

HostilePop3Server::HostilePop3Server()
{
  FThread.start();
  // The blocking queued call runs on FThread and returns once FPort is set; the listener, a child
  // made there, delivers Accept on FThread.
  moveToThread(&FThread);
  QMetaObject::invokeMethod(
      this,
      [this] {
        FServer = new QTcpServer(this);
        connect(FServer, &QTcpServer::newConnection, this, &HostilePop3Server::Accept);
        // Port 0 lets the system pick a free port, read back below.
        FServer->listen(QHostAddress::LocalHost, 0);
        FPort = FServer->serverPort();
      },
      Qt::BlockingQueuedConnection);
}

HostilePop3Server::~HostilePop3Server()
{
  // The connections and the listener go on the server's thread, which then hands the object
  // back to the thread that frees it.
  QThread* owner = QCoreApplication::instance()->thread();
  QMetaObject::invokeMethod(
      this,
      [this, owner] {
        for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
          // Dropping this object's connections first keeps abort's signals from reaching the
          // readyRead or refill lambdas.
          socket->disconnect(this);
          socket->abort();
          delete socket;
        }
        delete FServer;
        FServer = nullptr;
        moveToThread(owner);
      },
      Qt::BlockingQueuedConnection);
  FThread.quit();
  FThread.wait();
}

std::string HostilePop3Server::Port() const
{
  return std::to_string(FPort);
}

void HostilePop3Server::Accept()
{
  while (QTcpSocket* socket = FServer->nextPendingConnection()) {
    // Parented so the destructor's findChildren finds and frees it.
    socket->setParent(this);
    ++FConnections;
    auto input = std::make_shared<std::string>();
    // With faultyConnections 1, connection 1 is faulty and connection 2 is sound; -1 makes all
    // faulty.
    const bool faulty = faultyConnections < 0 || FConnections <= faultyConnections;
    socket->setProperty("faulty", faulty);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, input, faulty] {
      *input += socket->readAll().toStdString();
      bool first = true;
      for (std::size_t end; (end = input->find("\r\n")) != std::string::npos;) {
        const std::string line = input->substr(0, end);
        input->erase(0, end + 2);
        {
          const std::lock_guard<std::mutex> hold(FLock);
          FCommands.push_back(line);
        }
        // "first" resets on each readyRead: "CAPA\r\nUSER a\r\n" arriving together answers CAPA
        // only, though both are recorded.
        if (faulty && firstOfBurstOnly && !first) continue;
        first = false;
        // A QUIT earlier in the same burst may already have closed the connection.
        if (socket->state() == QAbstractSocket::ConnectedState) Answer(socket, line);
      }
    });
    if (onConnect)
      onConnect(*this, socket);
    else if (!greeting.empty())
      Write(socket, greeting + eol);
  }
}

void HostilePop3Server::Write(QTcpSocket* socket, const std::string& bytes)
{
  // Writes after the connection ends are dropped.
  if (socket->state() != QAbstractSocket::ConnectedState) return;
  socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void HostilePop3Server::Stream(QTcpSocket* socket, const std::string& unit, std::int64_t count, const std::string& tail)
{
  auto left = std::make_shared<std::int64_t>(count);
  QPointer<QTcpSocket> guard(socket);
  auto refill = [this, guard, unit, left, tail] {
    if (!guard || guard->state() != QAbstractSocket::ConnectedState || *left == 0) return;
    while (guard->bytesToWrite() < AheadBytes && *left != 0) {
      guard->write(unit.data(), static_cast<qint64>(unit.size()));
      // A count of -1 never reaches 0, so no tail is sent; count 2 writes unit, unit, tail.
      if (*left > 0 && --*left == 0) Write(guard, tail);
    }
  };
  connect(socket, &QTcpSocket::bytesWritten, this, refill);
  refill();
}

void HostilePop3Server::Drip(QTcpSocket* socket, const std::string& bytes, int ms)
{
  // Parented to the socket, so the timer ends with the connection.
  auto* timer = new QTimer(socket);
  auto at = std::make_shared<std::size_t>(0);
  connect(timer, &QTimer::timeout, this, [this, socket, bytes, at] {
    Write(socket, bytes.substr(*at, 1));
    *at = (*at + 1) % bytes.size();
  });
  timer->start(ms);
}

void HostilePop3Server::Answer(QTcpSocket* socket, const std::string& line)
{
  if (hook && hook(*this, socket, line)) return;
  const std::string word = line.substr(0, line.find(' '));
  const int count = static_cast<int>(messages.size());
  const auto number = [&] {
    const std::size_t at = line.find(' ');
    // atoi of the argument; missing or out of range gives 0, so "RETR 3" with two messages falls
    // through to -ERR.
    const int n = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 1);
    return n >= 1 && n <= count ? n : 0;
  };
  const auto size = [&](int n) {
    const auto lie = listSizes.find(n);
    // A size from listSizes also feeds the STAT total.
    return lie != listSizes.end() ? lie->second : static_cast<std::int64_t>(messages[n - 1].size());
  };
  // The mailbox's texts in this server's line ends, dot-stuffed, with the final dot.
  const auto body = [&](const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string part = text.substr(start, end - start);
      // A line starting with a dot gets a second one; every line ends with eol, the last one too
      // even without a CR LF.
      out += (!part.empty() && part[0] == '.' ? "." : "") + part + eol;
      start = end + 2;
    }
    return out + "." + eol;
  };
  if (word == "USER" || word == "PASS" || word == "NOOP") {
    Write(socket, "+OK" + eol);
  } else if (word == "QUIT") {
    Write(socket, "+OK bye" + eol);
    socket->disconnectFromHost();
  } else if (word == "CAPA") {
    if (!answersCapa && socket->property("faulty").toBool()) return;
    std::string reply = "+OK" + eol;
    for (const auto& capability : capabilities) reply += capability + eol;
    Write(socket, reply + "." + eol);
  } else if (word == "STAT") {
    std::int64_t total = 0;
    for (int n = 1; n <= count; ++n) total += size(n);
    Write(socket, (stat.empty() ? "+OK " + std::to_string(count) + " " + std::to_string(total) : stat) + eol);
  } else if (line == "LIST") {
    std::string reply = "+OK" + eol;
    for (int n = 1; n <= count; ++n) reply += std::to_string(n) + " " + std::to_string(size(n)) + eol;
    Write(socket, reply + "." + eol);
  } else if (word == "LIST" && number()) {
    Write(socket, "+OK " + std::to_string(number()) + " " + std::to_string(size(number())) + eol);
  } else if (line == "UIDL") {
    std::string reply = "+OK" + eol;
    // Unique ids of this server alone: a mailbox read from another one knows none of them.
    for (int n = 1; n <= count; ++n) reply += std::to_string(n) + " uid-" + Port() + "-" + std::to_string(n) + eol;
    Write(socket, reply + "." + eol);
  } else if (word == "TOP" && number()) {
    const std::string& text = messages[number() - 1];
    // Sends the headers and the blank line, never body lines, whatever count TOP asks for.
    const std::size_t end = text.find("\r\n\r\n");
    Write(socket, "+OK" + eol + body(end == std::string::npos ? text : text.substr(0, end + 4)));
  } else if (word == "RETR" && number()) {
    Write(socket, "+OK" + eol + body(messages[number() - 1]));
  } else {
    Write(socket, "-ERR no such command or message" + eol);
  }
}
