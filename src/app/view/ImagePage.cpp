#include "app/view/ImagePage.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/view/MainView.h"
#include "config/MainWindow.h"
#include "image/ImageDesk.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

const char* const Columns[] = {"Блок", "Данные", "ASCII", "Доступ", "Итог"};
constexpr int RightsColumn = 3;

const QString ImageFilters = "Образы карт (*.bin *.mfd *.eml *.json *.mct);;Все файлы (*)";
// Saving: the filter chosen gives the format of a name typed without a known extension.
const char* const SaveFilters[][2] = {{"Дамп (*.bin *.mfd)", ".bin"},
                                      {"EML (*.eml)", ".eml"},
                                      {"JSON (*.json)", ".json"},
                                      {"MIFARE Classic Tool (*.mct)", ".mct"}};

QPushButton* NewButton(const char* name, const QString& text) {
  auto* b = new QPushButton(text);
  b->setObjectName(name);
  return b;
}

}  // namespace

ImagePage::ImagePage(MainView& view, TMainWindow& window, QWidget* parent)
    : QGroupBox("Образ карты", parent),
      view_(view),
      desk_(std::make_unique<image::ImageDesk>(window)) {
  setObjectName("ImageGroup");
  auto* column = new QVBoxLayout(this);
  column->setSpacing(4);

  auto* files = new QHBoxLayout;
  QPushButton* read = NewButton("ImageRead", "Прочесть образ");
  read->setToolTip(
      "Читает всю карту: каждый сектор пробуется ключами системы, транспортным, "
      "программирования, D, системными ключами профилей и ключами из списка");
  keyList_ = NewButton("ImageKeyList", "Ключи…");
  keyList_->setToolTip(
      "Файл со списком ключей (ключ в строке, # — комментарий), которые "
      "пробуются после ключей системы");
  QPushButton* open = NewButton("ImageOpen", "Открыть…");
  QPushButton* save = NewButton("ImageSave", "Сохранить…");
  withKeys_ = new QCheckBox("с ключами");
  withKeys_->setObjectName("ImageWithKeys");
  withKeys_->setToolTip("Без отметки ключи трейлеров в файл не записываются");
  for (QWidget* w :
       {static_cast<QWidget*>(read), static_cast<QWidget*>(keyList_), static_cast<QWidget*>(open),
        static_cast<QWidget*>(save), static_cast<QWidget*>(withKeys_)})
    files->addWidget(w);
  files->addStretch();
  column->addLayout(files);

  auto* card = new QHBoxLayout;
  QPushButton* compareFile = NewButton("ImageCompareFile", "Сравнить с файлом…");
  QPushButton* compareCard = NewButton("ImageCompareCard", "Сравнить с картой");
  QPushButton* write = NewButton("ImageWrite", "Записать образ…");
  for (QWidget* w : {static_cast<QWidget*>(compareFile), static_cast<QWidget*>(compareCard),
                     static_cast<QWidget*>(write)})
    card->addWidget(w);
  card->addStretch();
  column->addLayout(card);

  heading_ = new QLabel;
  heading_->setObjectName("ImageHeading");
  kinds_ = new QLabel;
  kinds_->setObjectName("ImageKinds");
  kinds_->setWordWrap(true);
  note_ = new QLabel;
  note_->setObjectName("ImageNote");
  column->addWidget(heading_);
  column->addWidget(kinds_);
  column->addWidget(note_);

  table_ = new QTableWidget(0, 5);
  table_->setObjectName("ImageTable");
  QStringList headers;
  for (const char* c : Columns) headers << c;
  table_->setHorizontalHeaderLabels(headers);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setWordWrap(false);
  column->addWidget(table_, 1);

  detail_ = new QLabel;
  detail_->setObjectName("ImageDetail");
  detail_->setWordWrap(true);
  detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(detail_);

  needImage_ = {save, compareFile, compareCard, write};
  connect(read, &QPushButton::clicked, this, [this] { Run([this] { desk_->ReadCard(); }); });
  connect(keyList_, &QPushButton::clicked, this, [this] { ChooseKeyList(); });
  connect(open, &QPushButton::clicked, this, [this] { OpenClicked(); });
  connect(save, &QPushButton::clicked, this, [this] { SaveClicked(); });
  connect(compareFile, &QPushButton::clicked, this, [this] { CompareFileClicked(); });
  connect(compareCard, &QPushButton::clicked, this,
          [this] { Run([this] { desk_->CompareWithCard(); }); });
  connect(write, &QPushButton::clicked, this, [this] { WriteClicked(); });
  connect(table_, &QTableWidget::currentCellChanged, this, [this] { ShowDetail(); });
  Refresh();
}

ImagePage::~ImagePage() = default;

void ImagePage::Run(const std::function<void()>& action) {
  view_.RunJob(action);
  Refresh();
}

QString ImagePage::AskFile(const QString& title, const QString& filters, bool save,
                           QString* chosenFilter) {
  QFileDialog dialog(this, title, QString(), filters);
  dialog.setObjectName("ImageFileDialog");
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The same dialog on every desktop, and under the tests' X server.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  if (chosenFilter) *chosenFilter = dialog.selectedNameFilter();
  // The dialog's '/' is Qt's; what the page says of the file names it as the system does.
  return QDir::toNativeSeparators(dialog.selectedFiles().front());
}

void ImagePage::ChooseKeyList() {
  const QString path =
      AskFile("Список ключей", "Списки ключей (*.keys *.dic *.txt);;Все файлы (*)", false);
  desk_->KeyListPath = path.toStdString();
  keyList_->setText(path.isEmpty() ? "Ключи…" : "Ключи: " + QFileInfo(path).fileName());
}

void ImagePage::OpenClicked() {
  const QString path = AskFile("Открыть образ карты", ImageFilters, false);
  if (!path.isEmpty()) Run([this, path] { desk_->Open(path.toStdString()); });
}

void ImagePage::SaveClicked() {
  QString filters;
  for (const auto& f : SaveFilters) filters += QString(filters.isEmpty() ? "" : ";;") + f[0];
  QString filter;
  QString path = AskFile("Сохранить образ карты", filters, true, &filter);
  if (path.isEmpty()) return;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (!QStringList{"bin", "mfd", "eml", "json", "mct"}.contains(suffix)) {
    for (const auto& f : SaveFilters)
      if (filter == f[0]) path += f[1];
  }
  const bool withKeys = withKeys_->isChecked();
  Run([this, path, withKeys] { desk_->Save(path.toStdString(), withKeys); });
}

void ImagePage::CompareFileClicked() {
  const QString path = AskFile("Сравнить с образом", ImageFilters, false);
  if (!path.isEmpty()) Run([this, path] { desk_->CompareWithFile(path.toStdString()); });
}

void ImagePage::WriteClicked() {
  QDialog options(this);
  options.setObjectName("ImageWriteDialog");
  options.setWindowTitle("Записать образ");
  auto* column = new QVBoxLayout(&options);
  column->addWidget(new QLabel(
      "Блоки данных образа записываются на карту (блок 0 — никогда).\nТрейлеры меняют ключи "
      "и права доступа секторов."));
  auto* trailers = new QCheckBox("Записать и трейлеры");
  trailers->setObjectName("ImageTrailers");
  auto* iKnow = new QCheckBox("Записать и трейлер, запирающий сектор навсегда");
  iKnow->setObjectName("ImageIKnow");
  iKnow->setEnabled(false);
  connect(trailers, &QCheckBox::toggled, iKnow, [iKnow](bool on) {
    iKnow->setEnabled(on);
    if (!on) iKnow->setChecked(false);
  });
  // Sized to their captions: a click beside a caption is not a click on the box.
  column->addWidget(trailers, 0, Qt::AlignLeft);
  column->addWidget(iKnow, 0, Qt::AlignLeft);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("Далее…");
  buttons->button(QDialogButtonBox::Cancel)->setText("Отмена");
  connect(buttons, &QDialogButtonBox::accepted, &options, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &options, &QDialog::reject);
  column->addWidget(buttons);
  if (options.exec() != QDialog::Accepted) return;
  image::WriteRequest request;
  request.Trailers = trailers->isChecked();
  request.IKnow = iKnow->isChecked();
  Run([this, request] { desk_->Write(request); });
}

void ImagePage::Refresh() {
  for (QPushButton* b : needImage_) b->setEnabled(desk_->HasImage());
  heading_->setText(Q(desk_->Heading()));
  note_->setText(Q(desk_->Note()));
  note_->setVisible(!desk_->Note().empty());
  QString kinds;
  for (const std::string& k : desk_->Kinds()) kinds += (kinds.isEmpty() ? "" : "\n") + Q(k);
  if (desk_->HasImage() && kinds.isEmpty()) kinds = "Карт системы не распознано";
  kinds_->setText(kinds);
  kinds_->setVisible(desk_->HasImage());

  const std::vector<image::ImageRow> rows = desk_->Rows();
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  const int sectors = desk_->HasImage() ? desk_->Image().SectorCount() : 0;
  table_->clearSpans();
  table_->setRowCount(static_cast<int>(rows.size()) + sectors);
  int r = 0, sector = -1, firstDiffering = -1;
  const QColor differs(255, 215, 215), trailer(238, 238, 238), closed(150, 150, 150);
  for (const image::ImageRow& row : rows) {
    if (row.Sector != sector) {
      sector = row.Sector;
      // The sector's line across the table: which key opened it, or that it stayed closed.
      auto* head = new QTableWidgetItem(Q(desk_->SectorLine(sector)));
      QFont bold = head->font();
      bold.setBold(true);
      head->setFont(bold);
      table_->setItem(r, 0, head);
      for (int c = 1; c < 5; ++c) table_->setItem(r, c, new QTableWidgetItem);
      table_->setSpan(r, 0, 1, 5);
      ++r;
    }
    const QString cells[] = {QString::number(row.Block), Q(row.Hex), Q(row.Ascii), Q(row.Rights),
                             Q(row.Outcome)};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setData(Qt::UserRole, row.Block);
      if (c == 1 || c == 2) item->setFont(fixed);
      if (c >= RightsColumn) item->setToolTip(cells[c]);
      if (row.Differs) {
        item->setBackground(differs);
        if (firstDiffering < 0) firstDiffering = r;
      } else if (row.Trailer)
        item->setBackground(trailer);
      if (!row.Read) item->setForeground(closed);
      table_->setItem(r, c, item);
    }
    ++r;
  }
  table_->resizeColumnsToContents();
  // A comparison that found differences shows the first of them, with its detail below.
  if (firstDiffering >= 0) {
    table_->setCurrentCell(firstDiffering, 0);
    table_->scrollToItem(table_->item(firstDiffering, 0), QAbstractItemView::PositionAtCenter);
  }
  ShowDetail();
}

void ImagePage::ShowDetail() {
  const int r = table_->currentRow();
  const QTableWidgetItem* item = r < 0 ? nullptr : table_->item(r, 0);
  if (item == nullptr || !item->data(Qt::UserRole).isValid()) {
    detail_->setText(desk_->HasImage() ? "Выберите блок: здесь будут его права доступа" : "");
    return;
  }
  QString text = "Блок " + item->text() + ": " + table_->item(r, RightsColumn)->text();
  if (const QString outcome = table_->item(r, RightsColumn + 1)->text(); !outcome.isEmpty())
    text += "\n" + outcome;
  detail_->setText(text);
}

}  // namespace tarvik::app
