#include "platform/DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// ALSA tells every failure on the terminal itself ("cannot find card '0'" on a machine without a
// sound card); the sound is a nicety whose failures are ignored, so they stay quiet.
extern "C" void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

namespace {

// The sounds asked for and not yet handed to the sound system, and the thread that hands them
// over. Made once and never freed: the thread may still wait on them while the program ends.
struct TSoundQueue {
  std::mutex Lock;
  std::condition_variable Wake;
  int Pending = 0;
};

void PlaySoundNow()
{
  // One context for the whole run: destroying it would cut the sound short. A context that
  // cannot be made is not tried again.
  static ca_context* context = [] {
    snd_lib_error_set_handler(QuietAlsaError);
    ca_context* made = nullptr;
    if (ca_context_create(&made) != CA_SUCCESS) return static_cast<ca_context*>(nullptr);
    ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Tarvex", nullptr);
    return made;
  }();
  if (!context) return;
  ca_context_play(context, 0, CA_PROP_EVENT_ID, "message-new-email", CA_PROP_EVENT_DESCRIPTION,
                  "New mail", nullptr);
}

}  // namespace

void PlayMailBeep()
{
  // The sound system may take its time or never answer (a device that does not open, a sound
  // server that hangs): the sound is played from a thread of its own, and the caller never
  // waits for it. Requests that come while one is being played make one more sound, not a queue.
  static TSoundQueue* queue = [] {
    auto* made = new TSoundQueue;
    std::thread([made] {
      for (;;) {
        {
          std::unique_lock<std::mutex> hold(made->Lock);
          made->Wake.wait(hold, [made] { return made->Pending > 0; });
          made->Pending = 0;
        }
        PlaySoundNow();
      }
    }).detach();
    return made;
  }();
  {
    const std::lock_guard<std::mutex> hold(queue->Lock);
    queue->Pending = 1;
  }
  queue->Wake.notify_one();
}

TShellTarget ShellTarget(const std::string& FileName)
{
  const QString name = QFile::decodeName(QByteArray::fromStdString(FileName));
  if (name.trimmed().isEmpty()) return {};
  if (!name.contains(QLatin1Char('/'))) {
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty()) return {TShellTarget::Program, found};
  }
  const QFileInfo file(name);
  if (file.isFile() && file.isExecutable()) return {TShellTarget::Program, file.absoluteFilePath()};
  // "mailto:", "https://..." and the like, unless a file of that very name exists here.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (!file.exists() && scheme.match(name).hasMatch()) {
    const QUrl url(name);
    if (url.isValid()) return {TShellTarget::Url, url.toString()};
  }
  return {TShellTarget::Url, QUrl::fromLocalFile(file.absoluteFilePath()).toString()};
}

bool ShellOpen(const std::string& FileName)
{
  const TShellTarget target = ShellTarget(FileName);
  switch (target.Kind) {
    case TShellTarget::Program:
      return QProcess::startDetached(target.Target, {});
    case TShellTarget::Url:
      return QDesktopServices::openUrl(QUrl(target.Target));
    case TShellTarget::None:
      break;
  }
  return false;
}

TShellServices& DesktopShellServices()
{
  static TShellServices services;
  return services;
}

bool TShellServices::OpenPage(const std::string& Url)
{
  // Only a web address: nothing else a caller passes is opened as a page.
  const QUrl url(QString::fromStdString(Url), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return false;
  if (QDesktopServices::openUrl(url)) return true;
  // A platform without desktop services (no desktop session, a display server of its own): the
  // desktop's opener hands the address to the user's browser, as the services would. The address
  // is its one argument, never seen by a shell.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  return !opener.isEmpty() && QProcess::startDetached(opener, {url.toString(QUrl::FullyEncoded)});
}
