// Unit TX_Mail: messages, the mailbox and the header-field reader.
// Every text is a byte string; positions of the text functions are 1-based.
#pragma once

#include "mail/CompactId.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TMailBox;

// Stands in for the framework's persistent-object class: Assign from an object of a class
// that the target does not know raises the cannot-assign error, std::invalid_argument with
// "Cannot assign a <source class> to a <target class>".
class TMailPersistent {
public:
  virtual ~TMailPersistent() = default;
  virtual void Assign(const TMailPersistent& Source);
  virtual const char* ClassName() const = 0;

protected:
  TMailPersistent() = default;
  TMailPersistent(const TMailPersistent&) = default;
  TMailPersistent& operator=(const TMailPersistent&) = default;
};

class TMailMessage : public TMailPersistent {
public:
  TMailMessage(std::int32_t ANumber, std::int32_t ASize, std::string AText);
  TMailMessage(const TMailMessage&) = delete;
  TMailMessage& operator=(const TMailMessage&) = delete;

  // A TMailMessage source gives its text only; number, size and retrieved mark stay.
  void Assign(const TMailPersistent& Source) override;
  const char* ClassName() const override { return "TMailMessage"; }

  std::int32_t Number() const { return FNumber; }
  void SetNumber(std::int32_t Value) { FNumber = Value; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t Value) { FSize = Value; }
  const std::string& Text() const { return *FText; }
  void SetText(std::string Value);
  // Shares a text that nobody changes any more (a message downloaded whole): no copy is made.
  void SetText(std::shared_ptr<const std::string> Value);
  std::shared_ptr<const std::string> SharedText() const { return FText; }
  bool Retrieved() const { return FRetrieved; }
  void SetRetrieved(bool Value) { FRetrieved = Value; }
  // The server's unique id of the message (UIDL), empty when the server gave none.
  std::string_view Uidl() const { return FUidl.View(); }
  void SetUidl(std::string_view Value) { FUidl = Value; }

  // GetHeaderField(Text, "Date:" / "From:" / "Message-ID:" / "Subject:"), afresh at every call.
  std::string GetDate() const;
  std::string GetFrom() const;
  std::string GetMessageID() const;
  std::string GetSubject() const;

private:
  friend class TMailBox;
  // Kept small: a mailbox may hold tens of thousands of messages.
  std::int32_t FNumber;
  std::int32_t FSize;
  std::shared_ptr<const std::string> FText;  // never null
  TCompactId FUidl;
  TMailBox* FOwner = nullptr;  // the mailbox whose Message-ID index must hear of text changes
  bool FRetrieved = false;
};

class TMailBox : public TMailPersistent {
public:
  TMailBox() = default;
  ~TMailBox() override;
  TMailBox(const TMailBox&) = delete;
  TMailBox& operator=(const TMailBox&) = delete;

  // A TMailBox source: Clear, then copies of its messages (number, size, text, retrieved).
  void Assign(const TMailPersistent& Source) override;
  const char* ClassName() const override { return "TMailBox"; }

  // What Assign (Source) gives, without copying: the messages themselves move over and Source
  // is left empty.
  void TakeMessages(TMailBox& Source);

  int Count() const { return static_cast<int>(FList.size()); }
  // The message at Index (0-based); std::out_of_range "List index out of bounds (%d)" outside.
  TMailMessage& Items(int Index) const;
  int Add(std::int32_t ANumber, std::int32_t ASize, std::string AText);
  // Room for Count messages in all, so that adding them up to there moves nothing.
  void Reserve(int Count) { FList.reserve(static_cast<std::size_t>(std::max(Count, 0))); }
  void Delete(int Index);
  void Clear();
  int IndexOfNumber(std::int32_t ANumber) const;
  // The index of the first message whose GetMessageID equals AMessageID without regard to the
  // case of ASCII letters, or -1. An error of DecodeHeader in a message before the match (or
  // in any message when none matches) passes through, as in a linear search from index 0.
  int IndexOfMessageID(std::string_view AMessageID) const;
  void Renumber();

private:
  friend class TMailMessage;
  void TextChanged() { InvalidateIndex(); }
  void InvalidateIndex();
  void UpdateIndex() const;

  std::vector<std::unique_ptr<TMailMessage>> FList;

  // The Message-ID index: for each case-folded Message-ID, the first index that has it, over
  // the messages 0 .. FIndexed - 1. Add only extends the range; Delete, Clear, Assign and a
  // change of a message's text throw the index away, and the next lookup builds it again.
  mutable std::unordered_map<std::string, int> FIdIndex;
  mutable int FIndexed = 0;
  mutable int FFirstError = -1;  // the first indexed message whose Message-ID fails to decode
};

// Position (1-based) of the first occurrence of SubStr in S, comparing with ASCII a-z folded
// to A-Z and nothing else; 0 when there is none or SubStr is empty.
int PosText(std::string_view SubStr, std::string_view S);

// The decoded value of the header field Name (with its colon, "Subject:"): found at the start
// of Text or of a line, the first line only, trimmed of bytes <= 32, then DecodeHeader.
std::string GetHeaderField(std::string_view Text, std::string_view Name);

// The value of the header field Name as GetHeaderField finds and trims it, not decoded.
std::string GetRawHeaderField(std::string_view Text, std::string_view Name);

// GetHeaderField, or the raw value when it cannot be decoded: never an error. One message
// whose field does not decode must not stop a check or make its row unusable.
std::string GetHeaderFieldOrRaw(std::string_view Text, std::string_view Name);

// Text before the first CR LF CR LF (the whole text when there is none).
std::string GetHeaders(std::string_view Text);

// Text after the first CR LF CR LF (the whole text when there is none).
std::string GetBody(std::string_view Text);
