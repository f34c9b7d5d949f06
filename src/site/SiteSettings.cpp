#include "site/SiteSettings.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "link/ComPorts.h"
#include "site/FileRights.h"
#include "site/IniText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik::site {
namespace {

// Far more than any real settings file; a bigger file is not ours.
constexpr size_t MaxFileSize = 64 * 1024;

constexpr KeyInfo Keys[] = {
    {"register.location", "TARVIK_JOURNAL",
     "the register of the cards written: a file, a postgresql:// URI, or none"},
    {"register.wait", nullptr,
     "how many seconds a job waits for another desk's hold on the register (15)"},
#ifndef _WIN32
    // Windows opens COMn itself: there is no folder of links to choose.
    {"ports.dir", PortsDirVariable, "the folder of the COMn links to serial devices"},
#endif
    {"profile.default", nullptr, "the profile the programs start with"},
};

std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Reads the file's text into `text`, whatever the platform.
bool ReadText(const std::string& path, bool site, std::string& text, bool& missing,
              std::string& error) {
#ifndef _WIN32
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    missing = errno == ENOENT || errno == ENOTDIR;
    if (!missing) error = "не удалось открыть: " + std::string(std::strerror(errno));
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = "это не обычный файл";
  if (ok) ok = CheckOwnerAndRights(st, path, site ? OthersMay::Read : OthersMay::Anything, error);
  if (ok && site) {
    // Whoever may write the folder may put another file in the place of this one.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    struct stat dst {};
    if (::stat(folder.c_str(), &dst) == 0) {
      if (dst.st_uid != ::geteuid() && dst.st_uid != 0) {
        error = "лежит в папке " + folder + " другого пользователя (uid " +
                std::to_string(dst.st_uid) + "), поэтому не принят";
        ok = false;
      } else if ((dst.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (dst.st_mode & S_ISVTX) == 0) {
        error = "лежит в папке " + folder +
                ", доступной для записи группе или другим пользователям, поэтому не принят "
                "(исправьте: chmod go-w " +
                folder + ")";
        ok = false;
      }
    }
  }
  char buf[4096];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "ошибка чтения: " + std::string(std::strerror(errno));
      ok = false;
    } else if (n == 0) {
      break;
    } else if (text.size() + static_cast<size_t>(n) > MaxFileSize) {
      error = "слишком велик для файла настроек";
      ok = false;
    } else {
      text.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return ok;
#else
  (void)site;  // the folder's ACL protects it; no check here
  std::error_code ec;
  const std::filesystem::path p = FsPath(path);
  if (!std::filesystem::exists(p, ec)) {
    missing = !ec;
    if (ec) error = "не удалось открыть: " + ec.message();
    return false;
  }
  if (!std::filesystem::is_regular_file(p, ec)) {
    error = "это не обычный файл";
    return false;
  }
  std::ifstream in(p, std::ios::binary);
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    if (text.size() + static_cast<size_t>(in.gcount()) > MaxFileSize) {
      error = "слишком велик для файла настроек";
      return false;
    }
    text.append(buf, static_cast<size_t>(in.gcount()));
  }
  if (!in.eof()) {
    error = "ошибка чтения";
    return false;
  }
  return true;
#endif
}

// Adds the file's values to `s` over those already there.
void ApplyFile(Settings& s, const std::string& path, Source from) {
  std::string text, error;
  bool missing = false;
  const char* title = from == Source::SiteFile ? "Файл настроек площадки " : "Файл настроек ";
  if (!ReadSettingsFile(path, from == Source::SiteFile, text, missing, error)) {
    if (!missing) s.Problems.push_back(title + path + " " + error + "; он не учтён");
    return;
  }
  const IniText ini = ParseIni(text);
  if (!ini.Errors.empty()) {
    for (const IniError& e : ini.Errors)
      s.Problems.push_back(title + path + ", строка " + std::to_string(e.Line) + ": " + e.Text +
                           "; файл не учтён");
    return;
  }
  for (const IniEntry& e : ini.Entries) {
    const std::string where = title + path + ", строка " + std::to_string(e.Line) + ": ";
    // The register's export layouts are read where the exports are made.
    if (e.Key.starts_with("export.")) continue;
    const KeyInfo* key = FindKey(e.Key);
    if (key == nullptr) {
      s.Problems.push_back(where + "неизвестный параметр " + e.Key + " пропущен");
      continue;
    }
    if (const std::string why = ValueRefusal(e.Key, e.Value); !why.empty()) {
      s.Problems.push_back(where + e.Key + " не принят: " + why);
      continue;
    }
    Value& v = s.Values[static_cast<size_t>(key - Keys)];
    v = Value{true, e.Value, from, path, e.Line};
  }
}

std::string Joined(const std::string& folder) {
  if (folder.empty()) return {};
#ifdef _WIN32
  return folder + "\\tarvik.conf";
#else
  return folder + "/tarvik.conf";
#endif
}

}  // namespace

std::span<const KeyInfo> KnownKeys() { return Keys; }

const KeyInfo* FindKey(std::string_view name) {
  for (const KeyInfo& k : Keys)
    if (k.Name == name) return &k;
  return nullptr;
}

Value Settings::Get(std::string_view key) const {
  const KeyInfo* k = FindKey(key);
  if (k == nullptr || Values.size() != std::size(Keys)) return {};
  return Values[static_cast<size_t>(k - Keys)];
}

bool EnvironmentValue(const char* name, std::string& value) {
#ifdef _WIN32
  // As Unicode: getenv() would give the ANSI code page, losing names beyond it.
  const std::wstring wide(name, name + std::strlen(name));
  const wchar_t* w = _wgetenv(wide.c_str());
  if (w == nullptr) return false;
  const int wlen = static_cast<int>(std::wcslen(w));
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, wlen, nullptr, 0, nullptr, nullptr);
  value.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, wlen, value.data(), n, nullptr, nullptr);
  return true;
#else
  const char* v = std::getenv(name);
  if (v == nullptr) return false;
  value = v;
  return true;
#endif
}

std::string SiteFolder() {
  std::string folder;
#ifdef TARVIK_TEST_HOOKS
  if (EnvironmentValue("TARVIK_TEST_SITE_DIR", folder) && !folder.empty()) return folder;
#endif
#ifdef _WIN32
  if (!EnvironmentValue("PROGRAMDATA", folder) || folder.empty()) folder = "C:\\ProgramData";
  return folder + "\\tarvik";
#else
  return TARVIK_SITE_DIR;
#endif
}

std::string UserFolder() {
  std::string base;
#ifdef _WIN32
  if (!EnvironmentValue("APPDATA", base) || base.empty()) return {};
  return base + "\\tarvik";
#else
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (EnvironmentValue("XDG_CONFIG_HOME", base) && !base.empty() && base[0] == '/')
    return base + "/tarvik";
  if (!EnvironmentValue("HOME", base) || base.empty()) return {};
  return base + "/.config/tarvik";
#endif
}

std::string SiteFilePath() { return Joined(SiteFolder()); }
std::string UserFilePath() { return Joined(UserFolder()); }

std::string ValueRefusal(std::string_view key, std::string_view value) {
  if (key == "profile.default") return {};
  if (key == "register.wait") {
    int seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (ec != std::errc() || end != value.data() + value.size() || seconds < 1 ||
        seconds > MaxRegisterWaitSeconds)
      return "нужно целое число секунд от 1 до " + std::to_string(MaxRegisterWaitSeconds);
    return {};
  }
  if (key == "register.location") {
    if (value == "none") return {};
    for (std::string_view scheme : {"postgresql://", "postgres://"}) {
      if (!value.starts_with(scheme)) continue;
      const std::string_view rest = value.substr(scheme.size());
      const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
      const size_t at = authority.rfind('@');
      const bool inUserInfo = at != std::string_view::npos &&
                              authority.substr(0, at).find(':') != std::string_view::npos;
      const size_t q = rest.find('?');
      const std::string query =
          q == std::string_view::npos ? std::string() : "&" + std::string(rest.substr(q + 1));
      if (inUserInfo || query.find("&password=") != std::string::npos)
        return "в настройках не хранят пароль: уберите его из URI и запишите в файл паролей "
               "libpq (~/.pgpass, %APPDATA%\\postgresql\\pgpass.conf на Windows)";
      return {};
    }
    if (value.find("://") != std::string_view::npos)
      return "известны только URI postgresql:// и пути к файлу";
  }
  if (!FsPath(std::string(value)).is_absolute()) return "нужен полный путь";
  return {};
}

bool ReadSettingsFile(const std::string& path, bool site, std::string& text, bool& missing,
                      std::string& error) {
  text.clear();
  missing = false;
  return ReadText(path, site, text, missing, error);
}

const char* SourceName(Source from) {
  switch (from) {
    case Source::SiteFile:
      return "site file";
    case Source::UserFile:
      return "user file";
    case Source::Environment:
      return "environment";
    case Source::Default:
      break;
  }
  return "default";
}

Settings LoadSettings() {
  Settings s;
  s.Values.resize(std::size(Keys));
  s.SiteFile = SiteFilePath();
  s.UserFile = UserFilePath();
  ApplyFile(s, s.SiteFile, Source::SiteFile);
  if (!s.UserFile.empty()) ApplyFile(s, s.UserFile, Source::UserFile);
  for (size_t i = 0; i < std::size(Keys); ++i) {
    std::string v;
    if (Keys[i].Variable == nullptr || !EnvironmentValue(Keys[i].Variable, v)) continue;
    // An empty TARVIK_PORTS_DIR counts as unset, as it always has; an empty TARVIK_JOURNAL
    // is an error the register reports.
    if (v.empty() && Keys[i].Name == "ports.dir") continue;
    s.Values[i] = Value{true, std::move(v), Source::Environment, {}, 0};
  }
  return s;
}

}  // namespace tarvik::site
