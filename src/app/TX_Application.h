// Unit TX_Application: the program's application object. Every event goes through its notify,
// which catches an error that an event handler lets escape and hands it to the application's
// error handler (the main window's AppException), so that one failed command does not end the
// program.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

// The silent error: raised to leave a handler without any box; the application drops it.
class EAbort : public std::exception {
public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

class TTarvexApplication : public QApplication {
  Q_OBJECT

public:
  // Sets the program-wide names (the title "Tarvex 1.7" of the About box and the boxes), the
  // program's icon, and the hourglass of the long text operations.
  TTarvexApplication(int& argc, char** argv);
  ~TTarvexApplication() override;

  bool notify(QObject* Receiver, QEvent* Event) override;

  // The handler of errors that no code caught: the error's message and its class name. Empty:
  // the application's own error box (ShowException).
  using TExceptionEvent = std::function<void(const std::string& Message, const std::string& ClassName)>;
  TExceptionEvent OnException;

  // Hands the error in flight (call from a catch block) to OnException or ShowException; the
  // silent EAbort is dropped. Never throws.
  void HandleException();
  // The box shown while no handler is installed: the error's message, the application's title,
  // the error icon.
  static void ShowException(const std::string& Message);

  // The running application object, or null when the application is of another class.
  static TTarvexApplication* Instance();
};

// The error in flight (call from a catch block): its message and its readable class name.
// Anything that is no std::exception gives its type's name and an empty message.
void CurrentException(std::string& Message, std::string& ClassName);
