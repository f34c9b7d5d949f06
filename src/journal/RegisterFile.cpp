// POSIX only: on Windows the register lives in the user's profile, private already.
#ifndef _WIN32
#include "journal/RegisterFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tarvik::journal {

std::string PrepareRegisterFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::absolute(fs::path(path), ec);
  if (ec) return "cannot resolve " + path + ": " + ec.message();
  const fs::path folder = file.parent_path();
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST)
      return "cannot create the folder " + it->string() + ": " + std::strerror(errno);
  }
  if (!fs::is_directory(folder, ec)) return "cannot create the folder " + folder.string();

  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // There already (or not ours to make: SQLite says why). Others lose what they may do
  // with the files this user owns; a file of another user is left as it is.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string name = file.string() + suffix;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & S_IRWXO) == 0)
      continue;
    (void)::chmod(name.c_str(), st.st_mode & 07770);
  }
  return {};
}

}  // namespace tarvik::journal
#endif  // _WIN32
