// Writes the settings of the demo into the settings file under $XDG_CONFIG_HOME:
//   tarvex_demo_settings HOST PORT USER [CODEPAGE] < password
// The password is read from the first line of standard input, so that it never shows in the
// process list. CODEPAGE is the list's code page (-1 no change, 0 CP866, 1 Windows-1251,
// 2 KOI8-R). The window shows at start-up and the first check runs at once.
#include "platform/RegistryStore.h"
#include "settings/TX_Options.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Through the program's own settings object: the password is stored scrambled just as the
// program reads it back.
void WriteAccount(const char* host, const char* port, const char* user, const std::string& password)
{
  TOptions options;
  options.Host = host;
  options.Port = port;
  options.UserName = user;
  options.Password = password;
  options.Checking = true;
  options.CheckOnStartup = true;
  options.Visible = true;
  options.Save();
}

void WriteCodePage(const std::string& codePage)
{
  RegistryStore store;
  store.OpenKey(true);
  store.WriteString("CharSet", codePage);
  store.Flush();
}

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: %s HOST PORT USER [CODEPAGE] < password\n", argv[0]);
    return 2;
  }
  const std::string codePage = argc == 5 ? argv[4] : "";
  if (argc == 5 && codePage != "-1" && codePage != "0" && codePage != "1" && codePage != "2") {
    std::fprintf(stderr, "%s: the code page is -1, 0, 1 or 2, not \"%s\"\n", argv[0], argv[4]);
    return 2;
  }
  std::string password;
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();

  try {
    WriteAccount(argv[1], argv[2], argv[3], password);
    if (!codePage.empty()) WriteCodePage(codePage);
    std::printf("%s\n", qPrintable(RegistryStore().FileName()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
