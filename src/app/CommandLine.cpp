/*
 * Turns the program's arguments into one action and carries out the actions that do not start the
 * full program. ParseCommandLine checks the arguments against the program's own options and the Qt
 * options it must let pass, and reduces them to a TCommandLine. RunCommandLine then prints the
 * help or the version, hands --find-settings to RunFindSettings, or asks the copy that already
 * runs through TSingleInstance and prints its answer. Parse errors go to stderr with exit code 2;
 * a copy that is missing or silent gives 1.
 */
#include "app/CommandLine.h"

#include "app/ListAnswer.h"
#include "app/TX_Consts.h"
#include "platform/SingleInstance.h"
#include "windows/TX_About.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstdio>
#include <vector>

namespace {

// The texts of the command line.
constexpr char SProgram[] = "tarvex";
// Printed under the error text after every parse error.
constexpr char SHelpHint[] = "Try 'tarvex --help' for more information.";
constexpr char SNotRunning[] = "Tarvex is not running.";
constexpr char SNoAnswer[] = "Tarvex is running but did not answer.";
constexpr char SBadAnswer[] = "Tarvex gave an answer that is not understood.";
constexpr char SJsonAlone[] = "--json goes with --status, --list or --find-settings.";
constexpr char SOneAction[] = "Give one of --check, --status, --list and --find-settings.";
constexpr char SNotChecked[] = "not checked yet";

// The program's own options, in the order the help lists them.
struct TOptionText {
  QStringList Names;
  const char* Text;
};
// One table feeds both the parser and the help text, so an option added here appears in both, in
// this order; the first name of each entry identifies it.
const std::vector<TOptionText>& OwnOptions()
{
  static const std::vector<TOptionText> options = {
      {{QStringLiteral("check")}, "Ask the running Tarvex to check for new mail now."},
      {{QStringLiteral("status")},
       "Print the running Tarvex's state in one line: \"3 messages, 1 new\",\n"
       "\"checking\", or why the last check failed."},
      {{QStringLiteral("list")},
       "Print the running Tarvex's list of messages, one a line: sender,\n"
       "subject, date and size, separated by tabs, as the list shows them."},
      {{QStringLiteral("json")},
       "With --status: print the state as one JSON object: count, new,\n"
       "state (never, checking, checked, failed, waiting), status (the status bar's\n"
       "text), lastCheck (ISO 8601 with the offset, or null), error, slow (why\n"
       "the server is checked one command at a time, or null) and, while\n"
       "a message box holds the program, box (its text).\n"
       "With --list: print the list as a JSON array of objects: number, uid,\n"
       "messageId, sender, subject, date, size (in bytes) and new."},
      {{QStringLiteral("find-settings")},
       "Find the POP3 settings of an e-mail address and print them:\n"
       "server, port, security, user name, where they were found, the page\n"
       "where POP is switched on, and whether the provider needs an app password\n"
       "or a browser sign-in. Exits with 1 when nothing was found. With --json:\n"
       "one JSON object."},
      {{QStringLiteral("h"), QStringLiteral("help")}, "Print this help and exit."},
      {{QStringLiteral("v"), QStringLiteral("version")}, "Print the version and exit."},
  };
  return options;
}

// The options Qt's application object takes for itself: they pass on to it untouched.
const QStringList QtValueOptions = {
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),   QStringLiteral("qwindowgeometry"),    QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"), QStringLiteral("session"),        QStringLiteral("style"),
    QStringLiteral("stylesheet"), QStringLiteral("display"),          QStringLiteral("geometry"),
    QStringLiteral("qmljsdebugger"),
};
// Both Qt lists are registered so that the parser does not reject these options as unknown; their
// values are not read in this file.
const QStringList QtFlagOptions = {QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb"), QStringLiteral("sync")};

// Writes the UTF-8 bytes and flushes at once, so the text is out before the process exits.
void Print(FILE* Stream, const QString& Text)
{
  const QByteArray bytes = Text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), Stream);
  std::fflush(Stream);
}

// An Error line that carries only the message; RunCommandLine prints it with the help hint and
// returns 2.
TCommandLine Wrong(const QString& Error)
{
  TCommandLine line;
  line.Action = TCommandAction::Error;
  line.Error = Error;
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& Arguments)
{
  QCommandLineParser parser;
  // Qt's options are written with one dash ("-platform offscreen"); so may ours be ("-help").
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const TOptionText& option : OwnOptions()) {
    // --find-settings is the only option of the program's own that takes a value, the address.
    if (option.Names.constFirst() == QLatin1String("find-settings"))
      parser.addOption(QCommandLineOption(option.Names, {}, QStringLiteral("address")));
    else
      parser.addOption(QCommandLineOption(option.Names));
  }
  for (const QString& name : QtValueOptions) parser.addOption(QCommandLineOption(name, {}, QStringLiteral("value")));
  for (const QString& name : QtFlagOptions) parser.addOption(QCommandLineOption(name));

  QStringList arguments = Arguments;
  // QCommandLineParser takes the first argument as the program's name, so an empty list gets one
  // to keep the first option from being swallowed.
  if (arguments.isEmpty()) arguments.append(QString::fromLatin1(SProgram));
  if (!parser.parse(arguments)) return Wrong(parser.errorText());

  TCommandLine line;
  // --help and then --version are answered before any other check, so '--help --check' prints the
  // help.
  if (parser.isSet(QStringLiteral("help"))) {
    line.Action = TCommandAction::Help;
    return line;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    line.Action = TCommandAction::Version;
    return line;
  }
  // Stray words are refused: 'tarvex check' gives "Unexpected argument 'check'."
  if (!parser.positionalArguments().isEmpty())
    return Wrong(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
  const bool check = parser.isSet(QStringLiteral("check"));
  const bool status = parser.isSet(QStringLiteral("status"));
  const bool list = parser.isSet(QStringLiteral("list"));
  const bool find = parser.isSet(QStringLiteral("find-settings"));
  line.Json = parser.isSet(QStringLiteral("json"));
  // Two or more of the four actions together, such as --check --list, are an error.
  if (int(check) + int(status) + int(list) + int(find) > 1) return Wrong(QString::fromLatin1(SOneAction));
  // --json alone, or with --check, is refused.
  if (line.Json && !status && !list && !find) return Wrong(QString::fromLatin1(SJsonAlone));
  if (find) {
    line.Action = TCommandAction::FindSettings;
    line.Address = parser.value(QStringLiteral("find-settings"));
    return line;
  }
  // With none of the four set, Action keeps the value TCommandLine starts with.
  if (check) line.Action = TCommandAction::Check;
  if (status) line.Action = TCommandAction::Status;
  if (list) line.Action = TCommandAction::List;
  return line;
}

TCommandLine ParseCommandLine(int argc, char** argv)
{
  QStringList arguments;
  // Each argument is decoded with the local 8-bit encoding.
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  return ParseCommandLine(arguments);
}

// The option lines come from OwnOptions: one dash for single letters, two for words, 'ADDRESS'
// after --find-settings, and continuation lines indented six spaces. The entry {h, help} becomes
// '-h, --help'.
QString HelpText()
{
  QString text = QStringLiteral(
      "Usage: tarvex [option]\n"
      "\n"
      "Tarvex watches one POP3 mailbox from the notification area. Without an option it starts,\n"
      "or brings the Tarvex that runs already to the front.\n"
      "\n"
      "Options:\n");
  for (const TOptionText& option : OwnOptions()) {
    QStringList names;
    for (const QString& name : option.Names) names.append(QLatin1String(name.size() == 1 ? "-" : "--") + name);
    if (option.Names.constFirst() == QLatin1String("find-settings")) names.last() += QStringLiteral(" ADDRESS");
    QString description = QString::fromUtf8(option.Text);
    description.replace(QLatin1Char('\n'), QLatin1String("\n      "));
    text += QStringLiteral("  %1\n      %2\n").arg(names.join(QStringLiteral(", ")), description);
  }
  text += QStringLiteral(
      "\n"
      "--check, --status and --list talk to the Tarvex that runs for this user; without one they print\n"
      "\"Tarvex is not running.\" and exit with 1. A wrong option exits with 2.\n"
      "Qt's own options (-platform, -style, -session, ...) are passed on when Tarvex starts.\n");
  return text;
}

QString VersionText()
{
  // The version block of the program's own file, which the About box shows too.
  const std::string version = GetVersionValue("/proc/self/exe", "FileVersion", TARVEX_VERSION);
  return QStringLiteral("Tarvex ") + QString::fromStdString(version);
}

// Reduces the --status answer to one line: 'checking' as it is, 'waiting: ' with the box text, the
// error for 'failed' (or a fixed text when the error is empty), and 'not checked yet' for any
// other state but 'checked', a missing one included. Count 1 with new 0 prints '1 message, 0 new',
// and a slow reason is added after a semicolon.
QString StatusLine(const QJsonObject& Answer)
{
  const QString state = Answer.value(QStringLiteral("state")).toString();
  if (state == QLatin1String("checking")) return state;
  if (state == QLatin1String("waiting"))
    return state + QStringLiteral(": ") + Answer.value(QStringLiteral("box")).toString();
  if (state == QLatin1String("failed")) {
    const QString error = Answer.value(QStringLiteral("error")).toString();
    return error.isEmpty() ? QString::fromUtf8(SCheckFailed) : error;
  }
  if (state != QLatin1String("checked")) return QString::fromLatin1(SNotChecked);
  const int count = Answer.value(QStringLiteral("count")).toInt();
  const int fresh = Answer.value(QStringLiteral("new")).toInt();
  QString line = QStringLiteral("%1 %2, %3 new").arg(count).arg(QLatin1String(count == 1 ? "message" : "messages")).arg(fresh);
  const QString slow = Answer.value(QStringLiteral("slow")).toString();
  if (!slow.isEmpty()) line += QStringLiteral("; checked one command at a time: ") + slow;
  return line;
}

// Returns the exit code for the actions handled here; for Run it returns 0 without doing anything.
// Check, Status and List leave the switch and ask the running copy below.
int RunCommandLine(const TCommandLine& Line, int& argc, char** argv)
{
  switch (Line.Action) {
    case TCommandAction::Run:
      return 0;
    case TCommandAction::Error:
      Print(stderr, QStringLiteral("%1: %2\n%3\n").arg(QLatin1String(SProgram), Line.Error, QLatin1String(SHelpHint)));
      return 2;
    case TCommandAction::Help:
      Print(stdout, HelpText());
      return 0;
    case TCommandAction::Version:
      Print(stdout, VersionText() + QLatin1Char('\n'));
      return 0;
    case TCommandAction::FindSettings:
      return RunFindSettings(Line, argc, argv);
    case TCommandAction::Check:
    case TCommandAction::Status:
    case TCommandAction::List:
      break;
  }

  // A core application only: the sockets want one; no window, no tray, no settings.
  QCoreApplication application(argc, argv);
  const TSingleInstance instance(QString::fromLatin1(SInstanceName));
  const bool check = Line.Action == TCommandAction::Check;
  const bool list = Line.Action == TCommandAction::List;
  QByteArray answer;
  // Each action sends its own word; a copy that is not running or does not reply ends the command
  // with 1.
  switch (instance.Ask(check ? "check" : list ? "list" : "status", answer)) {
    case TSingleInstance::TAsk::NotRunning:
      Print(stderr, QString::fromLatin1(SNotRunning) + QLatin1Char('\n'));
      return 1;
    case TSingleInstance::TAsk::NoAnswer:
      Print(stderr, QString::fromLatin1(SNoAnswer) + QLatin1Char('\n'));
      return 1;
    case TSingleInstance::TAsk::Answered:
      break;
  }
  // --check expects exactly 'ok'. An answer starting with 'busy' is printed as the reason, and
  // anything else counts as not understood.
  if (check) {
    if (answer == "ok") return 0;
    if (answer.startsWith("busy")) {  // the running copy cannot check now and says why
      Print(stderr, QString::fromUtf8(answer) + QLatin1Char('\n'));
      return 1;
    }
    Print(stderr, QString::fromLatin1(SBadAnswer) + QLatin1Char('\n'));
    return 1;
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
  // --list must answer with a JSON array and --status with an object; unparsable JSON, or the
  // wrong kind, exits with 1.
  if (error.error != QJsonParseError::NoError || (list ? !document.isArray() : !document.isObject())) {
    Print(stderr, QString::fromLatin1(SBadAnswer) + QLatin1Char('\n'));
    return 1;
  }
  if (Line.Json) {
    // With --json the answer is printed again in compact form, on one line, without being
    // interpreted.
    Print(stdout, QString::fromUtf8(document.toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
  } else if (list) {
    QString lines;
    // ListLine turns each message object into one line.
    for (const QJsonValue& message : document.array()) lines += ListLine(message.toObject()) + QLatin1Char('\n');
    Print(stdout, lines);
  } else
    Print(stdout, StatusLine(document.object()) + QLatin1Char('\n'));
  return 0;
}
