#include "link/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvik {

std::FILE* OpenPrivateForWriting(const std::string& path, std::string& error) {
  // O_NOFOLLOW: a link planted at the path would have the trace written wherever it points.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
             S_IRUSR | S_IWUSR);
  if (fd < 0) {
    error = errno == ELOOP ? "it is a link, which is not followed" : std::strerror(errno);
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
