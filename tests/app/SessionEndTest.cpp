// The real program ended as a desktop session ends it: SIGTERM (systemd user sessions, most
// Wayland sessions), SIGINT (Ctrl+C) and SIGHUP (the terminal closed). Each ends it as Exit does:
// the settings file afterwards holds the window as hidden and every value of the window.
#include "FormFixture.h"
#include "support/RealProgram.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <csignal>

#include <signal.h>

namespace {

const char* const WindowValueNames[] = {"Left",       "Top",        "Width",   "Height",    "State",
                                        "SortColumn", "SortDirect", "CharSet", "StatusBar", "Column0",
                                        "Column1",    "Column2",    "Column3"};

}  // namespace

TEST(SessionEndTest, TermIntAndHupEndTheProgramAsExitDoes)
{
  const struct {
    const char* Name;
    int Signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& c : cases) {
    QFile::remove(RegistryStore().FileName());
    StoreServerSettings("1");  // never asked: no check at start nor on the timer
    StoreValues({{"CheckOnStartup", "0"}, {"Checking", "0"}, {"Visible", "1"}});

    SCOPED_TRACE(c.Name);
    QProcess program;
    StartProgram(program);
    EndProgram(program, c.Signal, c.Name);

    EXPECT_EQ(StoredValue("Visible"), "0") << c.Name;
    EXPECT_EQ(StoredValue("Host"), "127.0.0.1") << c.Name;
    for (const char* name : WindowValueNames) EXPECT_NE(StoredValue(name), "(missing)") << c.Name << " " << name;
    EXPECT_EQ(StoredValue("Width"), "650") << c.Name;
    EXPECT_EQ(StoredValue("Column1"), "250") << c.Name;
  }
}
