// `tarvik keys set`: the keys file rewritten whole and atomically, so that an interrupted
// write leaves the old file, and no temporary copy of the keys, behind.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "config/KeysFile.h"
#include "config/KeysFileParts.h"
#include "link/Hardening.h"
#include "link/SignalCleanup.h"

#ifdef _WIN32
#include <windows.h>

#include "link/win32/OwnerOnly.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik {

namespace keysfile {

namespace fs = std::filesystem;

void (*AfterTemporaryWritten)(const char* path) = nullptr;

namespace {

// Paths are UTF-8 on every platform; on Windows a path built from a plain string would be
// taken in the ANSI code page and lose every letter beyond it (a Cyrillic profile name, a
// user folder under a Cyrillic user name).
fs::path FsPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

#ifndef _WIN32
// The temporary file being written, for the signal cleanup to remove. Fixed storage: the
// cleanup may use nothing else.
char pendingTemporary[4096];
constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void RemoveTemporary() {
  if (pendingTemporary[0] != '\0') ::unlink(pendingTemporary);
}

// While alive, a signal that ends the program removes the temporary file first (and any
// other guard, the terminal's echo among them, does its own cleanup too).
class TemporaryGuard {
 public:
  explicit TemporaryGuard(const std::string& path) {
    if (path.empty() || path.size() >= sizeof pendingTemporary) return;
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
  }
  ~TemporaryGuard() { pendingTemporary[0] = '\0'; }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

 private:
  SignalCleanup cleanup_{RemoveTemporary, false};
};

void SyncFolder(const std::filesystem::path& dir) {
  const std::string name = dir.empty() ? std::string(".") : Utf8(dir);
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}
#endif

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error,
                         bool shared) {
  std::error_code ec;
  fs::path target = FsPath(path);
  // A link is written through: replacing it would leave the old keys in its target.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::weakly_canonical(target, ec);
    if (ec) {
      error = "не удалось разрешить ссылку " + path + ": " + ec.message();
      return false;
    }
  }
  fs::path dir = target.parent_path();
  if (!dir.empty() && !fs::exists(dir, ec)) {
    if (!fs::create_directories(dir, ec)) {
      error = "не удалось создать папку " + Utf8(dir) + ": " + ec.message();
      return false;
    }
    const fs::perms open = fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec;
    fs::permissions(dir, shared ? fs::perms::owner_all | open : fs::perms::owner_all,
                    fs::perm_options::replace, ec);
  }
#ifndef _WIN32
  const std::string finalPath = Utf8(target);
  std::string tmp = finalPath + ".tmp-XXXXXX";
  // Blocked while the file is made, so that no signal comes between it and its guard.
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : CleanupSignals) sigaddset(&block, sig);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  int fd = ::mkstemp(tmp.data());  // created 0600
  const int mkstempErrno = errno;
  TemporaryGuard guard(fd >= 0 ? tmp : std::string());
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    error = "не удалось создать временный файл рядом с " + finalPath + ": " +
            std::strerror(mkstempErrno);
    return false;
  }
  ::fchmod(fd, shared ? S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH : S_IRUSR | S_IWUSR);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  int savedErrno = errno;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    error = "ошибка записи " + finalPath + ": " + std::strerror(savedErrno);
    return false;
  }
  if (AfterTemporaryWritten) AfterTemporaryWritten(tmp.c_str());
#if defined(TARVIK_TEST_HOOKS)
  // Test hook: the program stops with the temporary file written, so that a test can press
  // Ctrl-C on its terminal just then and continue it.
  if (const char* hook = std::getenv("TARVIK_TEST_STOP_IN_KEYS_WRITE"); hook && *hook == '1')
    ::raise(SIGSTOP);
#endif
  if (::rename(tmp.c_str(), finalPath.c_str()) != 0) {
    error = "не удалось заменить " + finalPath + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  // The rename is durable only once the folder is.
  SyncFolder(dir);
  return true;
#else
  fs::path tmp = target;
  tmp += ".tmp";
  {
    // A private file is created for its owner alone, before its first byte, as mkstemp and
    // fchmod make it on POSIX; the rename keeps its DACL. A shared one takes its folder's.
    win32::OwnerOnlySecurity security;
    if (!shared && !security.Valid()) {
      error = "не удалось создать временный файл рядом с " + path + ": " + security.Error();
      return false;
    }
    // From the path's wide characters: the file's name is as typed, whatever the code page.
    HANDLE h =
        CreateFileW(tmp.c_str(), GENERIC_WRITE, 0,
                    shared ? nullptr : static_cast<SECURITY_ATTRIBUTES*>(security.Attributes()),
                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      error = "не удалось создать временный файл рядом с " + path + " (код " +
              std::to_string(GetLastError()) + ")";
      return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
      DWORD n = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
      ok = WriteFile(h, text.data() + done, chunk, &n, nullptr) && n > 0;
      done += n;
    }
    ok = ok && FlushFileBuffers(h);
    if (!CloseHandle(h)) ok = false;
    if (!ok) {
      fs::remove(tmp, ec);
      error = "ошибка записи " + path;
      return false;
    }
  }
  if (AfterTemporaryWritten) AfterTemporaryWritten(Utf8(tmp).c_str());
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    error = "не удалось заменить " + path;
    return false;
  }
  return true;
#endif
}

}  // namespace keysfile

bool SetKeyInFile(const std::string& path, InstallationKey which, const Key6& key,
                  std::string& error, std::string_view profile) {
  if (!profile.empty() && which != InstallationKey::System) {
    error = std::string(KeyTitle(which)) + " не бывает своим у профиля";
    return false;
  }
  bool missing = false;
  std::string readError;
  // The old file may be too open to be used; it is still ours to rewrite, privately.
  std::optional<std::string> old = keysfile::ReadKeysFile(path, false, missing, readError);
  if (!old && !missing) {
    error = "Файл ключей " + path + " " + readError + "; ничего не записано";
    return false;
  }
  std::string text = old ? std::move(*old) : std::string();

  KeysFileResult current = ParseKeysText(text);
  std::string why;
  if (which == InstallationKey::System) {
    why = SystemKeyRefusal(key, current.Keys);
  } else {
    const Key6& other =
        which == InstallationKey::Programming ? current.Keys.D : current.Keys.Programming;
    why = KeyRefusal(which, key, other);
    // The stored system key must not become equal to an installation key either.
    if (why.empty() && KeyIsSet(current.Keys.System) && key == current.Keys.System)
      why = "совпадает с системным ключом";
    for (const auto& [name, own] : current.ProfileSystemKeys)
      if (why.empty() && key == own) why = "совпадает с системным ключом профиля «" + name + "»";
  }
  if (!why.empty()) {
    SecureZero(text);
    error = std::string(KeyTitle(which)) +
            (profile.empty() ? "" : " профиля «" + std::string(profile) + "»") +
            " не записан: " + why;
    return false;
  }

  std::string name = KeyFileName(which);
  if (!profile.empty()) name += "." + std::string(profile);
  std::string newLine = name + " = " + keysfile::FormatKey(key);
  std::string out;
  out.reserve(text.size() + newLine.size() + keysfile::Header().size() + 2);
  bool placed = false;
  for (const keysfile::Line& line : keysfile::SplitLines(text)) {
    InstallationKey named{};
    const bool same = !line.Assignment  ? false
                      : profile.empty() ? KeyOfFileName(line.Name, named) && named == which
                                        : keysfile::ProfileOfKeyName(line.Name) == profile;
    if (same) {
      if (!placed) {
        out += newLine;
        out += '\n';
      }
      placed = true;  // later duplicates go: they would make the file refuse the key
      continue;
    }
    out.append(line.Text);
    out += '\n';
  }
  if (text.empty()) out = std::string(keysfile::Header());
  if (!placed) {
    out += newLine;
    out += '\n';
  }
  SecureZero(newLine);
  SecureZero(text);

  std::string writeError;
  const bool written = keysfile::WriteFileAtomically(path, out, writeError);
  SecureZero(out);
  if (!written) {
    error = "Файл ключей не записан: " + writeError;
    return false;
  }
  return true;
}

}  // namespace tarvik
