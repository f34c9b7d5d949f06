// The change lock asked for: there is no way back but a restart, so a slip of the mouse
// must not lock the settings.
#include "config/MainWindow.h"

namespace tarvik {

void TMainWindow::LockChangesClick() {
  if (ChangesLocked) return;
  if (Ask(MsgKind::Warning,
          "Запретить изменения настроек? Снова изменить их можно будет только после "
          "перезапуска программы.",
          "Запретить") != MsgAnswer::Ok)
    return;
  Button4Click();
  ChangesLocked = true;
}

}  // namespace tarvik
