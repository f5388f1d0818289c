#pragma once

#include <QObject>
#include <QTcpServer>

#include <memory>
#include <string>
#include <vector>

class QTcpSocket;

// A POP3 server in the test process, on a free loopback port. Each accepted connection plays
// the next scenario: lines it expects from the client, bytes it sends, pauses and closes. Lines
// that differ from what was expected, lines that come after the scenario has ended, steps never
// reached and connections without a scenario are all reported by Problems().
class ScriptedPop3Server : public QObject {
  Q_OBJECT
public:
  class Scenario {
  public:
    Scenario& Send(const std::string& bytes);
    Scenario& Line(const std::string& line) { return Send(line + "\r\n"); }
    // Sends the bytes in pieces of the given size with a pause between them.
    Scenario& SendInPieces(const std::string& bytes, std::size_t piece, int pauseMs);
    Scenario& Expect(const std::string& line);
    Scenario& Pause(int ms);
    Scenario& Close();

  private:
    friend class ScriptedPop3Server;
    struct Step {
      enum Kind { SendBytes, ExpectLine, Wait, CloseConnection } kind;
      std::string text;
      int ms = 0;
    };
    std::vector<Step> FSteps;
  };

  ScriptedPop3Server();
  ~ScriptedPop3Server() override;

  Scenario& AddConnection();
  std::string Port() const;
  std::vector<std::string> Problems() const;
  // Every line received on connection n (counted from 0).
  std::vector<std::string> Received(std::size_t connection) const;
  std::size_t ConnectionCount() const { return FConnections.size(); }

private:
  struct Connection;
  void Accept();
  void Advance(Connection& connection);

  QTcpServer FServer;
  std::vector<Scenario> FScenarios;
  std::vector<std::unique_ptr<Connection>> FConnections;
  std::vector<std::string> FProblems;
};
