/*
 * Plays scripted POP3 connections: a test builds a Scenario of send, expect, pause and close
 * steps, and the n-th accepted socket runs the n-th scenario. Incoming bytes are cut into CR LF
 * lines in the Connection's received list. Advance walks the steps until one must wait, either for
 * a client line or for a timer. Mismatches and connections beyond the scenarios go to FProblems as
 * they happen; Problems() adds leftover lines, unfinished steps and unused scenarios when asked.
 */
#include "fakes/ScriptedPop3Server.h"

#include <QTcpSocket>
#include <QTimer>

// Per-socket progress: next is the step to run, waiting holds the walk while a Pause timer runs,
// and closed stops it.
struct ScriptedPop3Server::Connection {
  QTcpSocket* socket = nullptr;
  const Scenario* scenario = nullptr;
  std::size_t next = 0;
  bool waiting = false;
  bool closed = false;
  std::string input;
  std::vector<std::string> received;
  std::size_t consumed = 0;  // received lines already matched against Expect steps
};

ScriptedPop3Server::Scenario& ScriptedPop3Server::Scenario::Send(const std::string& bytes)
{
  FSteps.push_back({Step::SendBytes, bytes, 0});
  return *this;
}

// For example, 10 bytes with piece 4 become sends of 4, 4 and 2 bytes with a pause between each
// pair and none before the first.
ScriptedPop3Server::Scenario& ScriptedPop3Server::Scenario::SendInPieces(const std::string& bytes, std::size_t piece,
                                                                         int pauseMs)
{
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (at > 0) Pause(pauseMs);
    Send(bytes.substr(at, piece));
  }
  return *this;
}

ScriptedPop3Server::Scenario& ScriptedPop3Server::Scenario::Expect(const std::string& line)
{
  FSteps.push_back({Step::ExpectLine, line, 0});
  return *this;
}

ScriptedPop3Server::Scenario& ScriptedPop3Server::Scenario::Pause(int ms)
{
  FSteps.push_back({Step::Wait, {}, ms});
  return *this;
}

ScriptedPop3Server::Scenario& ScriptedPop3Server::Scenario::Close()
{
  FSteps.push_back({Step::CloseConnection, {}, 0});
  return *this;
}

ScriptedPop3Server::ScriptedPop3Server()
{
  // Connections keep pointers into FScenarios, so the vector must not reallocate; references stay
  // valid only while no more than 64 scenarios are added.
  FScenarios.reserve(64);  // scenarios are handed out by reference
  connect(&FServer, &QTcpServer::newConnection, this, &ScriptedPop3Server::Accept);
  FServer.listen(QHostAddress::LocalHost, 0);
}

ScriptedPop3Server::~ScriptedPop3Server()
{
  // The sockets are children that the QObject base deletes after FConnections is gone, so their
  // signals must no longer reach lambdas holding Connection pointers.
  for (auto& connection : FConnections)
    if (connection->socket) connection->socket->disconnect(this);
}

ScriptedPop3Server::Scenario& ScriptedPop3Server::AddConnection()
{
  FScenarios.emplace_back();
  return FScenarios.back();
}

std::string ScriptedPop3Server::Port() const
{
  return std::to_string(FServer.serverPort());
}

void ScriptedPop3Server::Accept()
{
  while (QTcpSocket* socket = FServer.nextPendingConnection()) {
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    socket->setParent(this);
    Connection* raw = connection.get();
    // An unscripted connection is kept too, so ConnectionCount counts it; its null scenario makes
    // Problems() skip it.
    FConnections.push_back(std::move(connection));
    if (FConnections.size() > FScenarios.size()) {
      FProblems.push_back("a connection without a scenario");
      socket->abort();
      continue;
    }
    // Scenarios pair with connections by order of acceptance.
    raw->scenario = &FScenarios[FConnections.size() - 1];
    connect(socket, &QTcpSocket::readyRead, this, [this, raw] {
      raw->input += raw->socket->readAll().toStdString();
      for (std::size_t end; (end = raw->input.find("\r\n")) != std::string::npos;) {
        raw->received.push_back(raw->input.substr(0, end));
        raw->input.erase(0, end + 2);
      }
      Advance(*raw);
    });
    connect(socket, &QTcpSocket::disconnected, this, [raw] { raw->closed = true; });
    // Runs the leading send steps at once, so a scripted greeting goes out before the client
    // speaks.
    Advance(*raw);
  }
}

void ScriptedPop3Server::Advance(Connection& c)
{
  const auto& steps = c.scenario->FSteps;
  while (!c.waiting && !c.closed && c.next < steps.size()) {
    const Scenario::Step& step = steps[c.next];
    switch (step.kind) {
      case Scenario::Step::SendBytes:
        c.socket->write(step.text.data(), static_cast<qint64>(step.text.size()));
        c.socket->flush();
        break;
      case Scenario::Step::ExpectLine:
        // Returns without advancing next, so the readyRead handler retries this step when a line
        // comes.
        if (c.consumed >= c.received.size()) return;  // wait for the client
        if (c.received[c.consumed] != step.text)
          FProblems.push_back("expected \"" + step.text + "\", got \"" + c.received[c.consumed] + "\"");
        ++c.consumed;
        break;
      case Scenario::Step::Wait:
        c.waiting = true;
        // c lives in a unique_ptr, so its address stays fixed while FConnections grows.
        QTimer::singleShot(step.ms, this, [this, &c] {
          c.waiting = false;
          Advance(c);
        });
        // This case advances next itself because it returns before the shared increment.
        ++c.next;
        return;
      case Scenario::Step::CloseConnection:
        c.socket->disconnectFromHost();
        // Setting closed at once ends the loop; any steps after a close are reported as never
        // reached.
        c.closed = true;
        break;
    }
    ++c.next;
  }
}

std::vector<std::string> ScriptedPop3Server::Problems() const
{
  std::vector<std::string> problems = FProblems;
  for (std::size_t i = 0; i < FConnections.size(); ++i) {
    const Connection& c = *FConnections[i];
    if (!c.scenario) continue;
    for (std::size_t n = c.consumed; n < c.received.size(); ++n)
      problems.push_back("connection " + std::to_string(i) + ": unexpected line \"" + c.received[n] + "\"");
    if (c.next < c.scenario->FSteps.size())
      problems.push_back("connection " + std::to_string(i) + ": scenario stopped at step " + std::to_string(c.next));
  }
  // For example, two scenarios and one accepted connection add this line.
  if (FConnections.size() < FScenarios.size()) problems.push_back("a scenario never connected");
  return problems;
}

std::vector<std::string> ScriptedPop3Server::Received(std::size_t connection) const
{
  // An index past the accepted connections gives an empty list.
  return connection < FConnections.size() ? FConnections[connection]->received : std::vector<std::string>{};
}
