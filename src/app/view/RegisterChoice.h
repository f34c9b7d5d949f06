#pragma once
// The window's register: opened from the location in force, looked at once at start-up off
// the GUI thread so that one that cannot be reached is told on the page "Журнал" and in the
// status bar at once, and replaced when the operator chooses another in "Журнал карт…".
#include <QObject>
#include <QPointer>
#include <memory>
#include <string>

#include "config/CardRegister.h"

class QLabel;
class QThread;

namespace tarvik {
class RegisterObserver;
}

namespace tarvik::app {

class JournalPage;
class MainView;

class RegisterChoice final : public QObject {
  Q_OBJECT

 public:
  // Opens the register in force.
  explicit RegisterChoice(MainView& view);
  ~RegisterChoice() override;

  // Null when none could be opened, for the reason OpenError().
  CardRegister* Register() const { return reg_.get(); }
  const std::string& OpenError() const { return error_; }

  // The page and the jobs' recorder that use the register: told of each one chosen, and
  // the page's "Журнал карт…" opens the choice. Looks at the register in force.
  void Watch(JournalPage& page, RegisterObserver& recorder);

  // The dialog; on OK, the register chosen is used at once.
  void Choose();

 private:
  void OpenInForce();
  void Probe();
  void ShowProblem(const QString& text, const QString& detail);

  MainView& view_;
  std::unique_ptr<CardRegister> reg_;
  std::string error_;
  JournalPage* page_ = nullptr;
  RegisterObserver* recorder_ = nullptr;
  QLabel* status_;
  QLabel* scope_;  // shown while the register is private to this account
  QPointer<QThread> probe_;
  int probeCount_ = 0;  // a probe of a register replaced since is not shown
};

}  // namespace tarvik::app
