// Header values as real mail carries them, with the text a mail reader shows for each: the
// table that the header decoding and the whole way from a server to the list are checked with.
#pragma once

#include <string>
#include <vector>

struct HeaderShape {
  const char* Name;
  std::string Value;        // the field's value as the server sends it (CR LF within a folded one)
  std::string ContentType;  // a Content-Type field's value for the message, or empty
  const char* Shown;        // UTF-8
};

inline const std::vector<HeaderShape>& HeaderShapes()
{
  static const std::vector<HeaderShape> shapes = {
      {"UTF-8, B", "=?UTF-8?B?0J/RgNC40LLQtdGC?=", "", "Привет"},
      {"UTF-8, Q", "=?utf-8?Q?Caf=C3=A9_cr=C3=A8me?=", "", "Café crème"},
      {"ISO-8859-1", "=?ISO-8859-1?Q?Gr=FC=DFe?=", "", "Grüße"},
      {"ISO-8859-2", "=?ISO-8859-2?Q?=A3=F3d=BC?=", "", "Łódź"},
      {"ISO-8859-5", "=?ISO-8859-5?B?v+DY0tXi?=", "", "Привет"},
      {"ISO-8859-15", "=?ISO-8859-15?Q?=A4uro?=", "", "€uro"},
      {"KOI8-R", "=?KOI8-R?B?8NLJ18XU?=", "", "Привет"},
      {"windows-1251", "=?windows-1251?B?z/Do4uXy?=", "", "Привет"},
      {"GB2312", "=?GB2312?B?xOO6ww==?=", "", "你好"},
      {"GB18030", "=?GB18030?B?xOO6w6Lj?=", "", "你好€"},
      {"KOI8-U", "=?KOI8-U?B?t9bByw==?=", "", "Їжак"},
      {"CP866", "=?IBM866?B?j+CooqXi?=", "", "Привет"},
      {"windows-1250", "=?windows-1250?B?o/Nknw==?=", "", "Łódź"},
      {"ISO-8859-7", "=?ISO-8859-7?B?w+Xp3A==?=", "", "Γειά"},
      {"Big5", "=?Big5?B?p0Gmbg==?=", "", "你好"},
      {"Shift_JIS", "=?Shift_JIS?B?g2WDWINn?=", "", "テスト"},
      {"EUC-JP", "=?EUC-JP?B?pcaluaXI?=", "", "テスト"},
      {"ISO-2022-JP", "=?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=", "", "テスト"},
      {"EUC-KR", "=?EUC-KR?B?vsiz5w==?=", "", "안녕"},
      {"adjacent words, each padded", "=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=", "", "éé"},
      {"adjacent words of two charsets", "=?ISO-8859-1?Q?=E0?=  =?UTF-8?Q?=C3=A9?=", "", "àé"},
      {"a character split between two words", "=?UTF-8?B?w6nD?= =?UTF-8?B?qQ==?=", "", "éé"},
      {"folded plain text", "Hello,\r\n  folded\r\n\tworld", "", "Hello,  folded world"},
      {"folded words", "=?UTF-8?Q?Gr=C3=BC?=\r\n =?UTF-8?Q?=C3=9Fe?= aus\r\n =?UTF-8?Q?K=C3=B6ln?=", "", "Grüße aus Köln"},
      {"lower-case hex and letters", "=?utf-8?q?caf=c3=a9?=", "", "café"},
      {"raw 8-bit UTF-8", "Caf\xC3\xA9 cr\xC3\xA8me", "", "Café crème"},
      {"raw 8-bit in the message's charset", "\xF0\xD2\xC9\xD7\xC5\xD4", "text/plain; charset=KOI8-R", "Привет"},
      {"raw 8-bit with no charset", "Gr\xFC\xDF" "e", "", "Grüße"},
      {"a plain word before an encoded one", "Re: =?UTF-8?Q?Caf=C3=A9?=", "", "Re: Café"},
      {"an unknown charset", "=?x-unknown?Q?caf=E9?=", "", "café"},
      {"a word its charset cannot read", "=?UTF-8?Q?caf=E9?=", "", "café"},
      {"an encoded word that does not end", "=?UTF-8?Q?caf=C3=A9", "", "=?UTF-8?Q?caf=C3=A9"},
      {"a bad U word", "=?x?U?abc?=", "", "=?x?U?abc?="},
  };
  return shapes;
}
