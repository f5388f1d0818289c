// The rows of the main window's message list: one message of the mailbox each, in the order the
// list shows them. The texts of a row are made when the view asks for them (it asks only for
// the rows it shows), so a mailbox of many thousands of messages costs the list one pointer a
// row.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <functional>
#include <vector>

class TMailBox;
class TMailMessage;

class TMailListModel : public QAbstractTableModel {
  Q_OBJECT

public:
  // Text gives the text of a column of a row's message; Captions the columns' captions.
  TMailListModel(std::function<QString(const TMailMessage&, int Column)> Text, std::function<QString(int Column)> Caption,
                 QIcon Icon, QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // The message a row shows; null for a row out of range or one that refers to none.
  TMailMessage* Message(int Row) const;
  // The row that shows Message, or -1.
  int RowOf(const TMailMessage* Message) const;
  // Row i shows message i of Box: rows are kept (and the current row with them), dropped from
  // the end or appended.
  void Fill(const TMailBox& Box);
  // Puts the rows in a new order: row i shows what row Order[i] showed. The selection and the
  // current row move with their rows.
  void Arrange(const std::vector<int>& Order);

private:
  std::function<QString(const TMailMessage&, int)> FText;
  std::function<QString(int)> FCaption;
  QIcon FIcon;
  std::vector<TMailMessage*> FRows;
};
