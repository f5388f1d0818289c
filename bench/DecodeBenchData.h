// Inputs of the decoding benchmarks: message bodies in Base64 and quoted-printable, long header
// values full of encoded words, and header texts of a mailbox check. Deterministic, so every run
// decodes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace decode_bench {

// xorshift: fast, fixed sequence.
struct Bytes {
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  unsigned char Next()
  {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned char>(state >> 24);
  }
};

// A Base64 body of about `size` bytes: random data in lines of 76 characters ending in CR LF.
inline std::string Base64Body(std::size_t size)
{
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes random;
  std::string out;
  out.reserve(size + 80);
  while (out.size() < size) {
    for (int group = 0; group < 19; ++group) {  // 19 groups of 4: 76 characters
      const unsigned a = random.Next(), b = random.Next(), c = random.Next();
      out += alphabet[a >> 2];
      out += alphabet[((a & 3) << 4) | (b >> 4)];
      out += alphabet[((b & 15) << 2) | (c >> 6)];
      out += alphabet[c & 63];
    }
    out += "\r\n";
  }
  return out;
}

// A quoted-printable body of about `size` bytes, as mail programs write Russian and German
// text: plain words, escapes of 8-bit bytes (upper-case hex), "=3D", and soft line breaks
// keeping the lines at most 76 characters long.
inline std::string QPBody(std::size_t size)
{
  static const char* hex = "0123456789ABCDEF";
  static const char* words[] = {"Hello", "mail", "the", "server", "message", "=", "caf\xC3\xA9",
                                "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Gr\xC3\xBC\xC3\x9F" "e", "2026"};
  Bytes random;
  std::string out;
  out.reserve(size + 100);
  std::size_t lineLength = 0;
  while (out.size() < size) {
    const std::string word = words[random.Next() % (sizeof words / sizeof words[0])];
    std::string encoded;
    for (const char ch : word) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 128 || b == '=') {
        encoded += '=';
        encoded += hex[b >> 4];
        encoded += hex[b & 15];
      } else {
        encoded += ch;
      }
    }
    encoded += ' ';
    if (lineLength + encoded.size() > 75) {
      out += random.Next() % 4 == 0 ? "\r\n" : "=\r\n";
      lineLength = 0;
    }
    out += encoded;
    lineLength += encoded.size();
  }
  return out;
}

// A header value of about `size` bytes made of encoded words, Q and B, separated by blanks.
inline std::string EncodedWords(std::size_t size)
{
  std::string out;
  out.reserve(size + 64);
  for (int i = 0; out.size() < size; ++i)
    out += i % 2 ? "=?utf-8?Q?caf=C3=A9_cr=C3=A8me?= " : "=?koi8-r?B?8NLJ18XU?= ";
  return out;
}

// The worst header value for decoding word by word: Q words that each hold the next one still
// open, so that every word's decoded text holds nearly all the rest of the value.
inline std::string NestedOpenWords(std::size_t size)
{
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size / 2) out += "=?a?Q?z";
  while (out.size() < size) out += "?=";
  return out;
}

// The header text that TOP n 0 gives for message i of a mailbox check (about 900 bytes).
inline std::string HeaderText(int i, const char* domain)
{
  const std::string n = std::to_string(i);
  return "Return-Path: <sender" + n + "@example.org>\r\n"
         "Received: from mail.example.org (mail.example.org [192.0.2.10])\r\n"
         "\tby mx.example.net (Postfix) with ESMTPS id 4F" + n + "\r\n"
         "\tfor <user@example.net>; Tue, 15 Dec 2026 08:00:00 +0100 (CET)\r\n"
         "Received: from [192.0.2.55] (unknown [192.0.2.55])\r\n"
         "\tby mail.example.org (Postfix) with ESMTPSA id 9A" + n + "\r\n"
         "\tfor <user@example.net>; Tue, 15 Dec 2026 07:59:58 +0100 (CET)\r\n"
         "DKIM-Signature: v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=mail;\r\n"
         "\tt=1797318000; bh=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=;\r\n"
         "From: =?UTF-8?Q?J=C3=BCrgen_Sender?= <sender" + n + "@example.org>\r\n"
         "To: user@example.net\r\n"
         "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgQmVybGlu?= number " + n + "\r\n"
         "Date: Tue, 15 Dec 2026 07:59:58 +0100\r\n"
         "Message-ID: <" + n + ".7f3a9c@" + domain + ">\r\n"
         "MIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n";
}

}  // namespace decode_bench
