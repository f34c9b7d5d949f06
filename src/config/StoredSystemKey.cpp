// The system key kept in the keys file, offered in the key box by name only: it reaches the
// key table without ever standing as text in the form.
#include "config/CardJob.h"
#include "config/MainWindow.h"

namespace tarvik {

bool TMainWindow::UseStoredSystemKey() {
  if (ComboBox1.Text() != StoredSystemKeyItem || !KeyIsSet(Installation.System)) return false;
  Lib.Keys[SlotSystemKeyA].Key = Installation.System;
  return true;
}

bool TMainWindow::KeyBoxIsExact() const {
  if (ComboBox1.Text() == StoredSystemKeyItem) return KeyIsSet(Installation.System);
  return KeyTextIsExact(ComboBox1.Text());
}

}  // namespace tarvik
