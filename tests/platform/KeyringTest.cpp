// Which keyring the program uses: none when switched off or when no session bus exists, so that
// the program falls back to the settings file at once instead of waiting for a bus.
#include "platform/Keyring.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

TEST(ProgramKeyring, NoneWhenOffOrWithoutASessionBus)
{
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QFile bus(runtime.filePath(QStringLiteral("bus")));  // where a user session's bus listens
  ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
  bus.close();
  const QByteArray withBus = QFile::encodeName(runtime.path());
  const QByteArray withoutBus = QFile::encodeName(QDir::tempPath() + QStringLiteral("/tarvex-no-such-runtime"));
  struct Case {
    const char* name;
    const char* mode;     // TARVEX_KEYRING, null: unset
    const char* address;  // DBUS_SESSION_BUS_ADDRESS, null: unset
    const char* runtime;  // XDG_RUNTIME_DIR
    bool keyring;
  };
  const Case cases[] = {
      {"no bus at all", nullptr, nullptr, withoutBus.constData(), false},
      {"a bus by its address", nullptr, "unix:path=/nonexistent/bus", withoutBus.constData(), true},
      {"a bus at the session's place", nullptr, nullptr, withBus.constData(), true},
      {"switched off", "off", "unix:path=/nonexistent/bus", withBus.constData(), false},
      {"anything else is on", "on", "unix:path=/nonexistent/bus", withoutBus.constData(), true},
  };
  ScopedEnvironment mode("TARVEX_KEYRING", nullptr), address("DBUS_SESSION_BUS_ADDRESS", nullptr),
      runtimeDir("XDG_RUNTIME_DIR", nullptr);
  for (const Case& c : cases) {
    mode.Set(c.mode);
    address.Set(c.address);
    runtimeDir.Set(c.runtime);
    EXPECT_EQ(ProgramKeyring() != nullptr, c.keyring) << c.name;
  }
}
