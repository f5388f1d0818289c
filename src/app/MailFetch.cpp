#include "app/MailFetch.h"

#include "mail/TX_Mail.h"
#include "pop3/TX_POP3.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Commands of a pipelined check awaiting their replies at most: enough that the server never
// waits for the next command while this side reads the replies before (with 100, a check of
// 50,000 messages took a fifth longer than the server needs).
constexpr int PipelineWindow = 1000;
// Messages asked for in one pipelined request when the server's own lists did not confirm the
// count: what STAT claims sizes nothing before the messages arrive.
constexpr std::int64_t FetchBatch = 1000;

// What one message of the check is read from.
struct TSource {
  int size = 0;
  std::string uidl;
  std::string headers;
  // A message of the previous mailbox known by the same unique id and size whose text is its
  // header lines: its text is this message's too.
  const TMailMessage* same = nullptr;
  bool fetched = false;  // the header lines came in (or were known)
};

// A hash table of the indexes of keys that the caller holds, by open addressing: one array for
// all of them, no allocation per key (a mailbox may hold many thousands; a node of their own
// each would cost memory and a long stall to free). Keys are compared through the caller.
class TIndexTable {
public:
  explicit TIndexTable(std::size_t count)
  {
    std::size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    FSlots.assign(slots, -1);
    FHashes.resize(count);
  }
  // The index already stored with a key that Same(index) finds equal, or -1 after storing
  // Index (0 <= Index < count) under Hash: the first index of each key stays.
  template <typename TSame>
  int Insert(std::size_t Hash, int Index, TSame Same)
  {
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = Hash & mask;; at = (at + 1) & mask) {
      const int held = FSlots[at];
      if (held < 0) {
        FSlots[at] = Index;
        FHashes[static_cast<std::size_t>(Index)] = Hash;
        return -1;
      }
      if (FHashes[static_cast<std::size_t>(held)] == Hash && Same(held)) return held;
    }
  }
  // The index stored with a key that Same(index) finds equal, or -1.
  template <typename TSame>
  int Find(std::size_t Hash, TSame Same) const
  {
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t at = Hash & mask;; at = (at + 1) & mask) {
      const int held = FSlots[at];
      if (held < 0) return -1;
      if (FHashes[static_cast<std::size_t>(held)] == Hash && Same(held)) return held;
    }
  }

private:
  std::vector<int> FSlots;          // an index, or -1 for a free slot
  std::vector<std::size_t> FHashes;  // by index
};

std::size_t TextHash(std::string_view text)
{
  return std::hash<std::string_view>{}(text);
}

// The header lines of a known message, as TOP n 0 gives them.
std::string HeaderPart(const TMailMessage& message)
{
  if (!message.Retrieved()) return message.Text();
  const std::string& text = message.Text();
  const std::size_t end = text.find("\r\n\r\n");
  return end == std::string::npos ? text : text.substr(0, end + 4);
}

// The UIDL and LIST of the whole mailbox, when they agree with STAT: numbers 1..count once
// each, unique ids distinct and not empty. `sources` is sized only once the lists that arrived
// hold count messages.
bool ReadIds(TPOP3Session& session, int count, std::vector<TSource>& sources, const std::function<void()>& pause)
{
  std::vector<std::pair<int, std::string>> ids;
  std::vector<std::pair<int, int>> sizes;
  if (!session.UidlAll(ids)) return false;
  if (pause) pause();
  if (!session.ListAll(sizes)) return false;
  if (ids.size() != static_cast<std::size_t>(count) || sizes.size() != static_cast<std::size_t>(count)) return false;
  sources.assign(static_cast<std::size_t>(count) + 1, TSource{});
  std::vector<bool> seenId(count + 1, false), seenSize(count + 1, false);
  // The ids are moved to their messages and compared where they are now.
  TIndexTable distinct(ids.size() + 1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto& [number, id] = ids[i];
    if (number < 1 || number > count || seenId[number] || id.empty()) return false;
    seenId[number] = true;
    std::string& uidl = sources[number].uidl;
    uidl = std::move(id);
    if (distinct.Insert(TextHash(uidl), number, [&](int held) { return sources[held].uidl == uidl; }) >= 0) return false;
    if (pause && i % 1024 == 1023) pause();
  }
  for (const auto& [number, size] : sizes) {
    if (number < 1 || number > count || seenSize[number]) return false;
    seenSize[number] = true;
    sources[number].size = size;
  }
  return true;
}

// The Message-IDs of the previous mailbox, for telling news: the first message of each, the
// ASCII letters compared without regard to case. A Message-ID that cannot be decoded counts by
// its raw text, so that one such message neither stops the check nor reads as new every time.
// The table is made at the first question (a check of known messages alone asks none).
class TKnownIds {
public:
  TKnownIds(const TMailBox& box, const std::function<void()>& pause) : FBox(box), FPause(pause) {}
  // The index of the first previous message with the Message-ID of message, or -1.
  int IndexOf(const TMailMessage& message)
  {
    if (!FFirst) {
      // Only the hashes are kept: a key is made again for a hash that matches.
      FFirst = std::make_unique<TIndexTable>(static_cast<std::size_t>(FBox.Count()));
      for (int i = 0; i < FBox.Count(); ++i) {
        const std::string key = Key(FBox.Items(i));
        FFirst->Insert(TextHash(key), i, [&](int held) { return Key(FBox.Items(held)) == key; });
        if (FPause && i % 256 == 255) FPause();
      }
    }
    const std::string key = Key(message);
    return FFirst->Find(TextHash(key), [&](int held) { return Key(FBox.Items(held)) == key; });
  }

private:
  static std::string Key(const TMailMessage& message)
  {
    std::string id = GetHeaderFieldOrRaw(message.Text(), "Message-ID:");
    for (char& c : id)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return id;
  }
  const TMailBox& FBox;
  const std::function<void()>& FPause;
  std::unique_ptr<TIndexTable> FFirst;  // made at the first question
};

// The whole texts that the previous mailbox holds, each to go to its own message only: to the
// message with the same unique id, or, where the server gave none, to the one with the same
// header lines. A Message-ID is no proof: two messages may carry the same one, or none.
class TRetrievedTexts {
public:
  explicit TRetrievedTexts(const TMailBox& previous)
  {
    for (int i = 0; i < previous.Count(); ++i) {
      const TMailMessage& message = previous.Items(i);
      if (!message.Retrieved()) continue;
      if (!message.Uidl().empty()) FByUidl.emplace(std::string(message.Uidl()), &message);
      FByHeaders.emplace(HeaderPart(message), &message);
    }
  }

  // The whole text of this message, when the previous mailbox holds it; each text is given once.
  const TMailMessage* Take(const TMailMessage& message)
  {
    if (!message.Uidl().empty()) return Pop(FByUidl, message.Uidl());
    return Pop(FByHeaders, message.Text());
  }

private:
  static const TMailMessage* Pop(std::multimap<std::string, const TMailMessage*, std::less<>>& texts, std::string_view key)
  {
    const auto hit = texts.find(key);
    if (hit == texts.end()) return nullptr;
    const TMailMessage* message = hit->second;
    texts.erase(hit);
    return message;
  }

  std::multimap<std::string, const TMailMessage*, std::less<>> FByUidl, FByHeaders;
};

}  // namespace

TFetchOutcome FetchMailbox(TPOP3Session& session, int count, const TMailBox& previous, TMailBox& fetched,
                           TFetchWay way, const std::function<void()>& pause)
{
  TFetchOutcome outcome;
  fetched.Clear();
  TKnownIds knownIds(previous, pause);
  TRetrievedTexts retrieved(previous);
  // Takes message n into the new mailbox and decides whether it is news. A message whose text
  // is that of a previous message (same) has that message's Message-ID, so it is not news.
  const auto take = [&](int n, int size, std::string headers, std::string uidl, const TMailMessage* same = nullptr) {
    if (pause && n % 256 == 0) pause();
    const int index = fetched.Add(n, size, same ? std::string() : std::move(headers));
    TMailMessage& message = fetched.Items(index);
    message.SetUidl(std::move(uidl));
    if (same) message.SetText(same->SharedText());  // the same text, shared rather than copied
    if (!same && knownIds.IndexOf(message) == -1) {
      outcome.newMail = true;
      outcome.newMessages.push_back(index);
    } else if (const TMailMessage* known = retrieved.Take(message)) {
      message.SetText(known->SharedText());  // the downloaded text is shared, not copied
      message.SetRetrieved(true);
    }
  };

  if (way == TFetchWay::OneAtATime) {
    // Each message is taken in as soon as it is read, so an error of the mail model ends the
    // check before the next command goes out.
    for (int n = 1; n <= count; ++n) {
      std::string headers;
      int size = 0;
      if (!session.Top(n, headers) || !session.List(n, size)) return outcome;
      take(n, size, std::move(headers), {});
    }
    outcome.whole = true;
    return outcome;
  }

  std::vector<TSource> sources;
  int window = 1;
  bool byIds = false;
  if (count > 0) {
    const bool capa = session.Capa();
    if (!capa && session.CapaUnanswered()) {
      outcome.retryPlain = true;
      return outcome;
    }
    if (way == TFetchWay::Fastest && capa && session.HasCapability("PIPELINING")) window = PipelineWindow;
    // A server without CAPA may still know UIDL; a wrong or broken list means the plain way.
    if (!capa || session.HasCapability("UIDL")) byIds = ReadIds(session, count, sources, pause);
  }

  if (!byIds) {
    // Every message is asked for, in batches, each message taken in as its batch arrives.
    for (std::int64_t first = 1; first <= count; first += FetchBatch) {
      const std::int64_t last = std::min<std::int64_t>(count, first + FetchBatch - 1);
      std::vector<int> batch;
      batch.reserve(static_cast<std::size_t>(last - first + 1));
      for (std::int64_t n = first; n <= last; ++n) batch.push_back(static_cast<int>(n));
      std::vector<TPOP3Session::THeaderFetch> replies;
      const bool all = session.FetchHeaders(batch, true, window, replies);
      for (auto& reply : replies) take(reply.number, reply.size, std::move(reply.headers), {});
      if (!all) {
        outcome.retryPlain = session.BurstBroken();
        return outcome;
      }
    }
    outcome.whole = true;
    return outcome;
  }

  fetched.Reserve(count);  // the server's lists hold count messages
  std::vector<int> wanted;
  // (unique id, size) -> the first index in previous with them
  const auto idHash = [](std::string_view uidl, int size) { return TextHash(uidl) ^ (static_cast<std::size_t>(size) * 0x9E3779B97F4A7C15ull); };
  TIndexTable known(static_cast<std::size_t>(previous.Count()));
  for (int i = 0; i < previous.Count(); ++i) {
    const TMailMessage& message = previous.Items(i);
    if (!message.Uidl().empty())
      known.Insert(idHash(message.Uidl(), message.Size()), i, [&](int held) {
        return previous.Items(held).Uidl() == message.Uidl() && previous.Items(held).Size() == message.Size();
      });
    if (pause && i % 1024 == 1023) pause();
  }
  for (int n = 1; n <= count; ++n) {
    if (pause && n % 1024 == 0) pause();
    const TSource& source = sources[n];
    const int hit = known.Find(idHash(source.uidl, source.size), [&](int held) {
      return previous.Items(held).Uidl() == source.uidl && previous.Items(held).Size() == source.size;
    });
    if (hit < 0) {
      wanted.push_back(n);
    } else {
      const TMailMessage& message = previous.Items(hit);
      if (message.Retrieved())
        sources[n].headers = HeaderPart(message);
      else
        sources[n].same = &message;
      sources[n].fetched = true;
    }
  }

  std::vector<TPOP3Session::THeaderFetch> replies;
  const bool all = wanted.empty() || session.FetchHeaders(wanted, false, window, replies);
  for (auto& reply : replies) {
    TSource& source = sources[reply.number];
    source.headers = std::move(reply.headers);
    source.fetched = true;
  }
  if (!all) outcome.retryPlain = session.BurstBroken();

  // Messages are taken in order, as one command at a time would take them, up to the first
  // that did not come in.
  for (int n = 1; n <= count; ++n) {
    TSource& source = sources[n];
    if (!source.fetched) return outcome;
    take(n, source.size, std::move(source.headers), std::move(source.uidl), source.same);
  }
  outcome.whole = all;
  return outcome;
}
