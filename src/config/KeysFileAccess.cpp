// Finding the keys file, opening it without waiting on anything, and the checks that keep
// other users' hands off it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>

#include "config/KeysFile.h"
#include "config/KeysFileParts.h"
#include "link/Hardening.h"
#include "site/FileRights.h"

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

std::optional<std::string> ReadKeysFile(const std::string& path, bool privateOnly, bool& missing,
                                        std::string& error) {
  missing = false;
  std::string text;
  // Room for the largest file accepted: growing would leave copies of the keys behind.
  text.reserve(MaxFileSize + 4096);
#ifndef _WIN32
  // O_NONBLOCK: a FIFO or a device at the path must not hang the program at start-up.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
    } else {
      error = "не удалось открыть: " + std::string(std::strerror(errno));
    }
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "это не обычный файл";
    return std::nullopt;
  }
  if (!site::CheckOwnerAndRights(
          st, path, privateOnly ? site::OthersMay::NotAnything : site::OthersMay::Anything,
          error)) {
    ::close(fd);
    return std::nullopt;
  }
  char buf[4096];
  WipeOnExit wipe(buf, sizeof buf);
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "ошибка чтения: " + std::string(std::strerror(errno));
      ::close(fd);
      SecureZero(text);
      return std::nullopt;
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > MaxFileSize) {
      ::close(fd);
      SecureZero(text);
      error = "слишком велик для файла ключей";
      return std::nullopt;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
#else
  std::error_code ec;
  // UTF-8, as wide characters: a plain string would be taken in the ANSI code page.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  if (!std::filesystem::exists(file, ec)) {
    missing = !ec;
    if (ec) error = "не удалось открыть: " + ec.message();
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "это не обычный файл";
    return std::nullopt;
  }
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = "не удалось открыть (код " + std::to_string(GetLastError()) + ")";
    return std::nullopt;
  }
  // The rights of the file itself (a link's target), as the mode is checked on POSIX.
  if (!win32::CheckOwnerAndRights(h, path, privateOnly, error)) {
    CloseHandle(h);
    return std::nullopt;
  }
  char buf[4096];
  WipeOnExit wipe(buf, sizeof buf);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      error = "ошибка чтения (код " + std::to_string(GetLastError()) + ")";
      CloseHandle(h);
      SecureZero(text);
      return std::nullopt;
    }
    if (n == 0) break;
    if (text.size() + n > MaxFileSize) {
      CloseHandle(h);
      SecureZero(text);
      error = "слишком велик для файла ключей";
      return std::nullopt;
    }
    text.append(buf, n);
  }
  CloseHandle(h);
  return text;
#endif
}

}  // namespace keysfile

#ifdef _WIN32
namespace {
// The variable's value in UTF-8; empty when it is not set. getenv() would give the ANSI
// code page and lose a Cyrillic user name in the folder.
std::string Variable(const wchar_t* name) {
  const wchar_t* w = _wgetenv(name);
  if (w == nullptr) return {};
  const int wlen = static_cast<int>(std::wcslen(w));
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, wlen, nullptr, 0, nullptr, nullptr);
  std::string value(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, wlen, value.data(), n, nullptr, nullptr);
  return value;
}
}  // namespace
#endif

std::string KeysFilePath() {
#ifdef _WIN32
  if (std::string over = Variable(L"TARVIK_KEYS_FILE"); !over.empty()) return over;
  const std::string appData = Variable(L"APPDATA");
  if (appData.empty()) return {};
  return appData + "\\tarvik\\keys";
#else
  const char* over = std::getenv("TARVIK_KEYS_FILE");
  if (over != nullptr && *over != '\0') return over;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tarvik/keys";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::string(home) + "/.config/tarvik/keys";
#endif
}

KeysFileResult LoadKeysFile(const std::string& path) {
  bool missing = false;
  std::string error;
  std::optional<std::string> text = keysfile::ReadKeysFile(path, true, missing, error);
  if (!text) {
    KeysFileResult result;
    result.Found = !missing;
    if (!missing) {
      result.ProgrammingRefused = result.DRefused = result.SystemRefused = true;
      result.Problems.push_back("Файл ключей " + path + " " + error + "; ключи не заданы");
    }
    return result;
  }
  KeysFileResult result = ParseKeysText(*text);
  SecureZero(*text);
  result.Found = true;
  for (std::string& p : result.Problems) p = "Файл ключей " + path + ": " + p;
  return result;
}

KeysFileResult LoadInstallationKeys() {
  std::string path = KeysFilePath();
  if (path.empty()) {
    KeysFileResult result;
    result.Problems.push_back(
        "Не найдена папка настроек пользователя (HOME); задайте путь к файлу ключей в "
        "TARVIK_KEYS_FILE");
    return result;
  }
  return LoadKeysFile(path);
}

}  // namespace tarvik
