#pragma once
// The journal page's records as a table model: read a page at a time as the view scrolls
// down to them, in the order and through the filter the database applies, so that a register
// of any size opens with its first screenful.
#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "config/CardRegister.h"

namespace tarvik::app {

class JournalModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // How many records one read brings.
  static constexpr int PageRows = 200;
  // A filter that looks through the texts of every record is counted this many records (by
  // the order they were begun in) at a time, between the operator's keystrokes.
  static constexpr int64_t CountPart = 10000;
  static constexpr int ResultColumn = 7;
  static constexpr int HolderColumn = 6;

  explicit JournalModel(QObject* parent = nullptr);

  // The icons "Результат" marks a failed and an unfinished record with.
  void SetIcons(const QIcon& failed, const QIcon& unfinished);

  // Reads afresh from the first record of `reg` matching `filter`, in the model's order: the
  // first page, and how many there are (a filter that looks through the texts counts on
  // afterwards, a part at a time, until Counted). Empty, or the error text (the model is
  // then empty).
  QString Reload(CardRegister* reg, const RegisterFilter& filter);
  void Clear();

  // The records matching the filter, read or not; once counted.
  int64_t Total() const { return total_; }
  bool Counting() const { return counting_; }
  const RegisterRecord& Record(int row) const { return rows_[static_cast<size_t>(row)]; }
  const RegisterFilter& Filter() const { return filter_; }
  const RegisterOrder& Order() const { return order_; }
  // Reads on until the record `id` is among the rows or `most` rows are: its row, or -1.
  int FetchUntil(int64_t id, int most);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  // A click on a column's header: the order is kept, and the page reads again in it.
  void sort(int column, Qt::SortOrder order) override;

 signals:
  // The order changed: the records are to be read again.
  void OrderChanged();
  // A page could not be read, or the count failed; no more are asked for until the records
  // are read again.
  void Failed(const QString& error);
  // The count begun by Reload is done: Total() is how many there are.
  void Counted();

 private:
  QString Append(int64_t offset);
  void CountOn();
  void StopCounting();

  CardRegister* reg_ = nullptr;
  RegisterFilter filter_;
  RegisterOrder order_;
  std::vector<RegisterRecord> rows_;
  // A record begun by another desk since the first page moves the later ones down: a record
  // already shown is not shown twice.
  std::unordered_set<int64_t> ids_;
  int64_t total_ = 0;
  int64_t read_ = 0;    // the records the reads went past, shown or not
  bool ended_ = false;  // a read came back short: there are no more
  bool failed_ = false;
  // The count under way: the records up to countedTo_ of those up to countTop_.
  bool counting_ = false;
  int64_t counted_ = 0, countedTo_ = 0, countTop_ = 0;
  QTimer countNext_;
  QIcon failedIcon_, unfinishedIcon_;
};

// The page's columns, as their headers read.
inline constexpr const char* JournalColumns[] = {"Время (UTC)", "Станция", "Оператор", "Операция",
                                                 "UID",         "Номер",   "Владелец", "Результат"};

}  // namespace tarvik::app
