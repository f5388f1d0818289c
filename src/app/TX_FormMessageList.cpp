// The main window's message list: its rows and their texts, filling it from the mailbox (and
// refilling it so the selection stays with its messages), sorting, the View menu (sort, code
// page, status bar) and the list's own keys.
#include "app/TX_Form.h"

#include "app/ListAnswer.h"
#include "app/MessageConfirm.h"
#include "app/TX_FormShared.h"
#include "decode/TX_CharSet.h"
#include "mail/TX_Mail.h"
#include "platform/DisplayText.h"
#include "windows/ShownText.h"

#include "ui_TX_Form.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QTreeWidget>

#include <map>

using namespace form_detail;

namespace {

// A row of the message list: the message whose texts it shows, and the window's comparison.
class TMailViewItem : public QTreeWidgetItem {
public:
  explicit TMailViewItem(const TTarvexForm& Form) : FForm(Form) {}

  TMailMessage* Message() const { return FMessage; }
  void SetMessage(TMailMessage* Value) { FMessage = Value; }
  // Which message the row shows, as a later mailbox can tell it again: the server's unique id,
  // else the header lines. Kept as text, since the row's message may be gone by then.
  const std::string& Key() const { return FKey; }
  void SetKey(std::string Value) { FKey = std::move(Value); }

  bool operator<(const QTreeWidgetItem& Other) const override
  {
    const QTreeWidget* view = treeWidget();
    return FForm.CompareItems(this, &Other, view ? view->sortColumn() : 0) < 0;
  }

private:
  const TTarvexForm& FForm;
  TMailMessage* FMessage = nullptr;
  std::string FKey;
};

std::string RowKey(const TMailMessage& Message)
{
  return Message.Uidl().empty() ? "H" + HeaderLines(Message.Text()) : "U" + Message.Uidl();
}

int Sign(int Value)
{
  return (Value > 0) - (Value < 0);
}

}  // namespace

TMailMessage* TTarvexForm::ItemMessage(const QTreeWidgetItem* Item)
{
  const auto* row = dynamic_cast<const TMailViewItem*>(Item);
  return row ? row->Message() : nullptr;
}

QString TTarvexForm::SizeText(std::int32_t Size) const
{
  return MessageSizeText(Size);
}

QString TTarvexForm::ListText(const TMailMessage& Message, const char* Name) const
{
  return ShownHeaderField(Message.Text(), Name, FCharSet);
}

void TTarvexForm::FillMailView()
{
  if (FCreating) return;
  QTreeWidget* view = FUi->MailView;
  view->clearSelection();
  const int count = FMailBox->Count();
  while (view->topLevelItemCount() > count) delete view->takeTopLevelItem(view->topLevelItemCount() - 1);
  if (view->topLevelItemCount() < count) {
    QList<QTreeWidgetItem*> added;
    for (int i = view->topLevelItemCount(); i < count; ++i) added.append(new TMailViewItem(*this));
    view->addTopLevelItems(added);
  }

  int i = 0;
  try {
    for (; i < count; ++i) {
      auto* row = static_cast<TMailViewItem*>(view->topLevelItem(i));
      TMailMessage& message = FMailBox->Items(i);
      row->setIcon(0, FSmallImage);
      row->setText(0, ListText(message, "From:"));
      row->setText(1, ListText(message, "Subject:"));
      row->setText(2, ListText(message, "Date:"));
      row->setText(3, SizeText(message.Size()));
      row->SetMessage(&message);
      row->SetKey(RowKey(message));
    }
  } catch (...) {
    // The rows from here on may still refer to messages of a mailbox that is gone: the failed
    // row keeps the texts it got, the later ones are blanked, and none refers to a message.
    for (int j = i; j < count; ++j) {
      auto* row = static_cast<TMailViewItem*>(view->topLevelItem(j));
      row->SetMessage(nullptr);
      row->SetKey({});
      if (j > i)
        for (int column = 0; column < MailViewColumns; ++column) row->setText(column, QString());
    }
    throw;
  }
  SortMailView(FSortColumn);
}

void TTarvexForm::RefillMailView()
{
  QTreeWidget* view = FUi->MailView;
  const auto keyOf = [](const QTreeWidgetItem* Item) {
    const auto* row = dynamic_cast<const TMailViewItem*>(Item);
    return row ? row->Key() : std::string();
  };
  std::map<std::string, int> selected;  // key -> how many rows with it were selected
  for (int i = 0; i < view->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* item = view->topLevelItem(i); item->isSelected() && !keyOf(item).empty()) ++selected[keyOf(item)];
  const std::string current = keyOf(view->currentItem());
  const std::string top = keyOf(view->itemAt(0, 0));
  const int scroll = view->verticalScrollBar()->value();

  FillMailView();

  QTreeWidgetItem* currentRow = nullptr;
  QTreeWidgetItem* topRow = nullptr;
  for (int i = 0; i < view->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = view->topLevelItem(i);
    const std::string key = keyOf(item);
    if (key.empty()) continue;
    if (const auto hit = selected.find(key); hit != selected.end() && hit->second > 0) {
      --hit->second;
      item->setSelected(true);
    }
    if (!currentRow && key == current) currentRow = item;
    if (!topRow && key == top) topRow = item;
  }
  if (currentRow) view->setCurrentItem(currentRow, 0, QItemSelectionModel::NoUpdate);
  if (topRow)
    view->scrollToItem(topRow, QAbstractItemView::PositionAtTop);
  else
    view->verticalScrollBar()->setValue(scroll);
}

void TTarvexForm::SortMailView(int Column)
{
  // Always "ascending" for the view: CompareItems multiplies the direction in itself.
  FUi->MailView->sortItems(Column, Qt::AscendingOrder);
}

int TTarvexForm::CompareItems(const QTreeWidgetItem* Item1, const QTreeWidgetItem* Item2, int Column) const
{
  const TMailMessage* m1 = ItemMessage(Item1);
  const TMailMessage* m2 = ItemMessage(Item2);
  if (!m1 || !m2) return 0;
  if (Column >= 0 && Column <= 2 && (FCharSet < CharSetCP866 || FCharSet > CharSetKOI8R))
    return Sign(FCollator.compare(Item1->text(Column), Item2->text(Column))) * FSortDirect;  // the texts shown
  int result = 0;
  try {
    const auto text = [this](const std::string& a, const std::string& b) {
      return Sign(FCollator.compare(ToDisplayText(a, CharSetNoChange), ToDisplayText(b, CharSetNoChange)));
    };
    switch (Column) {
      case 0: result = text(m1->GetFrom(), m2->GetFrom()); break;
      case 1: result = text(m1->GetSubject(), m2->GetSubject()); break;
      case 2: result = text(m1->GetDate(), m2->GetDate()); break;
      case 3: result = m1->Size() > m2->Size() ? 1 : m1->Size() < m2->Size() ? -1 : 0; break;
      default: result = 0; break;
    }
  } catch (const std::exception&) {
    return result;  // a field that does not decode: the value so far, unmultiplied
  }
  return result * FSortDirect;
}

int TTarvexForm::GetSelectedNumber() const
{
  const QList<QTreeWidgetItem*> selected = FUi->MailView->selectedItems();
  if (selected.size() != 1) return -1;
  const TMailMessage* message = ItemMessage(selected.front());
  return message ? message->Number() : -1;
}

void TTarvexForm::SetCharSet(int Value)
{
  FCharSet = Value;
  FillMailView();
}

void TTarvexForm::SetSortColumn(int Value)
{
  FSortColumn = Value;
  SortMailView(Value);
}

void TTarvexForm::SetSortDirect(int Value)
{
  FSortDirect = Value;
  SortMailView(FSortColumn);
}

void TTarvexForm::ViewMenuClick()
{
  FUi->ViewStatusBarItem->setChecked(!FUi->StatusBar->isHidden());
}

void TTarvexForm::ViewStatusBarItemClick()
{
  // The item has already toggled its check: the bar shows exactly when it was not checked.
  FUi->StatusBar->setVisible(FUi->ViewStatusBarItem->isChecked());
}

void TTarvexForm::ViewSortMenuClick()
{
  for (QAction* item : FUi->ViewSortGroup->actions()) item->setChecked(item->property("Tag").toInt() == FSortColumn);
  FUi->ViewSortDirectItem->setChecked(FSortDirect == 1);
}

void TTarvexForm::ViewSortItemClick(QAction* Sender)
{
  SetSortColumn(Sender->property("Tag").toInt());
}

void TTarvexForm::ViewSortDirectItemClick()
{
  SetSortDirect(-FSortDirect);
}

void TTarvexForm::ViewCharSetMenuClick()
{
  QActionGroup* group = FUi->ViewCharSetGroup;
  // An exclusive group keeps one item checked; a stored value that matches no item checks none.
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* item : group->actions()) item->setChecked(item->property("Tag").toInt() == FCharSet);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
}

void TTarvexForm::ViewCharSetItemClick(QAction* Sender)
{
  SetCharSet(Sender->property("Tag").toInt());
}

void TTarvexForm::ViewRefreshItemClick()
{
  FillMailView();
}

void TTarvexForm::MailViewColumnClick(int Column)
{
  if (Column == FSortColumn)
    SetSortDirect(-FSortDirect);
  else
    SetSortColumn(Column);
}

void TTarvexForm::ClickItem(const char* Name)
{
  QAction* item = findChild<QAction*>(QLatin1String(Name));
  if (item && item->isEnabled()) item->trigger();
}

bool TTarvexForm::MailViewKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
  const Qt::KeyboardModifiers held = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
  if (enter && held == Qt::NoModifier) {
    FileMenuClick();
    ClickItem("FileOpenItem");
  } else if (Key == Qt::Key_Delete && held == Qt::NoModifier) {
    FileMenuClick();
    ClickItem("FileDeleteItem");
  } else if (Key == Qt::Key_F5 && held == Qt::NoModifier) {
    MailMenuClick();
    ClickItem("MailCheckItem");
  } else if (enter && held == Qt::ControlModifier) {
    FileMenuClick();
    ClickItem("FilePropertiesItem");
  } else {
    return false;
  }
  return true;
}

bool TTarvexForm::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == FUi->MailView && Event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(Event);
    if (MailViewKeyDown(key->key(), key->modifiers())) return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}
