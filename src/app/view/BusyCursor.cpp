#include "app/view/BusyCursor.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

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
    if (type == QEvent::Show) {
      dialogs_.insert(watched);
    } else {
      dialogs_.erase(watched);
      // The job goes on, and the event loop will not draw again until it is done: the
      // windows the dialog lay over are drawn now, or its picture stays there, a question
      // still seeming to wait for an answer while the card is being written.
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != watched && top->isVisible()) top->repaint();
      }
    }
    Set(dialogs_.empty());
  }
  return false;
}

}  // namespace tarvik::app
