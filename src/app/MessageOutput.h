// What the Save and Print commands of the main window do with a message's text once they have
// it: the name the save dialog proposes, the file written, and the printed lines.
#pragma once

#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QFileDialog;
class QPrinter;
class QWidget;

// A saved message's file that could not be created or written.
class EFileWriteError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The printer refused to start, continue or finish a job.
class EPrintError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The file name proposed for a message with this subject (as shown): the subject and ".txt".
// The subject comes from the server and names a file, never a path: each "/" (and a NUL) becomes
// "_", so that the name stays one name in the folder the dialog is in. Every other character
// stays (a colon, "..", blanks): the dialog judges the name.
QString SaveFileName(const QString& Subject);

// The save dialog of a message: in Folder (the current folder when empty), the name proposed,
// text files or all files, asking before it overwrites. Not shown; the caller runs it.
std::unique_ptr<QFileDialog> CreateSaveDialog(QWidget* Parent, const QString& Folder, const QString& FileName);

// Creates FileName (an existing file is truncated) and writes Bytes into it as they are.
// Raises EFileWriteError.
void WriteMessageFile(const QString& FileName, const std::string& Bytes);

// The lines of a text, split at CR LF, at a lone CR and at a lone LF; a line end at the very end
// gives no empty line after it.
std::vector<QString> SplitLines(const QString& Text);

// One print job named JobName on Printer: the lines in order, in 10-point "Courier New", black,
// one printed line per line. A tab goes on to the next multiple of eight average character
// widths; a line wider than the page goes on at the start of the next printed line; a new page
// begins when the page is full and at a form feed (the rest of the line goes on at the top of the
// new page). No header, footer or page numbers. Raises EPrintError; a job that fails is aborted
// where the printer allows it and ended before the error passes on.
void PrintLines(QPrinter& Printer, const std::vector<QString>& Lines, const QString& JobName);
