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
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/view/JournalModel.h"
#include "journal/ExportLayout.h"
#include "journal/RegisterText.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr int ResultColumn = JournalModel::ResultColumn;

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

  model_ = new JournalModel(this);
  model_->SetIcons(style()->standardIcon(QStyle::SP_MessageBoxCritical),
                   style()->standardIcon(QStyle::SP_MessageBoxWarning));
  table_ = new QTableView(this);
  table_->setObjectName("JournalTable");
  table_->setModel(model_);
  // Newest first until a header is clicked; a click orders by that column, in the database.
  table_->horizontalHeader()->setObjectName("JournalHeader");
  table_->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
  table_->setSortingEnabled(true);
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
  // A narrowed column's heading keeps its first letters, over the start of its cells (its
  // tooltip is whole), rather than a middle cut at both ends.
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->horizontalHeader()->setTextElideMode(Qt::ElideRight);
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

  // Typing reads again once it pauses, not at every keystroke.
  filterDelay_ = new QTimer(this);
  filterDelay_->setObjectName("JournalFilterDelay");
  filterDelay_->setSingleShot(true);
  filterDelay_->setInterval(FilterDelayMs);
  connect(filterDelay_, &QTimer::timeout, this, [this] { Refresh(); });
  connect(filter_, &QLineEdit::textChanged, filterDelay_, qOverload<>(&QTimer::start));
  connect(model_, &JournalModel::OrderChanged, this, [this] { Refresh(); });
  connect(model_, &JournalModel::Counted, this, [this] { ShowCount(); });
  connect(model_, &JournalModel::Failed, this,
          [this](const QString& error) { status_->setText(error); });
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
  // The rows read from the register left behind go with it.
  if (isVisible())
    Refresh();
  else
    model_->Reload(nullptr, {});
}

void JournalPage::ShowProblem(const QString& text, const QString& detail) {
  problem_->setText(text);
  problem_->setToolTip(detail);
  problem_->setVisible(!text.isEmpty());
}

void JournalPage::Refresh() {
  filterDelay_->stop();
  std::optional<int64_t> selectedId;
  const int had = model_->rowCount();
  if (const QModelIndexList chosen = table_->selectionModel()->selectedRows(); !chosen.isEmpty())
    selectedId = model_->Record(chosen.front().row()).Id;
  if (reg_ == nullptr || !reg_->Keeps()) {
    model_->Clear();
    status_->setText(reg_ == nullptr ? openError_ : "Журнал карт не ведётся (TARVIK_JOURNAL=none)");
    export_->setEnabled(false);
    emit Reloaded();
    return;
  }
  RegisterFilter filter;
  filter.Text = filter_->text().trimmed().toStdString();
  if (const QString error = model_->Reload(reg_, filter); !error.isEmpty()) {
    status_->setText(error);
    export_->setEnabled(false);
    emit Reloaded();
    return;
  }
  table_->resizeColumnsToContents();
  FitColumns();
  // The record the operator had selected stays selected and in view while the filter keeps
  // it (looked for as far down as the list had been read); otherwise the list starts at its
  // top, never in a blank stretch below its end.
  const int keep = selectedId ? model_->FetchUntil(*selectedId, std::max(had, 1)) : -1;
  if (keep >= 0) {
    table_->selectRow(keep);
    table_->scrollTo(model_->index(keep, 0), QAbstractItemView::EnsureVisible);
  } else {
    table_->scrollToTop();
  }
  ShowCount();
  export_->setEnabled(true);
  emit Reloaded();
}

void JournalPage::ShowCount() {
  const QString where = reg_ != nullptr ? Q(reg_->Where()) : QString();
  status_->setText(model_->Counting()
                       ? QString("%1 — записей: считаются…").arg(where)
                       : QString("%1 — записей: %2").arg(where).arg(model_->Total()));
}

// Each column as wide as its texts, as long as "Результат" still gets the room its texts
// want (up to a point) inside the page: the other columns give way, in an order, down to a
// floor each.
void JournalPage::FitColumns() {
  QHeaderView* header = table_->horizontalHeader();
  const int room = table_->viewport()->width();
  if (room <= 0) return;
  const QFontMetrics metrics = header->fontMetrics();
  const int least = metrics.horizontalAdvance(JournalColumns[ResultColumn]) + 16;
  const int result =
      std::clamp(header->sectionSize(ResultColumn), least, std::max(least, room / 3));
  int widths[ResultColumn];
  int floors[ResultColumn];
  int used = result;
  for (int col = 0; col < ResultColumn; ++col) {
    widths[col] = header->sectionSize(col);
    // A header may elide too, down to its first letters.
    floors[col] =
        std::min(widths[col], std::max(40, metrics.horizontalAdvance(JournalColumns[col]) / 2));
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
  if (watched == table_->viewport() && event->type() == QEvent::Resize && model_->rowCount() > 0) {
    table_->resizeColumnsToContents();
    FitColumns();
  }
  return QWidget::eventFilter(watched, event);
}

void JournalPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (model_->rowCount() > 0) {
    table_->resizeColumnsToContents();
    FitColumns();
  }
}

QString JournalPage::ExportTo(const QString& path, int64_t* written) {
  // What was typed last is what the file holds, even before the page has read it.
  if (filterDelay_->isActive()) Refresh();
  std::vector<std::string> problems;
  std::optional<journal::ExportLayout> layout;
  for (const journal::ExportLayout& l : journal::AllLayouts(problems))
    if (Q(l.Name) == layouts_->currentText()) layout = l;
  if (!layout) return QString("Нет макета выгрузки \"%1\"").arg(layouts_->currentText());
  if (reg_ == nullptr) return openError_;
  // What the filter keeps, in the order shown; a card layout looks at the whole register, as
  // a card's delete may be filtered out of view.
  RegisterQuery query;
  query.CheckFirst = true;
  if (!layout->CardRows) {
    query.Filter = model_->Filter();
    query.Order = model_->Order();
  }
  // Written aside and put in place at the end: a failed export leaves the old file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return QString("Не удалось записать %1: %2").arg(path, file.errorString());
  const journal::ExportStream out(*layout);
  journal::CardRowFilter cards;
  std::string bytes = out.Header(), error;
  int64_t rows = 0;
  bool wrote = true;
  const std::string failed = reg_->ForEach(query, [&](RegisterRecord& r) {
    if (layout->CardRows && !cards.Keep(r, {})) return true;
    if (!out.Row(r, bytes, error)) return false;
    ++rows;
    // In pieces, so that the whole file is never held.
    if (bytes.size() >= 1 << 16) {
      wrote = file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
              static_cast<qint64>(bytes.size());
      bytes.clear();
    }
    return wrote;
  });
  if (!failed.empty()) return Q(failed);
  if (!error.empty()) return Q(error);
  if (!wrote ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit())
    return QString("Не удалось записать %1: %2").arg(path, file.errorString());
  if (written != nullptr) *written = rows;
  return {};
}

void JournalPage::ExportClicked() {
  const QString start =
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/journal.csv";
  const QString path = QFileDialog::getSaveFileName(this, "Экспорт журнала", start, "CSV (*.csv)");
  if (path.isEmpty()) return;
  int64_t written = 0;
  if (const QString error = ExportTo(path, &written); !error.isEmpty()) {
    QMessageBox::critical(this, window()->windowTitle(), error);
    return;
  }
  QMessageBox::information(
      this, window()->windowTitle(),
      QString("Выгружено %1 записей в %2").arg(written).arg(QDir::toNativeSeparators(path)));
}

}  // namespace tarvik::app
