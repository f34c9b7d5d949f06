// The check group ("Проверка рабочих карт") once the card it showed is no longer what it
// says: withdrawn, or gone from the reader.
#include "config/MainWindow.h"

namespace tarvik {

void TMainWindow::ForgetCheckedCard() {
  CSpinEdit7.SetValue(0);
  CSpinEdit8.SetValue(0);
  Edit2.Text.clear();
  edNumber.Text = "карта снята";
}

}  // namespace tarvik
