// The main window's message list: its rows and their texts, filling it from the mailbox (and
// refilling it so the selection stays with its messages), sorting, the View menu (sort, code
// page, status bar).
#include "app/TX_Form.h"

#include "app/ListAnswer.h"
#include "app/MailListModel.h"
#include "app/MessageConfirm.h"
#include "app/TX_FormShared.h"
#include "decode/TX_CharSet.h"
#include "mail/TX_Mail.h"
#include "platform/DisplayText.h"
#include "windows/ShownText.h"

#include "ui_TX_Form.h"

#include <QActionGroup>
#include <QScrollBar>
#include <QCoreApplication>
#include <QStatusBar>
#include <QTreeView>

#include <algorithm>
#include <map>

using namespace form_detail;

namespace {

// Which message a row shows, as a later mailbox can tell it again: the server's unique id, else
// the header lines.
std::string RowKey(const TMailMessage& Message)
{
  return Message.Uidl().empty() ? "H" + HeaderLines(Message.Text()) : "U" + std::string(Message.Uidl());
}

int Sign(int Value)
{
  return (Value > 0) - (Value < 0);
}

const char* const ColumnFields[] = {"From:", "Subject:", "Date:"};

// A stable sort of Order by Less that stops for Pause every few hundred comparisons (a merge
// sort of short runs); false when Pause said to give up.
template <typename TLess, typename TPause>
bool SortInPieces(std::vector<int>& Order, TLess Less, TPause Pause)
{
  constexpr std::size_t Run = 128;
  const std::size_t count = Order.size();
  for (std::size_t first = 0; first < count; first += Run) {
    std::stable_sort(Order.begin() + static_cast<std::ptrdiff_t>(first),
                     Order.begin() + static_cast<std::ptrdiff_t>(std::min(count, first + Run)), Less);
    if (!Pause()) return false;
  }
  std::vector<int> merged(count);
  for (std::size_t width = Run; width < count; width *= 2) {
    for (std::size_t first = 0; first < count; first += 2 * width) {
      std::size_t left = first, out = first;
      const std::size_t middle = std::min(count, first + width), end = std::min(count, first + 2 * width);
      std::size_t right = middle;
      while (left < middle && right < end) {
        // Equal rows keep their order: the left one goes first.
        merged[out++] = Less(Order[right], Order[left]) ? Order[right++] : Order[left++];
        if (out % 256 == 0 && !Pause()) return false;
      }
      while (left < middle) merged[out++] = Order[left++];
      while (right < end) merged[out++] = Order[right++];
    }
    Order.swap(merged);
  }
  return true;
}

}  // namespace

TMailMessage* TTarvexForm::RowMessage(int Row) const
{
  return FMailList->Message(Row);
}

int TTarvexForm::MessageRow(const TMailMessage* Message) const
{
  return Message ? FMailList->RowOf(Message) : -1;
}

QString TTarvexForm::SizeText(std::int32_t Size) const
{
  return MessageSizeText(Size);
}

QString TTarvexForm::ListText(const TMailMessage& Message, const char* Name) const
{
  return ShownHeaderField(Message.Text(), Name, FCharSet);
}

QString TTarvexForm::ColumnText(const TMailMessage& Message, int Column) const
{
  if (Column >= 0 && Column <= 2) return ListText(Message, ColumnFields[Column]);
  return Column == 3 ? SizeText(Message.Size()) : QString();
}

QString TTarvexForm::ColumnCaption(int Column) const
{
  switch (Column) {
    case 0: return tr("Sender");
    case 1: return tr("Subject");
    case 2: return tr("Date");
    case 3: return tr("Size");
    default: return {};
  }
}

bool TTarvexForm::ListBreak(QElapsedTimer& Slice, int Generation) const
{
  if (Slice.elapsed() >= ListSliceMs) {
    // Input waits for the end of the work; timers, requests of later copies and painting go on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Slice.restart();
  }
  return Generation == FListGeneration;
}

std::vector<int> TTarvexForm::SelectedRows() const
{
  std::vector<int> rows;
  const QItemSelectionModel* selection = FUi->MailView->selectionModel();
  if (!selection) return rows;
  for (const QItemSelectionRange& range : selection->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TTarvexForm::SelectRows(const std::vector<int>& Rows)
{
  QItemSelection selection;
  for (std::size_t i = 0; i < Rows.size();) {
    std::size_t j = i;
    while (j + 1 < Rows.size() && Rows[j + 1] == Rows[j] + 1) ++j;
    selection.select(FMailList->index(Rows[i], 0), FMailList->index(Rows[j], MailViewColumns - 1));
    i = j + 1;
  }
  if (!selection.isEmpty()) FUi->MailView->selectionModel()->select(selection, QItemSelectionModel::Select);
}

void TTarvexForm::FillMailView()
{
  if (FCreating) return;
  ++FListGeneration;
  // Rows are reused in place: the one that has the focus keeps it; nothing stays selected.
  FUi->MailView->selectionModel()->clearSelection();
  FMailList->Fill(*FMailBox);
  FRowsInMailboxOrder = true;
  SortMailView(FSortColumn);
}

TTarvexForm::TListPlace TTarvexForm::RememberListPlace() const
{
  TListPlace place;
  const QTreeView* view = FUi->MailView;
  const auto keyOf = [this](int Row) {
    const TMailMessage* message = RowMessage(Row);
    return message ? RowKey(*message) : std::string();
  };
  for (const int row : SelectedRows())
    if (std::string key = keyOf(row); !key.empty()) ++place.selected[key];
  place.current = keyOf(view->currentIndex().row());
  place.top = keyOf(view->indexAt(QPoint(0, 0)).row());
  place.scroll = view->verticalScrollBar()->value();
  return place;
}

bool TTarvexForm::SortedOrderStillHolds(const TMailBox& Previous) const
{
  const int count = FMailBox->Count();
  if (FSorted.column != FSortColumn || FSorted.direct != FSortDirect || FSorted.charSet != FCharSet ||
      Previous.Count() != count || FMailList->rowCount() != count || FSorted.order.size() != static_cast<std::size_t>(count))
    return false;
  for (int row = 0; row < count; ++row) {
    const int index = FSorted.order[static_cast<std::size_t>(row)];
    if (index < 0 || index >= count || FMailList->Message(row) != &Previous.Items(index)) return false;
  }
  // A text that is the very same string is the same text (a check shares the texts of the
  // messages it knows).
  for (int i = 0; i < count; ++i) {
    const TMailMessage &now = FMailBox->Items(i), &before = Previous.Items(i);
    if (&now.Text() != &before.Text() || now.Size() != before.Size()) return false;
  }
  return true;
}

void TTarvexForm::RefillMailView(TListPlace Place, const TMailBox* Previous)
{
  QTreeView* view = FUi->MailView;
  const auto keyOf = [this](int Row) {
    const TMailMessage* message = RowMessage(Row);
    return message ? RowKey(*message) : std::string();
  };
  std::map<std::string, int>& selected = Place.selected;
  const std::string& current = Place.current;
  const std::string& top = Place.top;
  const int scroll = Place.scroll;

  if (Previous && !FCreating && SortedOrderStillHolds(*Previous)) {
    ++FListGeneration;
    FUi->MailView->selectionModel()->clearSelection();
    FMailList->Fill(*FMailBox);
    FMailList->Arrange(FSorted.order);
    FRowsInMailboxOrder = false;
  } else {
    FillMailView();
  }
  const int generation = FListGeneration;

  std::vector<int> selectRows;
  int currentRow = -1, topRow = -1;
  if (!selected.empty() || !current.empty() || !top.empty()) {
    QElapsedTimer slice;
    slice.start();
    for (int row = 0; row < FMailList->rowCount(); ++row) {
      if (row % 256 == 255 && !ListBreak(slice, generation)) return;  // a later fill put its own rows there
      const std::string key = keyOf(row);
      if (key.empty()) continue;
      if (const auto hit = selected.find(key); hit != selected.end() && hit->second > 0) {
        --hit->second;
        selectRows.push_back(row);
      }
      if (currentRow < 0 && key == current) currentRow = row;
      if (topRow < 0 && key == top) topRow = row;
    }
  }
  SelectRows(selectRows);
  if (currentRow >= 0) view->selectionModel()->setCurrentIndex(FMailList->index(currentRow, 0), QItemSelectionModel::NoUpdate);
  if (topRow >= 0)
    view->scrollTo(FMailList->index(topRow, 0), QAbstractItemView::PositionAtTop);
  else
    view->verticalScrollBar()->setValue(scroll);
}

void TTarvexForm::SortMailView(int Column)
{
  const int generation = ++FListGeneration;
  // Where each row's message is in the mailbox before this sort: known after a fill, or from
  // the sort before.
  std::vector<int> before;
  if (FRowsInMailboxOrder) {
    before.resize(static_cast<std::size_t>(FMailList->rowCount()));
    for (std::size_t row = 0; row < before.size(); ++row) before[row] = static_cast<int>(row);
  } else if (FSorted.order.size() == static_cast<std::size_t>(FMailList->rowCount())) {
    before = std::move(FSorted.order);
  }
  FSorted = {};
  const int count = FMailList->rowCount();
  if (count < 2 || Column < 0 || Column > 3) return;
  QElapsedTimer slice;
  slice.start();
  const auto pause = [&] { return ListBreak(slice, generation); };
  const int direct = FSortDirect;
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  bool sorted = false;
  if (Column == 3) {
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row)
      if (const TMailMessage* message = RowMessage(row)) sizes[static_cast<std::size_t>(row)] = message->Size();
    sorted = SortInPieces(
        order,
        [&](int a, int b) {
          const std::int64_t sa = sizes[std::size_t(a)], sb = sizes[std::size_t(b)];
          return ((sa > sb) - (sa < sb)) * direct < 0;
        },
        pause);
  } else {
    // The texts CompareItems compares, each read once, compared as it compares them. They are
    // kept one after another in one string: a string of its own for each of many thousands of
    // rows would cost an allocation each and a long stall to free them all.
    QString texts;
    std::vector<qsizetype> ends(static_cast<std::size_t>(count) + 1, 0);
    for (int row = 0; row < count; ++row) {
      if (row % 64 == 63 && !pause()) return;
      if (const TMailMessage* message = RowMessage(row)) texts += SortText(*message, Column);
      ends[static_cast<std::size_t>(row) + 1] = texts.size();
    }
    const auto text = [&](int row) {
      const qsizetype start = ends[static_cast<std::size_t>(row)];
      return QStringView(texts).mid(start, ends[static_cast<std::size_t>(row) + 1] - start);
    };
    sorted = SortInPieces(
        order, [&](int a, int b) { return Sign(FCollator.compare(text(a), text(b))) * direct < 0; }, pause);
  }
  if (!sorted) return;
  FMailList->Arrange(order);
  FRowsInMailboxOrder = false;
  if (before.empty()) return;
  for (int& row : order) row = before[static_cast<std::size_t>(row)];
  FSorted = {std::move(order), Column, FSortDirect, FCharSet};
}

QString TTarvexForm::SortText(const TMailMessage& Message, int Column) const
{
  if (FCharSet < CharSetCP866 || FCharSet > CharSetKOI8R) return ListText(Message, ColumnFields[Column]);  // the text shown
  try {
    return ToDisplayText(GetHeaderField(Message.Text(), ColumnFields[Column]), CharSetNoChange);
  } catch (const std::exception&) {
    return ToDisplayText(GetRawHeaderField(Message.Text(), ColumnFields[Column]), CharSetNoChange);
  }
}

int TTarvexForm::CompareItems(int Row1, int Row2, int Column) const
{
  const TMailMessage* m1 = RowMessage(Row1);
  const TMailMessage* m2 = RowMessage(Row2);
  if (!m1 || !m2) return 0;
  if (Column >= 0 && Column <= 2 && (FCharSet < CharSetCP866 || FCharSet > CharSetKOI8R))
    return Sign(FCollator.compare(ListText(*m1, ColumnFields[Column]), ListText(*m2, ColumnFields[Column]))) *
           FSortDirect;  // the texts shown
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
  const std::vector<int> rows = SelectedRows();
  if (rows.size() != 1) return -1;
  const TMailMessage* message = RowMessage(rows.front());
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
