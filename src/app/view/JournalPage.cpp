#include "app/view/JournalPage.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "journal/ExportLayout.h"
#include "journal/RegisterText.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* const Columns[] = {"Время (UTC)", "Станция", "Оператор", "Операция",
                               "UID",         "Номер",   "Владелец", "Результат"};
constexpr int ResultColumn = 7;
constexpr int HolderColumn = 6;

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

}  // namespace

JournalPage::JournalPage(CardRegister* reg, const QString& openError, QWidget* parent)
    : QWidget(parent), reg_(reg), openError_(openError) {
  setObjectName("JournalPage");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  filter_ = new QLineEdit(this);
  filter_->setObjectName("JournalFilter");
  filter_->setPlaceholderText("Фильтр: номер, UID, владелец, станция, оператор…");
  filter_->setClearButtonEnabled(true);
  layouts_ = new QComboBox(this);
  layouts_->setObjectName("JournalLayout");
  layouts_->setToolTip(
      "Макет выгрузки: csv, excel-ru (Excel), server (сервер доступа) и макеты "
      "площадки");
  std::vector<std::string> problems;
  for (const journal::ExportLayout& l : journal::AllLayouts(problems)) layouts_->addItem(Q(l.Name));
  layouts_->setCurrentText("excel-ru");
  export_ = new QPushButton("Экспорт…", this);
  export_->setObjectName("JournalExport");
  top->addWidget(filter_, 1);
  top->addWidget(layouts_);
  top->addWidget(export_);
  layout->addLayout(top);

  problem_ = new QLabel(this);
  problem_->setObjectName("JournalProblem");
  problem_->setWordWrap(true);
  problem_->setStyleSheet("color: #b00020; font-weight: bold");
  problem_->hide();
  layout->addWidget(problem_);

  table_ = new QTableWidget(0, static_cast<int>(std::size(Columns)), this);
  table_->setObjectName("JournalTable");
  QStringList headers;
  for (const char* c : Columns) headers << c;
  table_->setHorizontalHeaderLabels(headers);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->setVisible(false);
  // "Результат" takes the room the others leave (FitColumns), not a stretch: a stretched
  // last section keeps a platform's default width at least, which under Windows' style
  // pushes it past the edge.
  table_->horizontalHeader()->setStretchLastSection(false);
  // Windows' style will not let a section narrow below its own minimum, wider than the
  // floors the columns give way to.
  table_->horizontalHeader()->setMinimumSectionSize(24);
  // The columns are fitted to the room the rows really have, which a platform may settle
  // only after the page is shown.
  table_->viewport()->installEventFilter(this);
  // One line per record: a long result elides, its tooltip holding the whole text.
  table_->setWordWrap(false);
  layout->addWidget(table_, 1);

  status_ = new QLabel(this);
  status_->setObjectName("JournalStatus");
  status_->setWordWrap(true);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  auto* choose = new QPushButton("Журнал карт…", this);
  choose->setObjectName("JournalChoose");
  bottom->addWidget(choose);
  layout->addLayout(bottom);
  connect(choose, &QPushButton::clicked, this, &JournalPage::ChooseRegister);

  connect(filter_, &QLineEdit::textChanged, this, [this] { Refresh(); });
  connect(export_, &QPushButton::clicked, this, [this] { ExportClicked(); });
}

void JournalPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

void JournalPage::Use(CardRegister* reg, const QString& openError) {
  reg_ = reg;
  openError_ = openError;
  ShowProblem(openError);
  if (isVisible()) Refresh();
}

void JournalPage::ShowProblem(const QString& text, const QString& detail) {
  problem_->setText(text);
  problem_->setToolTip(detail);
  problem_->setVisible(!text.isEmpty());
}

void JournalPage::Refresh() {
  std::optional<int64_t> selectedId;
  if (const QList<QTableWidgetItem*> chosen = table_->selectedItems(); !chosen.isEmpty()) {
    const size_t row = static_cast<size_t>(chosen.front()->row());
    if (row < shown_.size()) selectedId = shown_[row].Id;
  }
  shown_.clear();
  table_->setRowCount(0);
  if (reg_ == nullptr || !reg_->Keeps()) {
    status_->setText(reg_ == nullptr ? openError_ : "Журнал карт не ведётся (TARVIK_JOURNAL=none)");
    export_->setEnabled(false);
    return;
  }
  RegisterFilter filter;
  filter.Text = filter_->text().trimmed().toStdString();
  RegisterResult<std::vector<RegisterRecord>> records = reg_->List(filter);
  if (!records) {
    status_->setText(Q(records.Error));
    export_->setEnabled(false);
    return;
  }
  shown_ = std::move(*records.Value);
  table_->setRowCount(static_cast<int>(shown_.size()));
  const QIcon failed = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  const QIcon unfinished = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (int row = 0; row < table_->rowCount(); ++row) {
    const RegisterRecord& r = shown_[static_cast<size_t>(row)];
    // To the minute in the row, to the second on hovering: the row leaves room for the number.
    const QString time = Q(r.TimeUtc).left(19).replace('T', ' ');
    const QString cells[] = {time,
                             Q(r.Station),
                             Q(r.User),
                             Q(journal::JobTitle(r.Job)),
                             Q(r.Uid),
                             r.Number ? Q(r.Number->Number) : QString(),
                             Q(r.Holder.Name),
                             Q(r.Outcome)};
    const Mark mark = MarkOf(r.Result);
    for (int col = 0; col < table_->columnCount(); ++col) {
      auto* item = new QTableWidgetItem(col == 0 ? time.left(16) : cells[col]);
      // A column narrowed to fit the window still tells all on hovering.
      item->setToolTip(col == HolderColumn ? HolderTip(r.Holder) : cells[col]);
      if (mark != Mark::None)
        item->setBackground(mark == Mark::Failed ? QColor(0xF8, 0xD7, 0xDA)
                                                 : QColor(0xFF, 0xEC, 0xB3));
      if (col == ResultColumn && mark != Mark::None)
        item->setIcon(mark == Mark::Failed ? failed : unfinished);
      table_->setItem(row, col, item);
    }
  }
  table_->resizeColumnsToContents();
  FitColumns();
  // The record the operator had selected stays selected and in view while the filter keeps
  // it; otherwise the list starts at its top, never in a blank stretch below its end.
  int keep = -1;
  for (size_t i = 0; i < shown_.size() && selectedId; ++i)
    if (shown_[i].Id == *selectedId) keep = static_cast<int>(i);
  if (keep >= 0) {
    table_->selectRow(keep);
    table_->scrollToItem(table_->item(keep, 0), QAbstractItemView::EnsureVisible);
  } else {
    table_->scrollToTop();
  }
  status_->setText(QString("%1 — записей: %2").arg(Q(reg_->Where())).arg(shown_.size()));
  export_->setEnabled(true);
}

// Each column as wide as its texts, as long as "Результат" still gets the room its texts
// want (up to a point) inside the page: the other columns give way, in an order, down to a
// floor each.
void JournalPage::FitColumns() {
  QHeaderView* header = table_->horizontalHeader();
  const int room = table_->viewport()->width();
  if (room <= 0) return;
  const QFontMetrics metrics = header->fontMetrics();
  const int least = metrics.horizontalAdvance(Columns[ResultColumn]) + 16;
  const int result =
      std::clamp(header->sectionSize(ResultColumn), least, std::max(least, room / 3));
  int widths[ResultColumn];
  int floors[ResultColumn];
  int used = result;
  for (int col = 0; col < ResultColumn; ++col) {
    widths[col] = header->sectionSize(col);
    // A header may elide too, down to its first letters.
    floors[col] = std::min(widths[col], std::max(40, metrics.horizontalAdvance(Columns[col]) / 2));
    used += widths[col];
  }
  // The time is read whole; the others elide, their tooltips holding the whole text: the
  // UID and the desk first, the number, read most often, last.
  int excess = used - room;
  for (int col : {4, 1, 2, 3, 6, 5}) {
    const int give = std::clamp(excess, 0, widths[col] - floors[col]);
    widths[col] -= give;
    excess -= give;
  }
  int rest = room;
  for (int col = 0; col < ResultColumn; ++col) {
    header->resizeSection(col, widths[col]);
    rest -= widths[col];
  }
  header->resizeSection(ResultColumn, std::max(least, rest));
}

bool JournalPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize && !shown_.empty()) {
    table_->resizeColumnsToContents();
    FitColumns();
  }
  return QWidget::eventFilter(watched, event);
}

void JournalPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!shown_.empty()) {
    table_->resizeColumnsToContents();
    FitColumns();
  }
}

QString JournalPage::ExportTo(const QString& path) {
  std::vector<std::string> problems;
  std::optional<journal::ExportLayout> layout;
  for (const journal::ExportLayout& l : journal::AllLayouts(problems))
    if (Q(l.Name) == layouts_->currentText()) layout = l;
  if (!layout) return QString("Нет макета выгрузки \"%1\"").arg(layouts_->currentText());
  std::vector<RegisterRecord> rows = shown_;
  // A card layout looks at the whole register: a card's delete may be filtered out of view.
  if (layout->CardRows) {
    if (reg_ == nullptr) return openError_;
    const RegisterResult<std::vector<RegisterRecord>> all = reg_->List({});
    if (!all) return Q(all.Error);
    rows = journal::CardRows(*all.Value, {});
  }
  std::string text, error;
  if (!journal::ExportRecords(*layout, rows, text, error)) return Q(error);
  // Written aside and put in place at the end: a failed export leaves the old file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit())
    return QString("Не удалось записать %1: %2").arg(path, file.errorString());
  return {};
}

void JournalPage::ExportClicked() {
  const QString start =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/journal.csv";
  const QString path = QFileDialog::getSaveFileName(this, "Экспорт журнала", start, "CSV (*.csv)");
  if (path.isEmpty()) return;
  if (const QString error = ExportTo(path); !error.isEmpty()) {
    QMessageBox::critical(this, window()->windowTitle(), error);
    return;
  }
  QMessageBox::information(
      this, window()->windowTitle(),
      QString("Выгружено %1 записей в %2").arg(shown_.size()).arg(QDir::toNativeSeparators(path)));
}

}  // namespace tarvik::app
