/*
 * Owns the card register in use, tests it in the background and tells of trouble on the journal
 * page and in the status bar. OpenInForce opens the register, Watch links the page and the
 * recorder and starts the first probe, and Choose repeats the opening after the dialog and hands
 * the new register to both. The probe runs on its own thread, and its result comes back to the GUI
 * thread through the finished signal.
 */
#include "app/view/RegisterChoice.h"

#include <QLabel>
#include <QStatusBar>
#include <QThread>

#include "app/view/JournalPage.h"
#include "app/view/MainView.h"
#include "app/view/RegisterDialog.h"
#include "config/RegisterObserver.h"
#include "journal/RegisterCheck.h"
#include "journal/SharedRegister.h"
#include "journal/SqlRegister.h"

namespace tarvik::app {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

RegisterChoice::RegisterChoice(MainView& view) : QObject(&view), view_(view) {
  // Beside the reader's and the card's panels, only while something is wrong.
  status_ = new QLabel(view.statusBar());
  status_->setObjectName("RegisterStatus");
  status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status_->setStyleSheet("color: #b00020");
  view.statusBar()->addPermanentWidget(status_);
  status_->hide();
  // While the register is this account's own: other accounts issue from registers of theirs.
  scope_ = new QLabel("Личный журнал карт", view.statusBar());
  scope_->setObjectName("RegisterScope");
  scope_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  scope_->setToolTip(Q(journal::PrivateRegisterNote()));
  view.statusBar()->addPermanentWidget(scope_);
  scope_->hide();
  OpenInForce();
}

RegisterChoice::~RegisterChoice() {
  // The pointer empties itself once the thread object is deleted, so only a probe still there is
  // waited for.
  if (probe_) probe_->wait();
}

// Replacing reg_ destroys the register before it. Whoever holds the old pointer must get the new
// one, which may be null, before using it again.
void RegisterChoice::OpenInForce() {
  error_.clear();
  reg_ = journal::OpenRegisterFromEnvironment(error_);
  if (reg_) reg_->StopWaitingWhen([this] { return view_.SeriesStopClicked(); });
}

void RegisterChoice::Watch(JournalPage& page, RegisterObserver& recorder) {
  page_ = &page;
  recorder_ = &recorder;
  connect(&page, &JournalPage::ChooseRegister, this, [this] { Choose(); });
  Probe();
}

// Empty text means no problem: it clears the page's notice and hides the status label. The page is
// told only once Watch has set it.
void RegisterChoice::ShowProblem(const QString& text, const QString& detail) {
  if (page_ != nullptr) page_->ShowProblem(text, detail);
  status_->setText(text.isEmpty() ? QString() : "Журнал карт недоступен");
  status_->setToolTip(text);
  status_->setVisible(!text.isEmpty());
}

void RegisterChoice::Probe() {
  // Each probe takes a number. If probe 1 is still running when a new choice starts probe 2, its
  // result arrives with 1 against 2 and is dropped.
  const int count = ++probeCount_;
  if (reg_ == nullptr) {
    scope_->hide();
    ShowProblem(Q(error_), {});
    return;
  }
  ShowProblem({}, {});
  journal::Location where;
  std::string error;
  const bool known = journal::LocationInForce(where, error);
  scope_->setVisible(known && reg_->Keeps() && where.Private);
  if (!reg_->Keeps() || !known) return;
  // Shared by the worker, which fills it, and the finished handler, which reads it after the
  // worker has ended; no lock is needed.
  auto outcome = std::make_shared<journal::RegisterCheck>();
  QThread* thread =
      QThread::create([where, outcome] { *outcome = journal::CheckRegister(where, 10); });
  connect(thread, &QThread::finished, this, [this, outcome, count, shown = where.Shown] {
    if (count != probeCount_ || outcome->Trouble == journal::RegisterTrouble::None) return;
    ShowProblem(Q("Журнал карт недоступен (" + shown + "): " + outcome->Text), Q(outcome->Detail));
  });
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  if (probe_) probe_->wait();  // one at a time: the one before is of a register replaced
  probe_ = thread;
  thread->start();
}

void RegisterChoice::Choose() {
  RegisterDialog dialog(&view_);
  if (dialog.exec() != QDialog::Accepted) return;
  // The register chosen, from the settings as they now are (the user's file was written).
  OpenInForce();
  // Both must be switched before the probe: they still hold the pointer to the register just
  // destroyed.
  if (recorder_ != nullptr) recorder_->Use(reg_.get(), error_);
  if (page_ != nullptr) page_->Use(reg_.get(), Q(error_));
  Probe();
}

}  // namespace tarvik::app
