// POSIX only: on Windows the register's folder gives its rights (the user's profile, private
// already; the shared folder, whose ACL the installer set) to what is made in it.
#ifndef _WIN32
#include "journal/RegisterFile.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tarvik::journal {
namespace {

constexpr mode_t PrivateFile = 0600, GroupFile = 0660;

// A folder that a group shares: the group may write it, and what is made in it takes its
// group.
bool SharedFolder(const struct stat& st) {
  return (st.st_mode & S_ISGID) != 0 && (st.st_mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP);
}

std::string UserName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* gr = ::getgrgid(gid)) return gr->gr_name;
  return std::to_string(gid);
}

// Whether this process has `gid` among its groups.
bool InGroup(gid_t gid) {
  if (::getegid() == gid) return true;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
  if (n > 0 && ::getgroups(n, groups.data()) == n)
    for (gid_t g : groups)
      if (g == gid) return true;
  return false;
}

// "rw-rw----" for 0660.
std::string Rights(mode_t mode) {
  std::string text = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if ((mode & (0400 >> i)) == 0) text[static_cast<size_t>(i)] = '-';
  if (mode & S_ISGID) text[5] = text[5] == 'x' ? 's' : 'S';
  return text;
}

// Why this account may not use `path` (a file to write, or a folder to reach), in words
// that say which account and which group it takes.
std::string Refusal(const std::string& path, const struct stat& st, bool folder) {
  const std::string me = UserName(::geteuid());
  const std::string owner = UserName(st.st_uid), group = GroupName(st.st_gid);
  const std::string what = (folder ? "the folder " : "the file ") + path + " (owner " + owner +
                           ", group " + group + ", " + Rights(st.st_mode) + ")";
  if (st.st_uid == ::geteuid()) return what + " is read-only, even for its owner " + me;
  const std::string refused =
      "the account " + me + " may not " + (folder ? "write in " : "write ") + what;
  const mode_t groupNeeds = folder ? (S_IWGRP | S_IXGRP) : (S_IRGRP | S_IWGRP);
  if ((st.st_mode & groupNeeds) != groupNeeds)
    return refused + ": only " + owner + " may, unless " + owner +
           " or an administrator opens it to a group that " + me + " is a member of (chmod g+" +
           (folder ? "wx" : "rw") + ")";
  if (!InGroup(st.st_gid))
    return refused + ": it must be a member of the group " + group + " (sudo usermod -aG " + group +
           " " + me + ", then log in again)";
  return refused;
}

// The nearest folder that is there, and its rights: the one that `path`'s missing folders
// are made in.
bool NearestFolder(std::filesystem::path folder, std::filesystem::path& found, struct stat& st) {
  for (;; folder = folder.parent_path()) {
    if (::stat(folder.c_str(), &st) == 0) {
      found = folder;
      errno = S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
      return errno == 0;
    }
    if (errno != ENOENT || folder == folder.parent_path()) {
      found = folder;
      return false;
    }
  }
}

}  // namespace

std::string PrepareRegisterFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::absolute(fs::path(path), ec);
  if (ec) return "cannot resolve " + path + ": " + ec.message();
  const fs::path folder = file.parent_path();

  // The folders on the way: the owner's alone, or the group's under a shared one.
  fs::path there;
  struct stat parent {};
  if (!NearestFolder(folder, there, parent)) {
    if (errno == EACCES && ::stat(there.parent_path().c_str(), &parent) == 0)
      return Refusal(there.parent_path().string(), parent, true);
    return "cannot create the folder " + folder.string();
  }
  std::vector<fs::path> missing;
  for (fs::path p = folder; p != there; p = p.parent_path()) missing.push_back(p);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    const bool shared = SharedFolder(parent);
    if (::mkdir(it->c_str(), shared ? 02770 : 0700) != 0 && errno != EEXIST) {
      if (errno == EACCES) return Refusal(it->parent_path().string(), parent, true);
      return "cannot create the folder " + it->string() + ": " + std::strerror(errno);
    }
    if (shared) (void)::chmod(it->c_str(), 02770);  // whatever the umask took away
    if (::stat(it->c_str(), &parent) != 0) return "cannot create the folder " + it->string();
  }
  const bool shared = SharedFolder(parent);
  const mode_t mode = shared ? GroupFile : PrivateFile;

  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd >= 0) {
    (void)::fchmod(fd, mode);  // whatever the umask took away
    ::close(fd);
    return {};
  }
  if (errno == EACCES) return Refusal(folder.string(), parent, true);
  // There already (or not ours to make: SQLite says why). Others lose what they may do
  // with the files this user owns, and in a shared folder the group gains writing them; a
  // file of another user is left as it is.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string name = file.string() + suffix;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    mode_t wanted = st.st_mode & 07770;
    if (shared) {
      wanted |= S_IRGRP | S_IWGRP;
      // A group this user is not in cannot be given: the file then keeps its own, and the
      // check below tells the accounts it shuts out.
      if (st.st_gid != parent.st_gid &&
          ::lchown(name.c_str(), static_cast<uid_t>(-1), parent.st_gid) != 0)
        wanted &= ~static_cast<mode_t>(S_IWGRP);
    }
    if (wanted != (st.st_mode & 07777)) (void)::chmod(name.c_str(), wanted);
  }
  // Whoever may not write all three is refused before SQLite makes a -wal or -shm of its own.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string name = file.string() + suffix;
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
      if (errno == EACCES) return Refusal(folder.string(), parent, true);
      continue;  // SQLite makes it, or says why not
    }
    if (::faccessat(AT_FDCWD, name.c_str(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES)
      return Refusal(name, st, false);
  }
  return {};
}

}  // namespace tarvik::journal
#endif  // _WIN32
