#include "link/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvik {
namespace {

// A link is followed only to a terminal, a pipe or a socket (/dev/stderr is a link to the
// process's own descriptor): opened without creating or emptying anything, and refused when
// what it reaches turns out to be a file.
std::FILE* OpenLinkedStream(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    error = "it is a link, which is not followed";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

}  // namespace

std::FILE* OpenPrivateForWriting(const std::string& path, std::string& error) {
  // O_NOFOLLOW: a link planted at the path would have the trace written wherever it points.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
             S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == ELOOP) return OpenLinkedStream(path, error);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  // An older trace left open to others is emptied already; it is closed to them before the
  // first line. A device or a pipe is the caller's own choice and keeps its rights.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
      ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    error = std::string("cannot make it private: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    error = std::strerror(errno);
    ::close(fd);
  }
  return file;
}

}  // namespace tarvik
