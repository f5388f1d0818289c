/*
 * Keeps message texts in a mailbox that owns its messages, and reads header fields out of raw
 * message text. Each TMailMessage holds its text behind a shared pointer and points back at its
 * owning TMailBox, so a new text makes the box drop its Message-ID index. The box builds that
 * index lazily, one message at a time, at the next IndexOfMessageID. The free text functions fold
 * only ASCII letters, split headers from body at the first blank line, and pass raw field values
 * to DecodeHeader, whose std::runtime_error the index and GetHeaderFieldOrRaw catch.
 */
#include "mail/TX_Mail.h"

#include "decode/Mime.h"

#include <stdexcept>

namespace {

constexpr char UpperAscii(char c)
{
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Lengths are compared first, so "ab" and "ABC" differ without any folding.
bool EqualText(std::string_view a, std::string_view b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// The Message-ID index is keyed by this, so a map lookup agrees with EqualText.
std::string FoldKey(std::string_view s)
{
  std::string key(s);
  for (char& c : key) c = UpperAscii(c);
  return key;
}

constexpr std::string_view EmptyLine = "\r\n\r\n";

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMailPersistent

void TMailPersistent::Assign(const TMailPersistent& Source)
{
  // The base class knows no source, so every call that reaches here throws.
  throw std::invalid_argument(std::string("Cannot assign a ") + Source.ClassName() + " to a " +
                              ClassName());
}

// ---------------------------------------------------------------------------------------------
// TMailMessage

TMailMessage::TMailMessage(std::int32_t ANumber, std::int32_t ASize, std::string AText)
  : FNumber(ANumber), FSize(ASize), FText(std::make_shared<const std::string>(std::move(AText)))
{
}

void TMailMessage::Assign(const TMailPersistent& Source)
{
  if (const auto* message = dynamic_cast<const TMailMessage*>(&Source)) {
    // The shared pointer itself is taken, so both messages then share one string; assigning a
    // message to itself is skipped.
    if (message != this) SetText(message->FText);
    return;
  }
  TMailPersistent::Assign(Source);
}

void TMailMessage::SetText(std::string Value)
{
  SetText(std::make_shared<const std::string>(std::move(Value)));
}

void TMailMessage::SetText(std::shared_ptr<const std::string> Value)
{
  // A null pointer becomes an empty string, which keeps FText never null for the Get* readers.
  FText = Value ? std::move(Value) : std::make_shared<const std::string>();
  if (FOwner) FOwner->TextChanged();
}

std::string TMailMessage::GetDate() const { return GetHeaderField(*FText, "Date:"); }
std::string TMailMessage::GetFrom() const { return GetHeaderField(*FText, "From:"); }
std::string TMailMessage::GetMessageID() const { return GetHeaderField(*FText, "Message-ID:"); }
std::string TMailMessage::GetSubject() const { return GetHeaderField(*FText, "Subject:"); }

// ---------------------------------------------------------------------------------------------
// TMailBox

TMailBox::~TMailBox() { Clear(); }

void TMailBox::Assign(const TMailPersistent& Source)
{
  const auto* box = dynamic_cast<const TMailBox*>(&Source);
  if (!box) {
    TMailPersistent::Assign(Source);
    return;
  }
  if (box == this) return;
  // Clear runs first, so a failed copy leaves this box with only part of the source's messages.
  Clear();
  for (const auto& message : box->FList) {
    // Add copies the text into a fresh string; the UIDL is copied too, under the new index.
    const int index = Add(message->FNumber, message->FSize, *message->FText);
    FList[index]->FRetrieved = message->FRetrieved;
    FList[index]->FUidl = message->FUidl;
  }
}

void TMailBox::TakeMessages(TMailBox& Source)
{
  if (&Source == this) return;
  Clear();
  FList = std::move(Source.FList);
  // A moved-from vector is only valid, not guaranteed empty, so it is cleared explicitly.
  Source.FList.clear();
  Source.InvalidateIndex();
  // The messages must report text changes to this box now, not to Source.
  for (const auto& message : FList) message->FOwner = this;
}

TMailMessage& TMailBox::Items(int Index) const
{
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  return *FList[static_cast<std::size_t>(Index)];
}

int TMailBox::Add(std::int32_t ANumber, std::int32_t ASize, std::string AText)
{
  auto message = std::make_unique<TMailMessage>(ANumber, ASize, std::move(AText));
  message->FOwner = this;
  FList.push_back(std::move(message));
  return Count() - 1;  // the index covers the messages before it and stays valid
}

void TMailBox::Delete(int Index)
{
  // Called only for its bounds check; the result is discarded.
  Items(Index);  // the list's index error for an index outside the list
  FList.erase(FList.begin() + Index);
  InvalidateIndex();
}

void TMailBox::Clear()
{
  while (!FList.empty()) FList.pop_back();  // from the last to the first
  InvalidateIndex();
}

int TMailBox::IndexOfNumber(std::int32_t ANumber) const
{
  for (int i = 0; i < Count(); ++i)
    if (FList[static_cast<std::size_t>(i)]->FNumber == ANumber) return i;
  return -1;
}

void TMailBox::Renumber()
{
  // Numbers become 1-based positions: after deleting the second of three messages, the last one
  // becomes 2.
  for (int i = 0; i < Count(); ++i) FList[static_cast<std::size_t>(i)]->FNumber = i + 1;
}

void TMailBox::InvalidateIndex()
{
  FIdIndex.clear();
  // With FIndexed at 0, the next UpdateIndex decodes every message again from the start.
  FIndexed = 0;
  FFirstError = -1;
}

void TMailBox::UpdateIndex() const
{
  while (FIndexed < Count()) {
    const int i = FIndexed;
    try {
      // try_emplace keeps the first index for a duplicate Message-ID, the same one a linear search
      // finds first.
      FIdIndex.try_emplace(FoldKey(FList[static_cast<std::size_t>(i)]->GetMessageID()), i);
    } catch (const std::runtime_error&) {
      // DecodeHeader's error: remembered, and raised again by a lookup that passes this message.
      if (FFirstError < 0) FFirstError = i;
    }
    // The count advances even on failure, so later lookups do not decode that message again.
    FIndexed = i + 1;
  }
}

int TMailBox::IndexOfMessageID(std::string_view AMessageID) const
{
  UpdateIndex();
  const auto found = FIdIndex.find(FoldKey(AMessageID));
  const int match = found == FIdIndex.end() ? -1 : found->second;
  // Example: first error at 3 and a match at 1 returns 1; a match at 5, or none, searches again
  // from 3.
  if (FFirstError < 0 || (match >= 0 && match < FFirstError)) return match;
  // The plain search from index 0 would decode the failing message before reaching any match: do that
  // search from there on, so its error passes through exactly as it would.
  for (int i = FFirstError; i < Count(); ++i)
    if (EqualText(FList[static_cast<std::size_t>(i)]->GetMessageID(), AMessageID)) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Text functions

int PosText(std::string_view SubStr, std::string_view S)
{
  // Example: PosText("b", "ABC") checks positions 0 to 2 and returns 2.
  if (SubStr.empty() || SubStr.size() > S.size()) return 0;
  const std::size_t last = S.size() - SubStr.size();
  const char first = UpperAscii(SubStr[0]);
  for (std::size_t i = 0; i <= last; ++i) {
    if (UpperAscii(S[i]) != first) continue;
    if (EqualText(S.substr(i, SubStr.size()), SubStr)) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string GetRawHeaderField(std::string_view Text, std::string_view Name)
{
  if (Name.empty()) return {};
  // The first occurrence of Name at the start of Text or right after a CR or an LF is the
  // first line start (in that sense) at which Name matches.
  std::size_t pos = std::string_view::npos;
  for (std::size_t start = 0; start + Name.size() <= Text.size();) {
    if (EqualText(Text.substr(start, Name.size()), Name)) {
      pos = start;
      break;
    }
    // A CR LF pair first puts start on the LF, which fails to match, and then past it.
    const std::size_t next = Text.find_first_of("\r\n", start);
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  if (pos == std::string_view::npos) return {};

  const std::size_t valueStart = pos + Name.size();
  std::size_t valueEnd = Text.find("\r\n", valueStart);
  if (valueEnd == std::string_view::npos) valueEnd = Text.size();
  std::string_view value = Text.substr(valueStart, valueEnd - valueStart);
  while (!value.empty() && static_cast<unsigned char>(value.front()) <= 32) value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.remove_suffix(1);
  return std::string(value);
}

std::string GetHeaderField(std::string_view Text, std::string_view Name)
{
  return DecodeHeader(GetRawHeaderField(Text, Name));
}

std::string GetHeaderFieldOrRaw(std::string_view Text, std::string_view Name)
{
  std::string raw = GetRawHeaderField(Text, Name);
  try {
    return DecodeHeader(raw);
  } catch (const std::runtime_error&) {
    // The undecoded value is returned, so a header that fails to decode never stops the caller.
    return raw;  // a U word that is no uuencode
  }
}

std::string GetHeaders(std::string_view Text)
{
  const std::size_t pos = Text.find(EmptyLine);
  return std::string(pos == std::string_view::npos ? Text : Text.substr(0, pos));
}

std::string GetBody(std::string_view Text)
{
  const std::size_t pos = Text.find(EmptyLine);
  // Example: "A\r\n\r\nB" gives headers "A" and body "B"; the four bytes themselves belong to
  // neither part.
  return std::string(pos == std::string_view::npos ? Text : Text.substr(pos + EmptyLine.size()));
}
