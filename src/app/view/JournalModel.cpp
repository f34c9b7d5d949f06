#include "app/view/JournalModel.h"

#include <QBrush>
#include <QColor>
#include <QStringList>
#include <algorithm>
#include <iterator>

#include "journal/RegisterText.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString HolderTip(const RegisterHolder& h) {
  QStringList parts;
  for (const std::string* t : {&h.Name, &h.Department, &h.PersonnelNo, &h.Note})
    if (!t->empty()) parts << Q(*t);
  return parts.join("\n");
}

// What a record's row says at a glance: a job that failed, and one never completed (the
// card may have been written), stand out by colour and icon.
enum class Mark { None, Failed, Unfinished };

Mark MarkOf(RecordResult result) {
  switch (result) {
    case RecordResult::Failed:
      return Mark::Failed;
    case RecordResult::Incomplete:
    case RecordResult::Unconfirmed:
      return Mark::Unfinished;
    default:
      return Mark::None;
  }
}

// The texts of a record's row; the time to the second (the row shows it to the minute).
QString Cell(const RegisterRecord& r, int column) {
  switch (column) {
    case 0:
      return Q(r.TimeUtc).left(19).replace('T', ' ');
    case 1:
      return Q(r.Station);
    case 2:
      return Q(r.User);
    case 3:
      return Q(journal::JobTitle(r.Job));
    case 4:
      return Q(r.Uid);
    case 5:
      return r.Number ? Q(r.Number->Number) : QString();
    case 6:
      return Q(r.Holder.Name);
    default:
      return Q(r.Outcome);
  }
}

constexpr RegisterColumn SortColumns[] = {
    RegisterColumn::Time, RegisterColumn::Station, RegisterColumn::User,   RegisterColumn::Job,
    RegisterColumn::Uid,  RegisterColumn::Number,  RegisterColumn::Holder, RegisterColumn::Result};

}  // namespace

JournalModel::JournalModel(QObject* parent) : QAbstractTableModel(parent) {
  countNext_.setSingleShot(true);
  countNext_.setInterval(0);
  connect(&countNext_, &QTimer::timeout, this, [this] { CountOn(); });
}

void JournalModel::SetIcons(const QIcon& failed, const QIcon& unfinished) {
  failedIcon_ = failed;
  unfinishedIcon_ = unfinished;
}

void JournalModel::Clear() {
  StopCounting();
  beginResetModel();
  rows_.clear();
  ids_.clear();
  total_ = read_ = 0;
  ended_ = failed_ = false;
  endResetModel();
}

void JournalModel::StopCounting() {
  countNext_.stop();
  counting_ = false;
}

QString JournalModel::Reload(CardRegister* reg, const RegisterFilter& filter) {
  Clear();
  reg_ = reg;
  filter_ = filter;
  if (reg_ == nullptr) return {};
  // The first page first: when it is all there is, it is the count too, and a filter that
  // keeps few records is looked for through the register once, not twice.
  total_ = -1;
  QString error = Append(0);
  if (error.isEmpty() && !ended_) {
    if (filter_.Text.empty() && filter_.Holder.empty()) {
      // Counted by the database's indexes at once.
      const RegisterResult<int64_t> total = reg_->Count(filter_);
      if (total)
        total_ = std::max(*total.Value, read_);
      else
        error = Q(total.Error);
    } else {
      // The texts of every record are looked through: up to the newest record there is now,
      // a part at a time, the page answering keystrokes in between.
      RegisterQuery newest;
      newest.Limit = 1;
      error = Q(reg_->ForEach(newest, [this](RegisterRecord& r) {
        countTop_ = r.Id;
        return false;
      }));
      counted_ = countedTo_ = 0;
      counting_ = error.isEmpty();
      if (counting_) countNext_.start();
    }
  }
  if (!error.isEmpty()) {
    Clear();
    failed_ = true;
  }
  return error;
}

QString JournalModel::Append(int64_t offset) {
  RegisterQuery query;
  query.Filter = filter_;
  query.Order = order_;
  query.Offset = offset;
  query.Limit = PageRows;
  std::vector<RegisterRecord> page;
  int64_t seen = 0;
  const std::string error = reg_->ForEach(query, [&](RegisterRecord& r) {
    ++seen;
    if (ids_.insert(r.Id).second) page.push_back(std::move(r));
    return true;
  });
  if (!error.empty()) {
    failed_ = true;
    return Q(error);
  }
  read_ += seen;
  // Fewer than asked for: that was the last of them (fewer than counted when some were
  // deleted since).
  if (seen < PageRows) {
    ended_ = true;
    total_ = read_;
    if (counting_) {
      StopCounting();
      emit Counted();
    }
  }
  if (!page.empty()) {
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (RegisterRecord& r : page) rows_.push_back(std::move(r));
    endInsertRows();
  }
  return {};
}

int JournalModel::FetchUntil(int64_t id, int most) {
  while (true) {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].Id == id) return static_cast<int>(i);
    if (rowCount() >= most || !canFetchMore({})) return -1;
    fetchMore({});
  }
}

int JournalModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(std::size(JournalColumns));
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const RegisterRecord& r = Record(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return column == 0 ? Cell(r, 0).left(16) : Cell(r, column);
    case Qt::ToolTipRole:
      // A column narrowed to fit the window still tells all on hovering.
      return column == HolderColumn ? HolderTip(r.Holder) : Cell(r, column);
    case Qt::BackgroundRole:
      switch (MarkOf(r.Result)) {
        case Mark::Failed:
          return QBrush(QColor(0xF8, 0xD7, 0xDA));
        case Mark::Unfinished:
          return QBrush(QColor(0xFF, 0xEC, 0xB3));
        case Mark::None:
          return {};
      }
      return {};
    case Qt::DecorationRole:
      if (column != ResultColumn) return {};
      switch (MarkOf(r.Result)) {
        case Mark::Failed:
          return failedIcon_;
        case Mark::Unfinished:
          return unfinishedIcon_;
        case Mark::None:
          return {};
      }
      return {};
    default:
      return {};
  }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole) ||
      section < 0 || section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromUtf8(JournalColumns[section]);
}

bool JournalModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && reg_ != nullptr && !failed_ && !ended_ &&
         (total_ < 0 || read_ < total_);
}

void JournalModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  if (const QString error = Append(read_); !error.isEmpty()) emit Failed(error);
}

void JournalModel::CountOn() {
  if (!counting_ || reg_ == nullptr) return;
  RegisterFilter part = filter_;
  part.AfterId = countedTo_;
  part.UpToId = std::min(countTop_, countedTo_ + CountPart);
  const RegisterResult<int64_t> n = reg_->Count(part);
  if (!n) {
    StopCounting();
    failed_ = true;
    emit Failed(Q(n.Error));
    return;
  }
  counted_ += *n.Value;
  countedTo_ = part.UpToId;
  if (countedTo_ < countTop_) {
    countNext_.start();
    return;
  }
  StopCounting();
  total_ = std::max(counted_, read_);
  emit Counted();
}

void JournalModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  const RegisterOrder wanted{SortColumns[column], order == Qt::AscendingOrder};
  if (wanted.Column == order_.Column && wanted.Ascending == order_.Ascending) return;
  order_ = wanted;
  emit OrderChanged();
}

}  // namespace tarvik::app
