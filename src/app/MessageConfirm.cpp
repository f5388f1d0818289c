#include "app/MessageConfirm.h"

#include "mail/TX_Mail.h"
#include "pop3/TX_POP3.h"

#include <algorithm>
#include <map>

namespace {

constexpr int SearchWindow = 50;

// By the header lines alone: the server offers nothing better, or did not answer UIDL.
TConfirmed ByHeaders(TPOP3Session& Session, const TMessageMark& Mark)
{
  const int n = Mark.number;
  std::string text;
  const bool answered = Session.Top(n, text);
  if (answered && text == Mark.headers) return {TWhere::Here, n};

  // Something changed: look through the other messages for it.
  int count = 0;
  if (!Session.Stat(count)) return {};
  if (!answered && n <= count) return {};  // a message that is there, and the server would not show it
  std::vector<int> others;
  for (int k = std::min(n - 1, count); k >= 1; --k) others.push_back(k);  // taken off before it: lower now
  for (int k = n + 1; k <= count; ++k) others.push_back(k);
  if (others.empty()) return {TWhere::Gone, 0};
  const int window = others.size() > 1 && Session.Capa() && Session.HasCapability("PIPELINING") ? SearchWindow : 1;
  std::vector<TPOP3Session::THeaderFetch> replies;
  if (!Session.FetchHeaders(others, false, window, replies)) return {};
  TConfirmed found{TWhere::Gone, 0};
  for (const auto& reply : replies) {
    if (reply.headers != Mark.headers) continue;
    if (found.where == TWhere::Moved) return {};  // two alike: either could be the one
    found = {TWhere::Moved, reply.number};
  }
  return found;
}

TConfirmed Located(const TMessageMark& Mark, int Number)
{
  return {Number == Mark.number ? TWhere::Here : TWhere::Moved, Number};
}

}  // namespace

std::string HeaderLines(const std::string& Text)
{
  const std::size_t end = Text.find("\r\n\r\n");
  return end == std::string::npos ? Text : Text.substr(0, end + 4);
}

TMessageMark MarkOf(const TMailMessage& Message)
{
  return {Message.Number(), std::string(Message.Uidl()), HeaderLines(Message.Text())};
}

std::vector<TConfirmed> ConfirmMessages(TPOP3Session& Session, const std::vector<TMessageMark>& Marks)
{
  std::vector<TConfirmed> result(Marks.size());
  std::vector<bool> done(Marks.size(), false);
  std::vector<std::size_t> byId;
  for (std::size_t i = 0; i < Marks.size(); ++i)
    if (!Marks[i].uidl.empty()) byId.push_back(i);

  // One message: UIDL n answers in one line when nothing changed.
  bool wholeList = byId.size() > 1;
  if (byId.size() == 1) {
    const TMessageMark& mark = Marks[byId.front()];
    std::string id;
    if (Session.Uidl(mark.number, id) && id == mark.uidl) {
      result[byId.front()] = {TWhere::Here, mark.number};
      done[byId.front()] = true;
    } else {
      wholeList = true;
    }
  }
  if (wholeList) {
    std::vector<std::pair<int, std::string>> ids;
    if (Session.UidlAll(ids)) {
      std::map<std::string, int> numbers;  // unique id -> number; 0 for an id the list holds twice
      for (const auto& [number, id] : ids) {
        const auto [at, added] = numbers.emplace(id, number);
        if (!added) at->second = 0;
      }
      for (std::size_t i : byId) {
        if (done[i]) continue;
        const auto hit = numbers.find(Marks[i].uidl);
        if (hit == numbers.end())
          result[i] = {TWhere::Gone, 0};
        else if (hit->second != 0)
          result[i] = Located(Marks[i], hit->second);
        else
          continue;  // left to the header lines
        done[i] = true;
      }
    }
  }

  for (std::size_t i = 0; i < Marks.size(); ++i)
    if (!done[i]) result[i] = ByHeaders(Session, Marks[i]);
  return result;
}
