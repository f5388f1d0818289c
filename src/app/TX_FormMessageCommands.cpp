// The main window's commands on messages: open, save, print, delete and properties, each over a
// session of its own that first confirms the message is still the one chosen; the enabling of
// their menu items.
#include "app/TX_Form.h"

#include "app/MessageConfirm.h"
#include "app/MessageOutput.h"
#include "app/StageFailure.h"
#include "app/TX_Consts.h"
#include "app/TX_FormShared.h"
#include "decode/TX_CharSet.h"
#include "mail/TX_Mail.h"
#include "platform/DisplayText.h"
#include "platform/FormatText.h"
#include "platform/Terminate.h"
#include "windows/ShownText.h"
#include "windows/TX_MsgBox.h"
#include "windows/TX_Properties.h"
#include "windows/TX_Source.h"

#include "ui_TX_Form.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTreeView>

#include <algorithm>

using namespace form_detail;

namespace {

// The hourglass while a message is written or printed; the normal cursor again on every way out.
class TWaitCursor {
public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

void TTarvexForm::SetSaveDialog(std::function<QString(const QString& FileName)> Dialog)
{
  FSaveDialog = std::move(Dialog);
}

void TTarvexForm::SetPrintDialog(std::function<bool(QPrinter& Printer)> Dialog)
{
  FPrintDialog = std::move(Dialog);
}

void TTarvexForm::EnableCommandItems(QAction* Open, QAction* Save, QAction* Print, QAction* Delete,
                                     QAction* Properties)
{
  const bool one = GetSelectedNumber() != -1;
  const bool any = !SelectedRows().empty();
  Open->setEnabled(FBusy == 0 && one);
  Save->setEnabled(FBusy == 0 && one);
  Print->setEnabled(FBusy == 0 && one);
  Delete->setEnabled(FBusy == 0 && any);
  Properties->setEnabled(one);
}

void TTarvexForm::FileMenuClick()
{
  Ui::TTarvexForm& ui = *FUi;
  EnableCommandItems(ui.FileOpenItem, ui.FileSaveItem, ui.FilePrintItem, ui.FileDeleteItem, ui.FilePropertiesItem);
}

void TTarvexForm::PopupMenuPopup()
{
  Ui::TTarvexForm& ui = *FUi;
  EnableCommandItems(ui.PopupOpenItem, ui.PopupSaveItem, ui.PopupPrintItem, ui.PopupDeleteItem,
                     ui.PopupPropertiesItem);
}

const TMailMessage* TTarvexForm::WholeMessage(int Number)
{
  const TMailMessage* message = FindMessage(Number);
  if (!message || message->Retrieved()) return message;
  if (!RetrieveMessage(Number)) return nullptr;
  return FindMessage(Number);  // the retrieval let other work run: found again by its number
}

void TTarvexForm::WithPrintingStatus(const std::function<void()>& Output)
{
  SetStatusText(Tr(SPrinting));
  try {
    TWaitCursor wait;
    Output();
  } catch (...) {
    SetStatusText({});
    throw;
  }
  SetStatusText({});
}

TMailMessage* TTarvexForm::FindMessage(int Number)
{
  const int index = FMailBox->IndexOfNumber(Number);
  if (index != -1) return &FMailBox->Items(index);
  if (Number != -1) ShowState(Tr(SOpenFailed), -2);
  return nullptr;
}

std::string TTarvexForm::CommandText(const std::string& Text) const
{
  return ConvertCharSet(Text, FCharSet, CharSetWin1251);
}

bool TTarvexForm::RetrieveMessage(int Number)
{
  const int chosen = FMailBox->IndexOfNumber(Number);
  if (FBusy != 0 || !FOptions || chosen == -1) return false;
  const TMessageMark mark = MarkOf(FMailBox->Items(chosen));
  TBusyHold busy(FBusy, [this] { UpdateCommandItems(); });
  bool result = false;
  bool box = false;  // the failure box, in every case or as the settings say
  {
    TSessionHold session;
    if (ConnectSession(*session)) {
      // Another mail program may have changed the mailbox since the check: the number is used
      // only once the server has confirmed that it still names this message (or names it now).
      const TConfirmed where = ConfirmMessages(*session, {mark}).front();
      TSharedText text;  // held once, by the session and then by the message
      if (where.where == TWhere::Gone) {
        RemoveGoneMessage(Number);
        ShowState(Tr(SMessageGone), -2);
        box = true;
      } else if (where.where == TWhere::Unknown) {
        ShowState(Tr(SOpenUnconfirmed), -2);
        box = FOptions->MessageBox;
      } else if (!session->Retr(where.number, text, FMailBox->Items(chosen).Size()) ||
                 FMailBox->IndexOfNumber(Number) == -1) {
        // The mailbox cannot change while FBusy is held; the message is found again all the same.
        ShowState(StageFailure(Tr(SOpenFailed), *session), -2);
        box = FOptions->MessageBox;
      } else {
        TMailMessage& message = FMailBox->Items(FMailBox->IndexOfNumber(Number));
        message.SetText(std::move(text));
        message.SetRetrieved(true);
        ShowState({}, FMailBox->Count());
        result = true;
      }
    }
    session.Close();
  }
  // A command that the machine's sleep cut short failed in nothing the user should hear of.
  if (box && !Terminating() && !WaitsSuspended()) BusyMsgBox(QString::fromStdString(FStatusText + "."), MB_ICONWARNING);
  return result;
}

void TTarvexForm::RemoveGoneMessage(int Number)
{
  const int index = FMailBox->IndexOfNumber(Number);
  if (index == -1) return;
  TListPlace place = RememberListPlace();
  if (const auto found = std::lower_bound(FNewMessages.begin(), FNewMessages.end(), &FMailBox->Items(index));
      found != FNewMessages.end() && *found == &FMailBox->Items(index))
    FNewMessages.erase(found);
  FMailBox->Delete(index);
  RefillMailView(std::move(place));
}

std::string TTarvexForm::MessageName(const TMailMessage& Message) const
{
  return FormatText(Tr(SMessageName), {ListText(Message, "Subject:").toStdString()});
}

bool TTarvexForm::OpenMessage(int Number)
{
  const TMailMessage* message = WholeMessage(Number);
  if (!message) return false;
  ShowSource(message->SharedText(), FCharSet);  // shared: a large message is not copied
  return true;
}

bool TTarvexForm::SaveMessage(int Number)
{
  const TMailMessage* message = FindMessage(Number);
  if (!message) return false;
  const QString preset = SaveFileName(ShownHeaderField(message->Text(), "Subject:", FCharSet));
  QString fileName;
  if (FSaveDialog) {
    fileName = FSaveDialog(preset);
  } else {
    const std::unique_ptr<QFileDialog> dialog =
        CreateSaveDialog(this, FSaveFolder.isEmpty() ? QDir::homePath() : FSaveFolder, preset);
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
      fileName = dialog->selectedFiles().front();
      FSaveFolder = QFileInfo(fileName).absolutePath();
    }
  }
  if (fileName.isEmpty()) return false;

  // The dialog let other work run, a check among it: the mailbox may be another one now.
  message = WholeMessage(Number);
  if (!message) return false;
  WithPrintingStatus([&] { WriteMessageFile(fileName, CommandText(message->Text())); });
  return true;
}

bool TTarvexForm::PrintMessage(int Number)
{
  if (!FindMessage(Number)) return false;
  QPrinter printer(QPrinter::HighResolution);
  bool accepted = false;
  if (FPrintDialog) {
    accepted = FPrintDialog(printer);
  } else {
    QPrintDialog dialog(&printer, this);
    // Printing into a PDF file is Linux's usual destination, the only one without a printer.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    accepted = dialog.exec() == QDialog::Accepted;
  }
  if (!accepted) return false;

  // As after the save dialog: the message is found again by its number.
  const TMailMessage* message = WholeMessage(Number);
  if (!message) return false;
  WithPrintingStatus([&] {
    const QString text = ToDisplayText(CommandText(message->Text()), FCharSet);
    const QString job = ShownHeaderField(message->Text(), "Subject:", FCharSet);
    PrintLines(printer, SplitLines(text), job);
  });
  return true;
}

bool TTarvexForm::ConfirmDelete(int Count)
{
  const char* question = Count <= 1 ? SDeleteOne : SDeleteMany;
  return MsgBox(QTr(question), windowTitle(), MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

namespace {

// "a", "b", "c" and N more: the first few of the names, for a status line.
std::string NameList(const std::vector<std::string>& Names)
{
  constexpr std::size_t shown = 3;
  std::string list;
  for (std::size_t i = 0; i < Names.size() && i < shown; ++i) list += (i ? ", " : "") + Names[i];
  if (Names.size() <= shown) return list;
  return FormatText(Tr(SMessageNamesMore), {list, static_cast<int>(Names.size() - shown)});
}

}  // namespace

bool TTarvexForm::DeleteMessages(const std::vector<int>& Numbers)
{
  if (FBusy != 0 || !FOptions) return false;
  TBusyHold busy(FBusy, [this] { UpdateCommandItems(); });  // no check starts while the question is open
  if (!ConfirmDelete(static_cast<int>(Numbers.size()))) return false;

  bool result = false;
  bool box = false;  // the end state's box, in every case or as the settings say
  {
    TSessionHold session;
    if (!ConnectSession(*session)) return false;  // the state says why; no box
    ShowState(Tr(SDeleting), -1);
    // Each message is deleted under the number the server confirms for it now; one that is no
    // longer there or that the server cannot confirm is not touched (nor is any other).
    std::vector<TConfirmed> where(Numbers.size());
    {
      std::vector<TMessageMark> marks;
      std::vector<std::size_t> marked;
      for (std::size_t i = 0; i < Numbers.size(); ++i) {
        const int index = FMailBox->IndexOfNumber(Numbers[i]);
        if (index == -1) continue;  // nothing known of it, so nothing to confirm it by
        marks.push_back(MarkOf(FMailBox->Items(index)));
        marked.push_back(i);
      }
      const std::vector<TConfirmed> confirmed = ConfirmMessages(*session, marks);
      for (std::size_t k = 0; k < marked.size(); ++k) where[marked[k]] = confirmed[k];
    }
    std::vector<std::string> gone, unconfirmed;  // names, from the bottom of the list up
    try {
      bool all = true;
      for (std::size_t i = Numbers.size(); i-- > 0 && all;) {
        const int index = FMailBox->IndexOfNumber(Numbers[i]);
        const std::string name = index == -1 ? std::to_string(Numbers[i]) : MessageName(FMailBox->Items(index));
        switch (where[i].where) {
          case TWhere::Gone:
            if (index != -1) FMailBox->Delete(index);
            gone.push_back(name);
            break;
          case TWhere::Unknown: unconfirmed.push_back(name); break;
          case TWhere::Here:
          case TWhere::Moved:
            if (session->Dele(where[i].number)) {
              if (index != -1) FMailBox->Delete(index);
            } else {
              ShowState(Tr(SDeleteFailed), -2);
              all = false;
            }
            break;
        }
        FillMailView();  // the list shrinks one line at a time
      }
      if (all && gone.empty() && unconfirmed.empty()) {
        result = true;
        ShowState({}, FMailBox->Count());
      } else if (all) {
        std::string text;
        if (Numbers.size() == 1) {
          text = Tr(gone.empty() ? SDeleteUnconfirmed : SMessageGone);
        } else {
          if (!gone.empty()) text = FormatText(Tr(SMessagesGone), {NameList(gone)});
          if (!unconfirmed.empty())
            text += (text.empty() ? "" : "; ") + FormatText(Tr(SMessagesUnconfirmed), {NameList(unconfirmed)});
        }
        ShowState(text, unconfirmed.empty() ? FMailBox->Count() : -2);
        box = true;  // the user is told what was not done, whatever the settings
      } else {
        box = FOptions->MessageBox;
      }
    } catch (...) {
      FMailBox->Renumber();
      throw;
    }
    // The server numbers the rest 1.. once QUIT has removed the deleted ones.
    FMailBox->Renumber();
    session.Close();
  }
  if (box && !Terminating() && !WaitsSuspended()) MsgBox(QString::fromStdString(FStatusText + "."), windowTitle(), MB_ICONWARNING);
  return result;
}

void TTarvexForm::FileOpenItemClick()
{
  OpenMessage(GetSelectedNumber());
}

void TTarvexForm::FileSaveItemClick()
{
  SaveMessage(GetSelectedNumber());
}

void TTarvexForm::FilePrintItemClick()
{
  PrintMessage(GetSelectedNumber());
}

void TTarvexForm::FileDeleteItemClick()
{
  // The selected messages in the order the list shows them, from the top.
  std::vector<int> numbers;
  for (const int row : SelectedRows())
    if (const TMailMessage* message = RowMessage(row)) numbers.push_back(message->Number());
  DeleteMessages(numbers);
  SelectCurrentRow();  // the keyboard's row is the one the next command acts on
}

void TTarvexForm::FilePropertiesItemClick()
{
  const int index = FMailBox->IndexOfNumber(GetSelectedNumber());
  if (index == -1) return;
  const std::string text = FMailBox->Items(index).Text();  // the dialog's own copy
  ShowProperties(text, frameGeometry().topLeft());
}

void TTarvexForm::MailViewDblClick()
{
  OpenMessage(GetSelectedNumber());
}
