// The system key kept in the keys file, offered in the key box by name only: it reaches the
// key table without ever standing as text in the form.
#include "config/CardJob.h"
#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "link/Hardening.h"

namespace tarvik {

bool TMainWindow::UseStoredSystemKey() {
  if (ComboBox1.Text() != StoredSystemKeyItem || !KeyIsSet(Installation.System)) return false;
  Lib.Keys[SlotSystemKeyA].Key = Installation.System;
  return true;
}

bool TMainWindow::UseExactKeyText(const std::string& text) {
  Key6 key{};
  std::string error;
  if (!ParseKeyText(text, key, error)) return false;
  Lib.Keys[SlotSystemKeyA].Key = key;
  SecureZero(key.data(), key.size());
  return true;
}

std::string TMainWindow::NoSystemKeyLine() const {
  if (!NoSystemKeyHint.empty()) return NoSystemKeyHint;
  std::string line =
      "Ключ Системы не задан (00.00.00.00.00.00 означает «нет ключа»): на странице «Настройки» "
      "в поле «Ключ:» ";
  if (KeyIsSet(Installation.System))
    line += std::string("выберите «") + StoredSystemKeyItem + "»";
  else
    line += "введите ключ системы, например A1.B2.C3.D4.E5.F6";
  return line;
}

std::string TMainWindow::WithServiceKeyHint(std::string_view text, const Key6& key,
                                            bool dKey) const {
  const InstallationKey which = dKey ? InstallationKey::D : InstallationKey::Programming;
  if (ServiceKeyCommandHints || KeyIsSet(key)) return WithKeyHint(text, key, which);
  const std::string path = KeysFilePath();
  return std::string(text) + "\n" + KeyTitle(which) + " не задан: его задаёт строка «" +
         KeyFileName(which) + " = КЛЮЧ» в файле ключей" + (path.empty() ? "" : " " + path) +
         "; после правки файла перезапустите программу";
}

JobOutcome TMainWindow::SystemKeyWriteError() const {
  JobOutcome error{JobResult::Failed, "Ошибка записи", MsgKind::Error};
  if (!KeyIsSet(Lib.Keys[SlotSystemKeyA].Key)) error.Message += "\n" + NoSystemKeyLine();
  return error;
}

bool TMainWindow::KeyBoxIsExact() const {
  if (ComboBox1.Text() == StoredSystemKeyItem) return KeyIsSet(Installation.System);
  return KeyTextIsExact(ComboBox1.Text());
}

}  // namespace tarvik
