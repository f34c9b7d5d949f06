// The check group ("Проверка рабочих карт"): the line of what the controller receives, and
// the group once the card it showed is no longer what it says: withdrawn, or gone from the
// reader.
#include "config/MainWindow.h"

namespace tarvik {
namespace {

const char* const ControllerHint =
    "Номер, который контроллер получает от считывателя: для сервера доступа";

}  // namespace

void TMainWindow::ShowControllerNumber(const std::optional<workcard::ControllerNumber>& number) {
  edController.Hint = ControllerHint;
  if (!number) {
    edController.Text.clear();
    return;
  }
  edController.Text = "Для контроллера: " + number->Line();
  if (!number->Layout) {
    // The note would not fit the line: the hint carries it.
    edController.Text += " (DS1990)";
    edController.Hint += "\n" + number->Note;
    return;
  }
  // The frame itself is for whoever checks the wire: in the hint, not the line.
  edController.Hint += "\n" + number->Name() + ", кадр " + number->FrameHex;
}

void TMainWindow::ForgetCheckedCard() {
  CSpinEdit7.SetValue(0);
  CSpinEdit8.SetValue(0);
  Edit2.Text.clear();
  edNumber.Text = "карта снята";
  ShowControllerNumber(std::nullopt);
}

}  // namespace tarvik
