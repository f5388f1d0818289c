// The barest pipelined client of the benchmarks: what the server and the machine cost alone.
#pragma once

#include "BareSocket.h"

#include <QElapsedTimer>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

// The barest pipelined client: plain socket calls, no event loop, the login and STAT one command
// at a time, then the commands of our pipelined check (UIDL, LIST, TOP n 0 for every message)
// handed to the kernel as one write, an immediate acknowledgement after each read, and QUIT.
// What the server and the machine cost alone: the floor a client can reach. Returns the seconds,
// or -1 when the server refused something; `messages` is the count STAT gave. Without headers,
// only UIDL and LIST go out in the burst: what a check of known messages needs of the server.
inline double BarePipelinedCheck(const std::string& port, const std::string& user, int& messages, bool headers = true)
{
  QElapsedTimer timer;
  timer.start();
  const int fd = ConnectLoopback(port);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // Replies are taken line by line from `input`: a status line, and for a multi-line reply every
  // line up to the lone ".". `done` counts the finished replies, `failed` is set by "-ERR".
  std::string input, statusLine;
  std::size_t parsed = 0;
  int done = 0;
  bool inBody = false, failed = false;
  const auto takeLines = [&](bool multiLine) {
    for (;;) {
      const std::size_t end = input.find("\r\n", parsed);
      if (end == std::string::npos) break;
      const std::string_view line(input.data() + parsed, end - parsed);
      parsed = end + 2;
      if (inBody) {
        if (line == ".") {
          inBody = false;
          ++done;
        }
      } else if (line.substr(0, 3) == "+OK") {
        statusLine = line;
        if (multiLine) inBody = true;
        else ++done;
      } else {
        failed = true;
        ++done;
      }
    }
    input.erase(0, parsed);
    parsed = 0;
  };
  // Sends `out` and reads until `replies` more replies have ended, writing and reading as the
  // socket allows, so that a server answering while the commands still go out never waits on us.
  const auto exchange = [&](const std::string& out, int replies, bool multiLine) {
    const int wanted = done + replies;
    std::size_t sent = 0;
    char chunk[65536];
    while (done < wanted && !failed) {
      pollfd waiting{fd, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
      if (poll(&waiting, 1, 600000) <= 0) return false;
      if (waiting.revents & POLLOUT) {
        const ssize_t count = send(fd, out.data() + sent, out.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (count < 0 && errno != EAGAIN) return false;
        if (count > 0) sent += static_cast<std::size_t>(count);
      }
      if (waiting.revents & (POLLIN | POLLHUP | POLLERR)) {
        const ssize_t count = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN)) return false;
        setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        if (count > 0) {
          input.append(chunk, static_cast<std::size_t>(count));
          takeLines(multiLine);
        }
      }
    }
    return !failed;
  };

  bool ok = exchange("", 1, false) && exchange("USER " + user + "\r\n", 1, false) &&
            exchange("PASS secret\r\n", 1, false) && exchange("STAT\r\n", 1, false);
  messages = ok ? std::atoi(statusLine.c_str() + 4) : 0;
  if (ok) {
    std::string burst = "UIDL\r\nLIST\r\n";
    if (headers)
      for (int n = 1; n <= messages; ++n) burst += "TOP " + std::to_string(n) + " 0\r\n";
    ok = exchange(burst, (headers ? messages : 0) + 2, true) && exchange("QUIT\r\n", 1, false);
  }
  close(fd);
  return ok ? timer.nsecsElapsed() / 1e9 : -1;
}

