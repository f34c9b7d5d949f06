#include "link/PrivateFile.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "link/win32/OwnerOnly.h"

namespace tarvik {

std::FILE* OpenPrivateForWriting(const std::string& path, std::string& error) {
  win32::OwnerOnlySecurity security;
  if (!security.Valid()) {
    error = "cannot make it private";
    return nullptr;
  }
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, and
  // OPEN_ALWAYS truncates nothing: a link is found and refused before any byte changes.
  HANDLE h =
      CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE | READ_CONTROL | WRITE_DAC,
                  FILE_SHARE_READ, static_cast<SECURITY_ATTRIBUTES*>(security.Attributes()),
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = "cannot open it (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  // A device (NUL, a console) is the caller's own choice and keeps its rights, as on POSIX.
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  if (disk && !GetFileInformationByHandle(h, &info)) {
    error = "cannot read its attributes (error " + std::to_string(GetLastError()) + ")";
    CloseHandle(h);
    return nullptr;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    error = "it is a link, which is not followed";
    CloseHandle(h);
    return nullptr;
  }
  std::string why;
  // An older trace is emptied and closed to others before the first line.
  if (disk && existed && (!SetEndOfFile(h) || !security.Apply(h, why))) {
    error = why.empty() ? "cannot empty it (error " + std::to_string(GetLastError()) + ")"
                        : "cannot make it private";
    CloseHandle(h);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_TEXT);
  if (fd < 0) {
    error = "cannot open it";
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w");
  if (file == nullptr) {
    error = "cannot open it";
    _close(fd);
  }
  return file;
}

}  // namespace tarvik
