/*
 * Finds the device files that COM numbers stand for on POSIX systems. PortsDir picks a folder
 * whose entries COM1, COM2 and so on name devices, and ComLinkPath only builds such a path,
 * without looking whether it exists. DefaultSerialDevices lists the machine's own ports, and
 * PosixSerialPort::ResolveCom takes the n-th of them when COM n has no link. The order of that
 * list therefore decides the numbering.
 */
#include "link/ComPorts.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "site/SiteSettings.h"

#ifdef __linux__
#include <linux/serial.h>
#endif

namespace tarvik {
namespace {

// A folder that cannot be opened gives an empty list; names come in directory order, so callers
// sort them.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

// ttyUSB10 after ttyUSB9: names with the prefix, ordered by their number.
std::vector<std::string> Numbered(const std::string& devRoot,
                                  const std::vector<std::string>& devNames, const char* prefix) {
  const size_t n = std::strlen(prefix);
  std::vector<std::pair<long, std::string>> found;
  for (const std::string& name : devNames) {
    if (name.size() <= n || name.compare(0, n, prefix) != 0) continue;
    char* end = nullptr;
    long number = std::strtol(name.c_str() + n, &end, 10);
    // The rest of the name must be a number to its end: "ttyUSB1x" stops at the x, and "ttySAC0"
    // has no digit after "ttyS".
    if (end == name.c_str() + n || *end != '\0') continue;
    found.emplace_back(number, devRoot + "/" + name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> paths;
  for (auto& f : found) paths.push_back(std::move(f.second));
  return paths;
}

// A path that cannot be resolved stands for itself, so it still serves as a key for spotting
// duplicates.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

// Most ttyS* nodes exist whether or not a UART is behind them; the driver knows.
bool IsRealUart(const std::string& path) {
#ifdef __linux__
  // O_NONBLOCK keeps the open from waiting for carrier, O_NOCTTY from making the port our
  // controlling terminal.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  serial_struct info{};
  bool real = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  close(fd);
  return real;
#else
  (void)path;
  return false;
#endif
}

}  // namespace

std::string DefaultPortsDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/tarvik/ports";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || !*home) return "/tmp/tarvik-ports-" + std::to_string(getuid());
  return std::string(home) + "/.config/tarvik/ports";
}

// When true, a default PosixSerialPort uses the links alone and lists no devices.
bool PortsDirIsExplicit() { return site::LoadSettings().Get("ports.dir").Set; }

std::string PortsDir() {
  // TARVIK_PORTS_DIR, else ports.dir of the user's or the site's tarvik.conf.
  const site::Value dir = site::LoadSettings().Get("ports.dir");
  return dir.Set ? dir.Text : DefaultPortsDir();
}

std::string ComLinkPath(const std::string& portsDir, int comNumber) {
  return portsDir + "/COM" + std::to_string(comNumber);
}

std::vector<std::string> DefaultSerialDevices(const std::string& devRoot) {
  std::vector<std::string> devices;
  std::set<std::string> seen;  // real device paths already listed

  const std::string byIdDir = devRoot + "/serial/by-id";
  std::vector<std::string> byId = Entries(byIdDir);
  std::sort(byId.begin(), byId.end());
  for (const std::string& name : byId) {
    std::string path = byIdDir + "/" + name;
    // The by-id path wins: if it leads to ttyUSB0, the ttyUSB pass below finds that device already
    // in the set and adds only, say, ttyUSB1.
    if (seen.insert(RealPath(path)).second) devices.push_back(path);
  }

  const std::vector<std::string> dev = Entries(devRoot);
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (std::string& path : Numbered(devRoot, dev, prefix))
      if (seen.insert(RealPath(path)).second) devices.push_back(std::move(path));

  for (std::string& path : Numbered(devRoot, dev, "ttyS"))
    if (IsRealUart(path) && seen.insert(RealPath(path)).second) devices.push_back(std::move(path));
  return devices;
}

std::string PermissionAdvice(const std::string& device) {
  // The group that may open the device; dialout where the device cannot be examined.
  std::string owner = "dialout";
  struct stat st {};
  // With no group bits, joining the group would not help, so its name is not used; mode 0660 and
  // group uucp give "uucp".
  if (stat(device.c_str(), &st) == 0 && (st.st_mode & S_IRWXG) != 0) {
    if (const group* g = getgrgid(st.st_gid); g && g->gr_name && *g->gr_name) owner = g->gr_name;
  }
  return "no permission to open " + device + ": join the group '" + owner + "' and log in again";
}

}  // namespace tarvik
