#include "app/TX_Application.h"

#include "decode/Hourglass.h"
#include "platform/ProgramTitle.h"
#include "platform/TypeName.h"
#include "windows/TX_MsgBox.h"

#include "TarvexResources.h"

#include <QCursor>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

void CurrentException(std::string& Message, std::string& ClassName)
{
  try {
    throw;
  } catch (const std::exception& error) {
    Message = error.what();
    ClassName = ExceptionClassName(error);
  } catch (...) {
    Message.clear();
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
      ClassName = "unknown";
      return;
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                     std::free);
    ClassName = status == 0 && demangled ? demangled.get() : type->name();
  }
}

TTarvexApplication::TTarvexApplication(int& argc, char** argv) : QApplication(argc, argv)
{
  setApplicationName(QStringLiteral("Tarvex"));
  // The title goes to the program's boxes only: as the application's display name, the window
  // systems would append it to every window's title.
  SetProgramTitle(QStringLiteral("Tarvex 1.7"));
  InitTarvexResources();
  setWindowIcon(TarvexIcon(QStringLiteral("MAINICON")));
  // The main window hides to the tray when it is closed; only Exit ends the program.
  setQuitOnLastWindowClosed(false);
  SetHourglassHook({[] { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); },
                    [] { QApplication::restoreOverrideCursor(); }});
}

TTarvexApplication::~TTarvexApplication()
{
  SetHourglassHook({});
}

TTarvexApplication* TTarvexApplication::Instance()
{
  return qobject_cast<TTarvexApplication*>(QCoreApplication::instance());
}

bool TTarvexApplication::notify(QObject* Receiver, QEvent* Event)
{
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException();
    return false;
  }
}

void TTarvexApplication::HandleException()
{
  try {
    try {
      throw;
    } catch (const EAbort&) {
      return;
    } catch (...) {
      std::string message, className;
      CurrentException(message, className);
      if (OnException)
        OnException(message, className);
      else
        ShowException(message);
    }
  } catch (...) {
    // The box itself failed (no memory, no screen): nothing better can be done here.
  }
}

void TTarvexApplication::ShowException(const std::string& Message)
{
  MsgBox(QString::fromStdString(Message), ProgramTitle(), MB_ICONERROR);
}
