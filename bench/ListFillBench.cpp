// Filling the main window's list (FillMailView: every row's sender, subject and date read from
// the message's header lines, then the sort) with 2,000 messages whose senders and subjects are
// encoded words in a mix of charsets, next to the same 2,000 messages with plain ASCII senders
// and subjects of the same lengths, measured in the same run. No server: the mailbox is filled
// directly; the window runs offscreen with a tray shell and sound that do nothing.
#include "BenchRatio.h"
#include "BenchRun.h"
#include "QuietParts.h"
#include "app/TX_Form.h"
#include "mail/TX_Mail.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Messages = 2000;
constexpr int Rounds = 9;

// Senders and subjects as real mail carries them, each with an ASCII twin of about its length.
struct Shape {
  const char* Sender;
  const char* Subject;
};
const Shape Encoded[] = {
    {"=?UTF-8?B?w4FsdmFyZXogTcO8bGxlcg==?= <a@example.org>", "=?UTF-8?Q?Caf=C3=A9_in_=C5=81=C3=B3d=C5=BA_=E2=80=94_Tuesday=3F?="},
    {"=?ISO-8859-1?Q?Fran=E7oise_L=E9ger?= <f@example.fr>", "=?ISO-8859-1?Q?R=E9union_de_d=E9cembre=3A_ordre_du_jour?="},
    {"=?KOI8-R?B?78zYx8Eg883J0s7P18E=?= <o@example.ru>", "=?KOI8-R?B?8NLJ18XUIMnaIPPBzsvULfDF1MXSwtXSx8E=?="},
    {"=?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <y@example.jp>", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?= =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?="},
    {"=?GB2312?B?wO7D9w==?= <l@example.cn>", "=?GB2312?B?xOO6w6OsysC956Gj?=\r\n =?GB2312?B?xOO6ww==?="},
};
const Shape Plain[] = {
    {"Alvarez Mueller <a@example.org>", "Cafe in Lodz - Tuesday? Cafe in Lodz - Tuesday?"},
    {"Francoise Leger <f@example.fr>", "Reunion de decembre: ordre du jour, ordre du jour"},
    {"Olga Smirnova <o@example.ru>", "Privet iz Sankt-Peterburga, privet iz Sankt-Peterburga"},
    {"Yamada Taro <y@example.jp>", "Tesuto tesuto tesuto tesuto tesuto tesuto tesuto"},
    {"Li Ming <l@example.cn>", "Ni hao, shijie. Ni hao, shijie. Ni hao, shijie."},
};

std::string Headers(const Shape& shape, int n)
{
  return std::string("Return-Path: <sender@example.org>\r\nReceived: from mx.example.org by pop.example.org\r\n") +
         "From: " + shape.Sender + "\r\nTo: You <you@example.org>\r\nSubject: " + shape.Subject + " " +
         std::to_string(n) + "\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\nMessage-ID: <" + std::to_string(n) +
         "@example.org>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n";
}

std::unique_ptr<TTarvexForm> MakeForm(const Shape* shapes, std::size_t count)
{
  auto form = QuietForm(std::make_unique<TOptions>());
  for (int n = 1; n <= Messages; ++n) form->MailBox().Add(n, 1000 + n, Headers(shapes[n % count], n));
  return form;
}

double BestFill(TTarvexForm& form)
{
  double best = 1e9;
  for (int round = 0; round < Rounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    form.FillMailView();
    best = std::min(best, timer.nsecsElapsed() / 1e9);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv)
{
  QTemporaryDir config;
  if (!UseRunFolders(config)) return 2;
  QApplication app(argc, argv);

  auto encoded = MakeForm(Encoded, std::size(Encoded));
  auto plain = MakeForm(Plain, std::size(Plain));
  // Alternating, so that neither side gets the warmer cache.
  double encodedTime = 1e9, plainTime = 1e9;
  for (int i = 0; i < 2; ++i) {
    plainTime = std::min(plainTime, BestFill(*plain));
    encodedTime = std::min(encodedTime, BestFill(*encoded));
  }
  std::printf("filling the list of %d messages, best of %d:\n", Messages, 2 * Rounds);
  std::printf("  plain ASCII senders and subjects   %7.1f ms\n", plainTime * 1e3);
  std::printf("  encoded words in five charsets     %7.1f ms  x %5.2f\n", encodedTime * 1e3, encodedTime / plainTime);
  PrintRatio("list fill of " + std::to_string(Messages) + ", encoded-word senders and subjects", encodedTime / plainTime,
             "the same list with plain ASCII texts");
  return 0;
}
