// DecodeHeader on indexed slots (see MimeDetail.h).
#include "decode/MimeDetail.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace mime_detail {
namespace {

// A set of slot numbers with "first member at or after i" in a few word operations: one bit per
// slot, and above it levels of one bit per non-empty word of the level below.
class SlotSet {
public:
  explicit SlotSet(std::size_t size)
  {
    std::size_t bits = size + 1;
    do {
      const std::size_t words = (bits + 63) / 64;
      FLevels.emplace_back(words, 0);
      bits = words;
    } while (bits > 1);
  }

  void Insert(std::size_t i)
  {
    for (auto& level : FLevels) {
      level[i >> 6] |= std::uint64_t{1} << (i & 63);
      i >>= 6;
    }
  }

  void Erase(std::size_t i)
  {
    for (auto& level : FLevels) {
      level[i >> 6] &= ~(std::uint64_t{1} << (i & 63));
      if (level[i >> 6] != 0) return;
      i >>= 6;
    }
  }

  // The first member >= i, or npos.
  std::size_t Next(std::size_t i) const { return NextAt(0, i); }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
  std::size_t NextAt(std::size_t level, std::size_t i) const
  {
    const auto& words = FLevels[level];
    std::size_t w = i >> 6;
    if (w >= words.size()) return npos;
    const std::uint64_t here = words[w] & (~std::uint64_t{0} << (i & 63));
    if (here) return (w << 6) + static_cast<std::size_t>(std::countr_zero(here));
    if (level + 1 == FLevels.size()) {
      for (++w; w < words.size(); ++w)
        if (words[w]) return (w << 6) + static_cast<std::size_t>(std::countr_zero(words[w]));
      return npos;
    }
    const std::size_t next = NextAt(level + 1, w + 1);
    if (next == npos) return npos;
    return (next << 6) + static_cast<std::size_t>(std::countr_zero(words[next]));
  }

  std::vector<std::vector<std::uint64_t>> FLevels;
};

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// What quoted-printable decoding does with an "=" followed by a and b.
enum class QPAction { Keep, Escape, DeleteThree, DeleteTwo };
QPAction Action(char a, char b)
{
  if (IsHex(a) && IsHex(b)) return QPAction::Escape;
  if ((a == '\r' && b == '\n') || (a == '\n' && b == '\r')) return QPAction::DeleteThree;
  if (a == '\r' || a == '\n') return QPAction::DeleteTwo;
  return QPAction::Keep;
}

// The text as slots 1..n between the sentinels 0 and n + 1.
class Slots {
public:
  explicit Slots(std::string_view text)
    : FNext(text.size() + 2),
      FPrev(text.size() + 2),
      FQuestion(text.size() + 2),
      FQuestionEq(text.size() + 2),
      FUnderscore(text.size() + 2),
      FActiveEq(text.size() + 2)
  {
    FChars.reserve(text.size() + 2);
    FChars.push_back(' ');
    FChars.append(text);
    FChars.push_back(' ');
    Tail = text.size() + 1;
    for (std::size_t i = 0; i <= Tail; ++i) {
      FNext[i] = i + 1;
      FPrev[i] = i == 0 ? 0 : i - 1;
    }
    for (std::size_t i = 1; i < Tail; ++i) Update(i);
  }

  static constexpr std::size_t Head = 0;
  std::size_t Tail;

  std::size_t Next(std::size_t i) const { return FNext[i]; }
  std::size_t Prev(std::size_t i) const { return FPrev[i]; }
  char At(std::size_t i) const { return FChars[i]; }
  bool IsSlot(std::size_t i) const { return i != Head && i != Tail; }

  std::size_t NextQuestion(std::size_t from) const { return Found(FQuestion.Next(from)); }
  std::size_t NextQuestionEq(std::size_t from) const { return Found(FQuestionEq.Next(from)); }
  std::size_t NextUnderscore(std::size_t from) const { return Found(FUnderscore.Next(from)); }
  std::size_t NextActiveEq(std::size_t from) const { return Found(FActiveEq.Next(from)); }
  bool IsQuestionEq(std::size_t i) const { return At(i) == '?' && IsSlot(Next(i)) && At(Next(i)) == '='; }

  void Set(std::size_t i, char c)
  {
    FChars[i] = c;
    Update(i);
    UpdateBefore(i);
  }

  void Delete(std::size_t i)
  {
    const std::size_t before = FPrev[i], after = FNext[i];
    FNext[before] = after;
    FPrev[after] = before;
    FQuestion.Erase(i);
    FQuestionEq.Erase(i);
    FUnderscore.Erase(i);
    FActiveEq.Erase(i);
    if (IsSlot(before)) {
      Update(before);
      UpdateBefore(before);
    }
  }

  std::string Text() const
  {
    std::string out;
    for (std::size_t i = Next(Head); i != Tail; i = Next(i)) out.push_back(FChars[i]);
    return out;
  }

private:
  std::size_t Found(std::size_t i) const { return i == SlotSet::npos ? Tail : i; }

  // The two slots before i depend on the characters that follow them.
  void UpdateBefore(std::size_t i)
  {
    const std::size_t p = FPrev[i];
    if (!IsSlot(p)) return;
    Update(p);
    const std::size_t pp = FPrev[p];
    if (IsSlot(pp)) Update(pp);
  }

  void Mark(SlotSet& set, std::size_t i, bool member)
  {
    if (member) set.Insert(i);
    else set.Erase(i);
  }

  void Update(std::size_t i)
  {
    const char c = FChars[i];
    const std::size_t a = FNext[i];
    const std::size_t b = IsSlot(a) ? FNext[a] : Tail;
    Mark(FQuestion, i, c == '?');
    Mark(FQuestionEq, i, c == '?' && IsSlot(a) && FChars[a] == '=');
    Mark(FUnderscore, i, c == '_');
    Mark(FActiveEq, i, c == '=' && IsSlot(a) && IsSlot(b) && Action(FChars[a], FChars[b]) != QPAction::Keep);
  }

  std::string FChars;
  std::vector<std::size_t> FNext, FPrev;
  SlotSet FQuestion, FQuestionEq, FUnderscore, FActiveEq;
};

// Quoted-printable decoding of the slots from first up to, not including, end, with every "_"
// first turned into a blank; the decoded bytes stay in the slots of the encoded text.
void DecodeQSlots(Slots& s, std::size_t first, std::size_t end)
{
  if (first == end) return;
  for (std::size_t u = s.NextUnderscore(first); u < end; u = s.NextUnderscore(u + 1)) s.Set(u, ' ');
  // The last two characters: an "=" with one character after it keeps both, a last "=" goes.
  const std::size_t last = s.Prev(end);
  const std::size_t secondLast = last == first ? Slots::Head : s.Prev(last);
  const bool stopAtSecondLast = secondLast != Slots::Head && s.At(secondLast) == '=';
  const bool deleteLast = s.At(last) == '=' && !stopAtSecondLast;
  const std::size_t cutoff = secondLast != Slots::Head ? secondLast : last;
  // Every "=" before them has two characters after it within the text; only those that change
  // something are visited. Nothing that one of them changes is read by a later one.
  for (std::size_t e = s.NextActiveEq(first); e < cutoff; e = s.NextActiveEq(e + 1)) {
    const std::size_t a = s.Next(e), b = s.Next(a);
    switch (Action(s.At(a), s.At(b))) {
    case QPAction::Escape: {
      const char byte = static_cast<char>(HexValue(s.At(a)) * 16 + HexValue(s.At(b)));
      s.Delete(a);
      s.Delete(b);
      s.Set(e, byte);
      break;
    }
    case QPAction::DeleteThree:
      s.Delete(e);
      s.Delete(a);
      s.Delete(b);
      break;
    case QPAction::DeleteTwo:
      s.Delete(e);
      s.Delete(a);
      break;
    case QPAction::Keep:
      break;
    }
  }
  if (deleteLast) s.Delete(last);
}

}  // namespace

std::string DecodeHeaderIndexed(std::string_view T)
{
  Slots s(T);
  std::size_t scan = s.Next(Slots::Head);  // no "=?" begins before this slot
  for (;;) {
    std::size_t p1 = scan;
    while (p1 != s.Tail && !(s.At(p1) == '=' && s.IsSlot(s.Next(p1)) && s.At(s.Next(p1)) == '?')) p1 = s.Next(p1);
    if (p1 == s.Tail) break;
    const std::size_t p2 = s.NextQuestion(s.Next(p1) + 1);
    if (p2 == s.Tail) break;
    std::size_t p3 = s.NextQuestionEq(p2 + 1);
    if (p3 == s.Tail) break;
    const std::size_t p4 = s.NextQuestion(s.Next(p3) + 1);
    if (p4 != s.Tail && s.IsQuestionEq(p4)) p3 = p4;

    // W: the slots between p2 and p3; X: W from its third character on.
    const std::size_t w0 = s.Next(p2);
    const std::size_t w1 = w0 == p3 ? p3 : s.Next(w0);
    const std::size_t x = w1 == p3 ? p3 : s.Next(w1);
    char encoding = 'Q';
    if (w1 != p3 && s.At(w1) == '?') {
      const char letter = (s.At(w0) >= 'a' && s.At(w0) <= 'z') ? static_cast<char>(s.At(w0) - 'a' + 'A') : s.At(w0);
      if (letter == 'B' || letter == 'U') encoding = letter;
    }
    const std::size_t before = s.Prev(p1);
    const std::size_t closing = s.Next(p3);
    // Remove "=?charset?" and the encoding letter with its "?": the slots before X.
    for (std::size_t i = p1; i != x;) {
      const std::size_t next = s.Next(i);
      s.Delete(i);
      i = next;
    }
    if (encoding == 'Q') {
      DecodeQSlots(s, x, p3);
    } else {
      std::string encoded;
      for (std::size_t i = x; i != p3; i = s.Next(i)) encoded.push_back(s.At(i));
      const std::string decoded = DecodeWord(std::string(1, encoding) + "?" + encoded);
      // The decoded text is never longer than the encoded text: it takes the first slots.
      std::size_t i = x;
      for (const char c : decoded) {
        s.Set(i, c);
        i = s.Next(i);
      }
      while (i != p3) {
        const std::size_t next = s.Next(i);
        s.Delete(i);
        i = next;
      }
    }
    // And the closing "?=".
    s.Delete(p3);
    s.Delete(closing);
    // The character before the word may begin the next "=?".
    scan = before == Slots::Head ? s.Next(Slots::Head) : before;
  }
  return s.Text();
}

}  // namespace mime_detail
