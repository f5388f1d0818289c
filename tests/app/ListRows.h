// The rows of the main window's message list as a test reads and selects them: row numbers
// from the top, texts as the list shows them.
#pragma once

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QString>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace list_rows {

inline int RowCount(const QTreeView& View)
{
  return View.model()->rowCount();
}

inline QString RowText(const QTreeView& View, int Row, int Column)
{
  return View.model()->index(Row, Column).data().toString();
}

// Selects the whole row (as a click does), without touching the others.
inline void SelectRow(QTreeView& View, int Row)
{
  View.selectionModel()->select(View.model()->index(Row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

inline bool RowSelected(const QTreeView& View, int Row)
{
  return View.selectionModel()->isSelected(View.model()->index(Row, 0));
}

// The selected rows, from the top.
inline std::vector<int> SelectedRows(const QTreeView& View)
{
  std::vector<int> rows;
  for (int row = 0; row < RowCount(View); ++row)
    if (RowSelected(View, row)) rows.push_back(row);
  return rows;
}

inline void SetCurrentRow(QTreeView& View, int Row)
{
  View.selectionModel()->setCurrentIndex(View.model()->index(Row, 0), QItemSelectionModel::NoUpdate);
}

inline int CurrentRow(const QTreeView& View)
{
  return View.currentIndex().row();
}

// The row at the top of the view's visible part.
inline int TopRow(const QTreeView& View)
{
  return View.indexAt(QPoint(0, 0)).row();
}

}  // namespace list_rows
