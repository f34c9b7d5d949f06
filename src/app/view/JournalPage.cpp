#include "app/view/JournalPage.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableWidget>
#include <QVBoxLayout>

#include "journal/RegisterText.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* const Columns[] = {"Время (UTC)", "Станция", "Оператор", "Операция",
                               "UID",         "Номер",   "Результат"};

}  // namespace

JournalPage::JournalPage(CardRegister* reg, const QString& openError, QWidget* parent)
    : QWidget(parent), reg_(reg), openError_(openError) {
  setObjectName("JournalPage");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  filter_ = new QLineEdit(this);
  filter_->setObjectName("JournalFilter");
  filter_->setPlaceholderText("Фильтр: номер, UID, станция, оператор…");
  filter_->setClearButtonEnabled(true);
  export_ = new QPushButton("Экспорт для Excel…", this);
  export_->setObjectName("JournalExport");
  top->addWidget(filter_, 1);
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
  table_->horizontalHeader()->setStretchLastSection(true);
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
  for (int row = 0; row < table_->rowCount(); ++row) {
    const RegisterRecord& r = shown_[static_cast<size_t>(row)];
    const QString time = Q(r.TimeUtc).left(19).replace('T', ' ');
    const QString cells[] = {time,        Q(r.Station), Q(r.User),
                             Q(r.Job),    Q(r.Uid),     r.Number ? Q(r.Number->Number) : QString(),
                             Q(r.Outcome)};
    for (int col = 0; col < table_->columnCount(); ++col)
      table_->setItem(row, col, new QTableWidgetItem(cells[col]));
  }
  table_->resizeColumnsToContents();
  status_->setText(QString("%1 — записей: %2").arg(Q(reg_->Where())).arg(shown_.size()));
  export_->setEnabled(true);
}

QString JournalPage::ExportTo(const QString& path) {
  const std::string text = journal::RecordsCsvForExcel(shown_);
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
  if (const QString error = ExportTo(path); !error.isEmpty())
    QMessageBox::critical(this, window()->windowTitle(), error);
}

}  // namespace tarvik::app
