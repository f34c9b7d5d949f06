// A series of work cards in the window: the progress box, its polling of the reader, and
// the window made ready for single cards at its end.
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "app/view/MainView.h"
#include "config/MainWindow.h"
#include "workcard/CardSeries.h"
#include "workcard/ListSeries.h"

namespace tarvik::app {
namespace {

QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

QProgressDialog* MainView::NewSeriesDialog(int max) {
  auto* dialog = new QProgressDialog(this);
  dialog->setObjectName("SeriesProgress");
  dialog->setWindowTitle(Q(window_->Caption));
  auto* label = new QLabel(dialog);
  label->setObjectName("SeriesProgressLabel");
  label->setMinimumWidth(320);
  dialog->setLabel(label);
  auto* stop = new QPushButton("Остановить", dialog);
  stop->setObjectName("SeriesStop");
  dialog->setCancelButton(stop);
  dialog->setRange(0, max);
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  dialog->setMinimumDuration(0);
  dialog->setWindowModality(Qt::WindowModal);
  return dialog;
}

SeriesChoice MainView::AskSeriesPause(const std::string& text, const char* skipText) {
  QMessageBox box(QMessageBox::Warning, Q(window_->Caption), Q(text), QMessageBox::NoButton, this);
  box.setObjectName("SeriesPause");
  QPushButton* skip = box.addButton(skipText, QMessageBox::AcceptRole);
  QPushButton* retry = box.addButton("Повторить", QMessageBox::AcceptRole);
  QPushButton* stop = box.addButton("Остановить", QMessageBox::RejectRole);
  box.setDefaultButton(skip);
  box.setEscapeButton(stop);
  box.exec();
  return box.clickedButton() == skip    ? SeriesChoice::Skip
         : box.clickedButton() == retry ? SeriesChoice::Retry
                                        : SeriesChoice::Stop;
}

void MainView::StartSeries(int count) {
  series_ = std::make_unique<CardSeries>(*window_, count);
  // A question every card would bring is asked here, once (the click's handler is under
  // way); Cancel leaves no series.
  if (!series_->Begin()) {
    series_.reset();
    return;
  }
  OpenSeriesDialog(count);
  ShowSeries();
  seriesDialog_->show();
  seriesTimer_->start();
}

void MainView::OpenSeriesDialog(int max) {
  seriesLooked_ = false;
  seriesDialog_ = NewSeriesDialog(max);
  // Stopping is only asked for here; a card being written is finished first.
  connect(seriesDialog_, &QProgressDialog::canceled, this, [this] {
    if (series_) series_->Stop();
    if (list_) list_->Stop();
  });
  seriesTimer_ = new QTimer(this);
  seriesTimer_->setInterval(SeriesPollMs);
  connect(seriesTimer_, &QTimer::timeout, this, &MainView::SeriesTick);
}

bool MainView::SeriesStopClicked() {
  if (seriesDialog_ == nullptr) return false;
  // The series' tick is not re-entered (it is the one waiting), and the dialog is modal.
  QCoreApplication::processEvents();
  return seriesDialog_ != nullptr && seriesDialog_->wasCanceled();
}

void MainView::CloseSeriesDialog() {
  seriesTimer_->stop();
  seriesTimer_->deleteLater();
  seriesTimer_ = nullptr;
  seriesDialog_->hide();
  seriesDialog_->deleteLater();
  seriesDialog_ = nullptr;
}

const char* MainView::NextStepText(SeriesState state) const {
  // Until the series has looked at the reader it cannot tell the operator to put a card on.
  return state == SeriesState::WaitingForRemoval ? "Снимите карту и положите следующую"
         : !seriesLooked_ ? "Ищу карту на считывателе…"
                          : "Положите карту на считыватель";
}

void MainView::SeriesTick() {
  if ((!series_ && !list_) || inHandler_ || seriesBusy_) return;
  seriesBusy_ = true;
  Handle([this] {
    if (series_)
      series_->Tick();
    else
      list_->Tick();
  });
  seriesLooked_ = true;
  if (series_)
    ShowSeries();
  else
    ShowList();
  seriesBusy_ = false;
}

void MainView::ShowSeries() {
  CardSeries& series = *series_;
  if (series.State() == SeriesState::Paused) {
    seriesTimer_->stop();
    const SeriesChoice choice =
        AskSeriesPause("Карта " + series.PauseUid() + " не сделана: " + series.PauseReason());
    Handle([this, choice] { series_->Answer(choice); });
    if (series.State() != SeriesState::Done) seriesTimer_->start();
  }
  if (series.State() == SeriesState::Done) {
    EndSeries();
    return;
  }
  seriesDialog_->setLabelText(Q(series.ProgressText() + "\n" + NextStepText(series.State())));
  if (seriesDialog_->value() != series.Made()) seriesDialog_->setValue(series.Made());
}

void MainView::EndSeries() {
  CloseSeriesDialog();
  const std::string summary = series_->SummaryText();
  const bool complete = series_->Complete();
  series_.reset();
  // The next click makes one card again, and the panel names the card on the reader, not
  // the series' last step.
  seriesCount_->setValue(1);
  window_->SetPanelText(1, window_->LastIdentified().Status);
  Message(complete ? form::MsgKind::Information : form::MsgKind::Warning, form::MsgButtons::Ok,
          summary);
}

}  // namespace tarvik::app
