/*
 * Chooses the journal file used by default and tells whether other accounts share it. The shared
 * folder is worked out first and probed for write access; if the probe fails, the path falls back
 * to the account's own data folder. Nothing is cached, so each call probes again and its answer
 * follows the rights of that moment.
 */
#include "journal/SharedRegister.h"

#include <QDir>
#include <QStandardPaths>

#include "journal/Location.h"
#include "site/SiteSettings.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik::journal {
namespace {

constexpr const char* FileName = "journal.sqlite3";

std::string Joined(const std::string& folder) {
#ifdef _WIN32
  return folder + "\\" + FileName;
#else
  return folder + "/" + FileName;
#endif
}

// Whether this account may make files in `folder`.
bool MayWriteIn(const std::string& folder) {
#ifdef _WIN32
  // The ACL decides, which no attribute shows: a file made and gone at once asks it.
  const std::wstring probe =
      QDir::toNativeSeparators(QString::fromStdString(folder) + "/.tarvik-probe-" +
                               QString::number(GetCurrentProcessId()))
          .toStdWString();
  // CREATE_NEW fails if the name is taken, so the process id keeps programs probing at once apart.
  // A missing folder fails here too and counts as not writable.
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
#else
  struct stat st {};
  // Making a file needs both write and search rights on the folder. AT_EACCESS checks the
  // effective ids, which opening a file goes by, not the real ones.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
#endif
}

}  // namespace

std::string SharedRegisterFolder() {
  std::string folder;
#ifdef TARVIK_TEST_HOOKS
  if (site::EnvironmentValue("TARVIK_TEST_REGISTER_DIR", folder) && !folder.empty()) return folder;
#endif
#ifdef _WIN32
  // Unset or empty, PROGRAMDATA gives C:\ProgramData\tarvik\register.
  if (!site::EnvironmentValue("PROGRAMDATA", folder) || folder.empty()) folder = "C:\\ProgramData";
  // Beside the site's settings file, which the users must not be able to change.
  return folder + "\\tarvik\\register";
#else
  return "/var/lib/tarvik";
#endif
}

DefaultRegister DefaultRegisterFile() {
  // Only the folder is tested: a read-only journal already in it is still chosen.
  if (const std::string shared = SharedRegisterFolder(); MayWriteIn(shared))
    return {Joined(shared), true};
  // Linux: $XDG_DATA_HOME or ~/.local/share; Windows: %LOCALAPPDATA%.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // GenericDataLocation adds no application name, so programs with different names get the same
  // file.
  return {QDir::toNativeSeparators(base + "/tarvik/" + FileName).toUtf8().toStdString(), false};
}

std::string DefaultJournalPath() { return DefaultRegisterFile().Path; }

std::string PrivateRegisterNote() {
#ifdef _WIN32
  return "Журнал карт только этой учётной записи: другие учётные записи этого компьютера "
         "выдают номера по своим журналам. Общий журнал компьютера — в папке " +
         SharedRegisterFolder() + ", которую создаёт установщик.";
#else
  // Group membership is read at login, hence the advice to log in again.
  return "Журнал карт только этой учётной записи: другие учётные записи этого компьютера "
         "выдают номера по своим журналам. Общий журнал компьютера — в папке " +
         SharedRegisterFolder() +
         " для членов группы tarvik (sudo usermod -aG tarvik ИМЯ, затем войти снова).";
#endif
}

}  // namespace tarvik::journal
