// The system key kept in the keys file, offered in the key box by name only: it reaches the
// key table without ever standing as text in the form.
#include "config/MainWindow.h"

namespace tarvik {

bool TMainWindow::UseStoredSystemKey() {
  if (ComboBox1.Text() != StoredSystemKeyItem || !KeyIsSet(Installation.System)) return false;
  Lib.Keys[SlotSystemKeyA].Key = Installation.System;
  return true;
}

}  // namespace tarvik
