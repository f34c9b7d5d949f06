// "Выпуск по списку…": the list chosen in a file dialog, shown before anything is issued
// (its rows, encoding and separator, or every error), resumed when its progress file says
// part of it was done, and then issued in the series' progress box, row by row.
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/view/MainView.h"
#include "config/MainWindow.h"
#include "workcard/ListSeries.h"

namespace tarvik::app {
namespace {

// Passes the view's length along, so the text need not end in a null byte; the bytes are read as
// UTF-8.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// What the preview shows of the list: the first rows, then how many more.
QString Preview(const PlannedList& list) {
  // Every row starts with a line break because the result is appended straight to the preview's
  // heading. A list of 7 rows gives five lines and then the ellipsis; a list of 5 gives five lines
  // and no ellipsis.
  QString text;
  const size_t shown = std::min<size_t>(list.Rows.size(), 5);
  for (size_t i = 0; i < shown; ++i) {
    const PlannedRow& row = list.Rows[i];
    text += "\n" + QString::number(row.Row) + ". " + Q(row.Holder.Name);
    if (!row.Holder.Department.empty()) text += ", " + Q(row.Holder.Department);
    if (row.Code) text += " — код " + QString::number(*row.Code);
  }
  if (list.Rows.size() > shown) text += "\n…";
  return text;
}

}  // namespace

// Leads from the file dialog through the error box, the resume question and the preview to a
// running series. Until the preview is accepted list_ stays empty, so each earlier return leaves
// nothing to undo.
void MainView::StartList() {
  // Both kinds of series share one progress dialog and one timer, so only one may exist at a time.
  if (series_ || list_) return;
  QFileDialog dialog(this, "Выпуск по списку", QString(), "Списки CSV (*.csv);;Все файлы (*)");
  dialog.setObjectName("ListFileDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The same dialog on every desktop, and under the tests' X server.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString file = dialog.selectedFiles().front();
  const std::string path = file.toStdString();
  PlannedList list = ReadPlannedList(path);
  const QString name = QFileInfo(file).fileName();

  if (!list.Ok()) {
    QString text = "В списке " + name + " (" + Q(list.Detected()) +
                   ") есть ошибки; по нему ничего не выпускается:";
    for (const std::string& e : list.Errors) text += "\n" + Q(e);
    QMessageBox box(QMessageBox::Warning, Q(window_->Caption), text, QMessageBox::Ok, this);
    box.setObjectName("ListErrors");
    box.exec();
    return;
  }

  // A list stopped part-way is offered to be resumed.
  std::vector<ListRowState> states;
  std::string progressError;
  bool resume = false;
  if (LoadListProgress(ListProgressPath(path), list.Digest, list.Rows.size(), states,
                       progressError)) {
    const auto count = [&states](ListRowState s) {
      return std::count(states.begin(), states.end(), s);
    };
    const auto left = count(ListRowState::Left);
    // Asks only about a partly finished list: with 10 rows and 4 left the question appears, while
    // with 10 or 0 left the preview follows directly and resume stays false.
    if (left != 0 && left != static_cast<std::ptrdiff_t>(states.size())) {
      QMessageBox box(QMessageBox::Question, Q(window_->Caption),
                      "По списку " + name +
                          " уже сделано карт: " + QString::number(count(ListRowState::Done)) +
                          ", пропущено: " + QString::number(count(ListRowState::Skipped)) +
                          ", осталось: " + QString::number(left) + ".",
                      QMessageBox::NoButton, this);
      box.setObjectName("ListResume");
      QPushButton* go = box.addButton("Продолжить", QMessageBox::AcceptRole);
      QPushButton* anew = box.addButton("Начать сначала", QMessageBox::DestructiveRole);
      QPushButton* cancel = box.addButton("Отмена", QMessageBox::RejectRole);
      box.setDefaultButton(go);
      box.setEscapeButton(cancel);
      box.exec();
      // Starting anew also goes on to the preview, but with resume false; any other way of closing
      // the box gives up the list.
      if (box.clickedButton() != go && box.clickedButton() != anew) return;
      resume = box.clickedButton() == go;
    }
  }

  QMessageBox preview(QMessageBox::Question, Q(window_->Caption),
                      "Список " + name + ": строк " + QString::number(list.Rows.size()) + ", " +
                          Q(list.Detected()) + Preview(list),
                      QMessageBox::NoButton, this);
  preview.setObjectName("ListPreview");
  QPushButton* issue = preview.addButton("Выпустить", QMessageBox::AcceptRole);
  QPushButton* cancel = preview.addButton("Отмена", QMessageBox::RejectRole);
  preview.setDefaultButton(issue);
  preview.setEscapeButton(cancel);
  preview.exec();
  if (preview.clickedButton() != issue) return;

  // The rows are moved out here, so `list` must not be read below this line.
  list_ = std::make_unique<ListSeries>(*window_, std::move(list), path, resume);
  bool begun = false;
  // Going through Handle puts the operator's edits into the model before Begin runs.
  Handle([this, &begun] { begun = list_->Begin(); });
  if (!begun) {
    if (!list_->Error().empty())
      Message(form::MsgKind::Error, form::MsgButtons::Ok, list_->Error());
    // A leftover list_ would make the check at the top refuse every later start.
    list_.reset();
    return;
  }
  // The dialog and timer must exist before ShowList, which uses both.
  OpenSeriesDialog(list_->Rows());
  ShowList();
  // ShowList may already have ended the list, and then the dialog and timer pointers are null.
  if (!list_) return;
  seriesDialog_->show();
  seriesTimer_->start();
}

void MainView::ShowList() {
  ListSeries& list = *list_;
  if (list.State() == SeriesState::Paused) {
    // The question box runs its own event loop, so the timer rests until the answer has been
    // handled.
    seriesTimer_->stop();
    const PlannedRow* row = list.Current();
    std::string text = row != nullptr ? "Строка " + std::to_string(row->Row) + " (" +
                                            row->Holder.Name + "): карта не сделана"
                                      : std::string("Карта не сделана");
    if (!list.PauseUid().empty()) text += " (" + list.PauseUid() + ")";
    const SeriesChoice choice =
        AskSeriesPause(text + ": " + list.PauseReason(), "Пропустить строку");
    Handle([this, choice] { list_->Answer(choice); });
    if (list.State() != SeriesState::Done) seriesTimer_->start();
  }
  // Tested afresh rather than as an else branch, since the answer just given may have finished the
  // list. EndList destroys the object behind `list`, hence the immediate return.
  if (list.State() == SeriesState::Done) {
    EndList();
    return;
  }
  std::string text = list.ProgressText();
  if (const PlannedRow* row = list.Current(); row != nullptr && list.Done() + list.Skipped() > 0)
    text += "\nСледующая: строка " + std::to_string(row->Row) + ", " + row->Holder.Name;
  seriesDialog_->setLabelText(Q(text + "\n" + NextStepText(list.State())));
  // Skipped rows move the bar too: 3 done and 1 skipped show as 4.
  const int value = list.Done() + list.Skipped();
  // On a modal progress dialog setValue also processes pending events, so it is called only when
  // the number changes.
  if (seriesDialog_->value() != value) seriesDialog_->setValue(value);
}

// The report and the outcome are taken before list_ is released, and the release comes before the
// closing message, whose event loop then finds no list under way.
void MainView::EndList() {
  CloseSeriesDialog();
  const std::string report = list_->ReportText();
  const bool complete = list_->Complete();
  list_.reset();
  window_->SetPanelText(1, window_->LastIdentified().Status);
  ShowModel();
  Message(complete ? form::MsgKind::Information : form::MsgKind::Warning, form::MsgButtons::Ok,
          report);
}

}  // namespace tarvik::app
