#include "app/view/BusyCursor.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

namespace tarvik::app {

BusyCursor::BusyCursor() {
  Set(true);
  qApp->installEventFilter(this);
}

BusyCursor::~BusyCursor() {
  qApp->removeEventFilter(this);
  Set(false);
}

void BusyCursor::Set(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

bool BusyCursor::eventFilter(QObject* watched, QEvent* event) {
  // Show comes before the dialog is on the screen, Hide once it has gone.
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Hide) &&
      qobject_cast<QDialog*>(watched) != nullptr) {
    if (type == QEvent::Show)
      dialogs_.insert(watched);
    else
      dialogs_.erase(watched);
    Set(dialogs_.empty());
  }
  return false;
}

}  // namespace tarvik::app
