#pragma once
// The wait cursor over the whole program while a handler keeps the thread busy (a search
// for the reader, a card job), so that a click that seems to do nothing is not clicked
// again. Any dialog the handler opens (a message box, a question) gets the ordinary cursor
// for as long as it is open: the operator has to aim at its buttons. When it goes, the window
// under it is drawn again at once, not once the job is over.
#include <QObject>
#include <set>

namespace tarvik::app {

class BusyCursor final : public QObject {
 public:
  BusyCursor();
  ~BusyCursor() override;
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Set(bool busy);
  bool busy_ = false;
  std::set<QObject*> dialogs_;  // open dialogs the handler showed
};

}  // namespace tarvik::app
