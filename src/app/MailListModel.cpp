/*
 * Serves a flat table model whose rows hold pointers to mailbox messages. Cell texts and column
 * captions come from the two callbacks given at construction, so no row keeps any text of its own.
 * Fill rebinds the rows to a mailbox with the remove and insert notifications that views need.
 * Arrange reorders the pointers and moves the persistent indexes along with them. Message and
 * RowOf translate between rows and messages. The pointers are only as good as the mailbox last
 * passed to Fill.
 */
#include "app/MailListModel.h"

#include "app/TX_FormShared.h"
#include "mail/TX_Mail.h"

#include <algorithm>
#include <utility>

TMailListModel::TMailListModel(std::function<QString(const TMailMessage&, int)> Text,
                               std::function<QString(int)> Caption, QIcon Icon, QObject* Parent)
    : QAbstractTableModel(Parent), FText(std::move(Text)), FCaption(std::move(Caption)), FIcon(std::move(Icon))
{
}

int TMailListModel::rowCount(const QModelIndex& Parent) const
{
  // A table has no children: any valid parent gets zero rows.
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TMailListModel::columnCount(const QModelIndex& Parent) const
{
  return Parent.isValid() ? 0 : form_detail::MailViewColumns;
}

QVariant TMailListModel::data(const QModelIndex& Index, int Role) const
{
  const TMailMessage* message = Message(Index.row());
  // Message gives null for a row out of range, so an invalid index (row -1) also ends here with an
  // empty value.
  if (!message || Index.column() < 0 || Index.column() >= form_detail::MailViewColumns) return {};
  if (Role == Qt::DisplayRole) return FText(*message, Index.column());
  // Only the first column carries the icon.
  if (Role == Qt::DecorationRole && Index.column() == 0) return FIcon;
  return {};
}

QVariant TMailListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole) return {};
  if (Section < 0 || Section >= form_detail::MailViewColumns) return {};
  return FCaption(Section);
}

Qt::ItemFlags TMailListModel::flags(const QModelIndex& Index) const
{
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

TMailMessage* TMailListModel::Message(int Row) const
{
  if (Row < 0 || Row >= static_cast<int>(FRows.size())) return nullptr;
  return FRows[static_cast<std::size_t>(Row)];
}

int TMailListModel::RowOf(const TMailMessage* Message) const
{
  for (std::size_t row = 0; row < FRows.size(); ++row)
    if (FRows[row] == Message) return static_cast<int>(row);
  return -1;
}

void TMailListModel::Fill(const TMailBox& Box)
{
  // The rows are reused in place: the ones beyond the mailbox go from the end, new ones are
  // appended, and every row kept shows its new message. A row never refers to a message that
  // is gone, not even while the view hears of the change.
  const int count = Box.Count();
  const int old = static_cast<int>(FRows.size());
  const int kept = std::min(old, count);
  // Kept rows are rebound before any notification, so a view reading during beginRemoveRows or
  // beginInsertRows already sees the new messages.
  for (int i = 0; i < kept; ++i) FRows[static_cast<std::size_t>(i)] = &Box.Items(i);
  if (old > count) {
    // Doomed rows are nulled first, so a view reading them during the removal gets null from
    // Message and nothing from data. Example: with 5 old rows and 3 messages, rows 3 and 4 are
    // nulled and then removed.
    std::fill(FRows.begin() + count, FRows.end(), nullptr);
    beginRemoveRows({}, count, old - 1);
    FRows.resize(static_cast<std::size_t>(count));
    FRows.shrink_to_fit();
    endRemoveRows();
  } else if (count > old) {
    // Example: with 2 old rows and 5 messages, rows 2..4 are announced and messages 2, 3 and 4
    // appended.
    beginInsertRows({}, old, count - 1);
    FRows.reserve(static_cast<std::size_t>(count));
    for (int i = old; i < count; ++i) FRows.push_back(&Box.Items(i));
    endInsertRows();
  }
  // Kept rows may now show other messages, so their whole width is reported changed. Appended rows
  // need no signal beyond the insertion.
  if (kept > 0) emit dataChanged(index(0, 0), index(kept - 1, form_detail::MailViewColumns - 1));
}

void TMailListModel::Arrange(const std::vector<int>& Order)
{
  // Order must list each current row once; one of another length is ignored.
  if (Order.size() != FRows.size()) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // newRow inverts Order. Order {2, 0, 1} takes old rows 2, 0 and 1 in turn and gives newRow {1,
  // 2, 0}: the new row of each old one.
  std::vector<int> newRow(Order.size());
  std::vector<TMailMessage*> rows(Order.size());
  for (std::size_t i = 0; i < Order.size(); ++i) {
    rows[i] = FRows[static_cast<std::size_t>(Order[i])];
    newRow[static_cast<std::size_t>(Order[i])] = static_cast<int>(i);
  }
  FRows = std::move(rows);
  // The persistent indexes (selection, current row) still name old rows. Each is mapped through
  // newRow to its message's new row, with its column kept, between the two layout signals.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before)
    after.append(index.isValid() && index.row() < static_cast<int>(newRow.size())
                     ? createIndex(newRow[static_cast<std::size_t>(index.row())], index.column())
                     : QModelIndex());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
