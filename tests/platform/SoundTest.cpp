// The new-mail sound through a sound device of the test's own: ALSA's file plugin, writing the
// sound's samples into a FIFO. Until the test reads the FIFO the device does not open, as a
// sound system that hangs would not: the caller must not wait for it, and once the FIFO is
// read, the sound comes through. A program of its own: the sound system is chosen once per run.
#include "platform/DesktopShell.h"
#include "support/ScopedEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(MailSound, NeverWaitsForTheSoundSystemAndPlaysThroughIt)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("sound.fifo")));
  ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
  const QString config = dir.filePath(QStringLiteral("asound.conf"));
  {
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("pcm.!default {\n  type file\n  slave { pcm { type null } }\n  file \"" + fifo +
               "\"\n  format \"raw\"\n}\n");
  }
  const ScopedEnvironment driver("CANBERRA_DRIVER", "alsa");
  const ScopedEnvironment alsa("ALSA_CONFIG_PATH", QFile::encodeName(config).constData());
  std::signal(SIGPIPE, SIG_IGN);  // the device writes into the FIFO; a reader that left is no crash

  // Nobody reads the FIFO yet: the device cannot open. The caller goes on at once, also when it
  // asks again (a played sound lasts about a second; the bound is generous).
  // The calls run on a thread of the test's, so that a call that waits fails the test instead of
  // hanging it: reading the FIFO below lets such a call go on.
  auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread([returned] {
    PlayMailBeep();
    PlayMailBeep();
    *returned = true;
  }).detach();
  const auto asked = std::chrono::steady_clock::now();
  while (!*returned && std::chrono::steady_clock::now() - asked < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(*returned) << "the sound request waited for the sound device";

  // The sound was asked for all the same: read, the FIFO brings its samples.
  const int reader = open(fifo.constData(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::size_t bytes = 0;
  char buffer[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (bytes == 0 && std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = read(reader, buffer, sizeof buffer);
    if (got > 0)
      bytes += static_cast<std::size_t>(got);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(bytes, 0u) << "no sound reached the device";
  // Read to the end of the sound, so that the device's writer finishes.
  while (std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = read(reader, buffer, sizeof buffer);
    if (got == 0) break;  // the writer closed
    if (got < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(reader);
}
