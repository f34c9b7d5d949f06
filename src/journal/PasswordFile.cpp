/*
 * Puts one password into the text of libpq's password file and leaves the lines for other logins
 * in place. StorePassword reads the old text if the file exists, has WithPassword build the new
 * text, and passes that to the atomic writer, so a failed read ends before anything is written.
 * WithPassword works on strings alone and touches no file. Old lines are compared by their
 * unescaped fields, while the new line is escaped on its way out.
 */
#include "journal/PasswordFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "config/KeysFileParts.h"
#include "site/SiteSettings.h"

namespace tarvik::journal {
namespace {

// The line's first four fields, unescaped; false for a comment, a blank or a short line.
bool KeyOf(std::string_view line, std::vector<std::string>& fields) {
  fields.assign(1, {});
  if (line.empty() || line.front() == '#') return false;
  // Stops as soon as the fourth unescaped ':' opens a fifth field, so the password itself is not
  // read. The line `a\:b:5432:reg:ann:pw` gives "a:b", "5432", "reg" and "ann".
  for (size_t i = 0; i < line.size() && fields.size() <= 4; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back() += line[++i];
    } else if (line[i] == ':') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  if (fields.size() < 5) return false;
  fields.resize(4);
  return true;
}

}  // namespace

std::string PasswordFilePath() {
  std::string path;
  if (site::EnvironmentValue("PGPASSFILE", path) && !path.empty()) return path;
#ifdef _WIN32
  if (!site::EnvironmentValue("APPDATA", path) || path.empty()) return {};
  return path + "\\postgresql\\pgpass.conf";
#else
  if (!site::EnvironmentValue("HOME", path) || path.empty()) return {};
  return path + "/.pgpass";
#endif
}

std::string EscapePasswordField(std::string_view field) {
  std::string out;
  for (char c : field) {
    if (c == ':' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string WithPassword(std::string_view text, const PasswordEntry& entry) {
  const std::vector<std::string> key = {entry.Host, entry.Port, entry.Database, entry.User};
  const std::string line = EscapePasswordField(entry.Host) + ":" + EscapePasswordField(entry.Port) +
                           ":" + EscapePasswordField(entry.Database) + ":" +
                           EscapePasswordField(entry.User) + ":" +
                           EscapePasswordField(entry.Password);
  std::string out;
  bool placed = false;
  std::vector<std::string> fields;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view current = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::string_view bare = current;
    // The '\r' is dropped for the comparison alone; a kept line is copied from `current` and so
    // retains its CRLF ending.
    if (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    if (KeyOf(bare, fields) && fields == key) {
      // libpq takes the first line that matches: ours goes where the old one was.
      if (!placed) out += line + "\n";
      placed = true;
      // Later lines with the same key are dropped too, so one line for this login remains.
      continue;
    }
    out += std::string(current) + "\n";
  }
  if (!placed) out += line + "\n";
  return out;
}

bool StorePassword(const std::string& path, const PasswordEntry& entry, std::string& error) {
  if (path.empty()) {
    error = "не известна папка пользователя для файла паролей (HOME, APPDATA или PGPASSFILE)";
    return false;
  }
  // The path's bytes are taken as UTF-8; building the path from a plain string would use the ANSI
  // code page on Windows.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  std::string text;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    // Its other lines are kept: a file that cannot be read is not replaced.
    std::ifstream in(file, std::ios::binary);
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
      error = "не удалось прочитать файл паролей " + path + "; он не изменён";
      return false;
    }
  }
  if (!keysfile::WriteFileAtomically(path, WithPassword(text, entry), error)) return false;
  return true;
}

}  // namespace tarvik::journal
