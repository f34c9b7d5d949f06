/*
 * Keeps named settings pages as one text file each in a user's and a site's folder. NameRefusal
 * guards the way from a name to a path: List, Find, Load, Save and Remove all apply it before a
 * name counts. Reading goes through Find, which prefers the user's file, then parses the text and
 * applies its pairs to a copy of the settings. Saving goes the other way: ProfileText merges the
 * new pairs into the old text, and the result replaces the file. In both directions the key is
 * reduced to a reference to the keys file.
 */
#include "profile/ProfileStore.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config/KeysFileParts.h"
#include "site/IniText.h"
#include "site/SiteSettings.h"

namespace tarvik::profile {
namespace {

namespace fs = std::filesystem;

constexpr size_t MaxNameLength = 64;  // characters
constexpr std::string_view Extension = ".conf";

// Goes through u8string because on Windows a path made from a plain std::string is read in the
// narrow code page, which would garble Cyrillic names.
fs::path FsPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::string Joined(const std::string& folder, std::string_view name) {
  // An empty folder gives an empty path, which Folder and FilePath pass on and callers test for.
  // Without this, "profiles" would be joined to a bare separator and point at the root.
  if (folder.empty()) return {};
#ifdef _WIN32
  return folder + "\\" + std::string(name);
#else
  return folder + "/" + std::string(name);
#endif
}

// The code points of `s`; false when it is not UTF-8.
bool Decode(std::string_view s, std::vector<char32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t more = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // The lead byte gives the count of bytes that follow and the top bits. For "П" (D0 9F) `cp`
      // starts as 0x10, and the loop below makes it 0x10 << 6 | 0x1F = 0x41F.
      more = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, cp = c & 0x07;
    } else {
      // Stray continuation bytes end here, as do C0 and C1, which could only begin overlong forms.
      return false;
    }
    // A sequence cut off by the end of the text is refused before the loop reads past it.
    if (s.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses longer forms than needed (E0 80 80 would decode to 0), values past U+10FFFF and
    // surrogates, so a code point has a single accepted spelling.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    out.push_back(cp);
    i += more + 1;
  }
  return true;
}

std::string LineError(const std::string& name, const std::string& file, int line,
                      const std::string& what) {
  return "Профиль «" + name + "» (" + file + ", строка " + std::to_string(line) + "): " + what;
}

}  // namespace

const char* PlaceName(Place place) { return place == Place::Site ? "site" : "user"; }

std::string NameRefusal(std::string_view name) {
  std::vector<char32_t> cps;
  if (name.empty()) return "имя профиля пусто";
  if (!Decode(name, cps)) return "имя профиля не в UTF-8";
  // Counts code points, not bytes: 64 Cyrillic letters pass although they take 128 bytes.
  if (cps.size() > MaxNameLength)
    return "имя профиля длиннее " + std::to_string(MaxNameLength) + " символов";
  for (char32_t c : cps) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
      return "в имени профиля управляющий символ";
    // The ASCII test must come before the narrowing cast: "Я" is U+042F, and its low byte 0x2F
    // would otherwise be taken for "/".
    if (c < 0x80 &&
        std::string_view("/\\:*?\"<>|=[]").find(static_cast<char>(c)) != std::string_view::npos)
      return "в имени профиля недопустимый символ «" + std::string(1, static_cast<char>(c)) +
             "» (нельзя / \\ : * ? \" < > | = [ ])";
  }
  if (cps.front() == ' ' || cps.back() == ' ')
    return "имя профиля не может начинаться или кончаться пробелом";
  if (cps.front() == '.' || cps.back() == '.')
    return "имя профиля не может начинаться или кончаться точкой";
  if (cps.front() == '#' || cps.front() == ';')
    return "имя профиля не может начинаться с «#» или «;»";
  return {};
}

ProfileStore::ProfileStore(std::string userFolder, std::string siteFolder)
    : user_(std::move(userFolder)), site_(std::move(siteFolder)) {}

ProfileStore ProfileStore::Default() { return {site::UserFolder(), site::SiteFolder()}; }

std::string ProfileStore::Folder(Place place) const {
  return Joined(place == Place::Site ? site_ : user_, "profiles");
}

std::string ProfileStore::FilePath(Place place, const std::string& name) const {
  const std::string folder = Folder(place);
  return folder.empty() ? std::string() : Joined(folder, name + std::string(Extension));
}

std::vector<Entry> ProfileStore::List() const {
  std::vector<Entry> all;
  // The order matters: user entries are already in `all` when the site's files are compared with
  // them by name.
  for (Place place : {Place::User, Place::Site}) {
    const std::string folder = Folder(place);
    if (folder.empty()) continue;
    std::error_code ec;
    for (fs::directory_iterator it(FsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = Utf8(it->path().filename());
      if (!file.ends_with(Extension) || !it->is_regular_file(ec)) continue;
      // "Office.conf" gives "Office", while a file named just ".conf" gives an empty name, which
      // NameRefusal turns down.
      const std::string name = file.substr(0, file.size() - Extension.size());
      if (!NameRefusal(name).empty()) continue;
      if (std::any_of(all.begin(), all.end(), [&](const Entry& e) { return e.Name == name; }))
        continue;  // the user's hides the site's
      all.push_back({name, place, Utf8(it->path())});
    }
  }
  std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  return all;
}

std::optional<Entry> ProfileStore::Find(const std::string& name) const {
  if (!NameRefusal(name).empty()) return std::nullopt;
  for (Place place : {Place::User, Place::Site}) {
    const std::string path = FilePath(place, name);
    // With the error_code overload a missing or unreachable file is simply not found here and does
    // not throw.
    std::error_code ec;
    if (!path.empty() && fs::is_regular_file(FsPath(path), ec)) return Entry{name, place, path};
  }
  return std::nullopt;
}

bool ProfileStore::Load(const std::string& name, JobSettings& settings, Entry& from, bool& unknown,
                        std::string& error) const {
  unknown = false;
  if (const std::string why = NameRefusal(name); !why.empty()) {
    error = why;
    unknown = true;
    return false;
  }
  const std::optional<Entry> found = Find(name);
  if (!found) {
    unknown = true;
    error = "нет профиля «" + name + "»";
    return false;
  }
  std::string text, readError;
  bool missing = false;
  // The file can vanish between Find and this read; `missing` then makes the profile unknown,
  // while any other read failure is an error of an existing profile.
  if (!site::ReadSettingsFile(found->File, found->Where == Place::Site, text, missing, readError)) {
    unknown = missing;
    error = "Профиль «" + name + "» (" + found->File +
            "): " + (missing ? std::string("файла нет") : readError);
    return false;
  }
  const site::IniText ini = site::ParseIni(text);
  if (!ini.Errors.empty()) {
    error = LineError(name, found->File, ini.Errors.front().Line, ini.Errors.front().Text);
    return false;
  }
  // The pairs go into a copy, so an error on a late line leaves the caller's settings as they
  // were.
  JobSettings loaded = settings;
  for (const site::IniEntry& e : ini.Entries) {
    // A key written into a profile stops the load instead of being skipped, and the message gives
    // the line but not the value.
    if (e.Key == "key" && e.Value != "keys-file") {
      error = LineError(name, found->File, e.Line,
                        "ключ в профиле не хранят: оставьте key = keys-file и запишите ключ "
                        "командой tarvik keys set system --profile ИМЯ");
      return false;
    }
    std::string why;
    if (!ApplySettingsPair(loaded, e.Key, e.Value, why)) {
      error = LineError(name, found->File, e.Line, why);
      return false;
    }
  }
  // Done even when the file has no `key` line; otherwise a key already in the caller's settings
  // would survive the load.
  loaded.Key = KeyRef{true, {}};
  settings = loaded;
  from = *found;
  return true;
}

std::string ProfileText(std::string_view old, const std::string& name,
                        const JobSettings& settings) {
  JobSettings kept = settings;
  // The key is replaced before the pairs are made, so the text is built from the reference and not
  // from the key the caller holds.
  kept.Key = KeyRef{true, {}};
  const auto pairs = SettingsPairs(kept);
  std::string text;
  if (old.empty()) {
    text = "# Profile \"" + name +
           "\" of the Tarvik configurator: the settings page, all but the code.\n";
  } else {
    // The lines of settings the new page does not have (a Wiegand length's flags after a
    // standard format was chosen) go; every other line stays as it was.
    size_t pos = 0;
    while (pos < old.size()) {
      const size_t nl = old.find('\n', pos);
      const std::string_view line =
          old.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos + 1);
      pos = nl == std::string_view::npos ? old.size() : nl + 1;
      const site::IniText one = site::ParseIni(line);
      // Each line is parsed alone, and it goes only if it yields one entry whose key is not among
      // the new pairs. Comments and blank lines yield no entry and stay.
      const bool stale =
          one.Entries.size() == 1 && std::none_of(pairs.begin(), pairs.end(), [&](const auto& p) {
            return p.first == one.Entries.front().Key;
          });
      if (stale) continue;
      text.append(line);
      // A last line without a newline gets one, so that text added after it cannot run into it.
      if (!text.ends_with('\n')) text += '\n';
    }
  }
  for (const auto& [key, value] : pairs) text = site::SetIniValue(text, key, value);
  return text;
}

bool ProfileStore::Save(Place place, const std::string& name, const JobSettings& settings,
                        std::string& error) const {
  if (const std::string why = NameRefusal(name); !why.empty()) {
    error = why;
    return false;
  }
  const std::string path = FilePath(place, name);
  if (path.empty()) {
    error = "не найдена папка настроек пользователя (HOME, APPDATA)";
    return false;
  }
  std::string old, readError;
  bool missing = false;
  // Only a missing file may count as empty old text. If an existing file cannot be read, saving
  // stops, as writing would lose its comments.
  if (!site::ReadSettingsFile(path, false, old, missing, readError) && !missing) {
    error = "Профиль «" + name + "» (" + path + ") не записан: " + readError;
    return false;
  }
  std::string writeError;
  if (!keysfile::WriteFileAtomically(path, ProfileText(old, name, settings), writeError, true)) {
    error = "Профиль «" + name + "» не записан: " + writeError;
    return false;
  }
  return true;
}

bool ProfileStore::Remove(Place place, const std::string& name, std::string& error) const {
  if (const std::string why = NameRefusal(name); !why.empty()) {
    error = why;
    return false;
  }
  // Works on the given place alone, unlike Find: once a user's profile is removed, a site's
  // profile of the same name counts again.
  const std::string path = FilePath(place, name);
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(FsPath(path), ec)) {
    error = std::string("нет профиля «") + name + "» в папке " +
            (place == Place::Site ? "площадки" : "пользователя");
    return false;
  }
  if (!fs::remove(FsPath(path), ec)) {
    error = "Профиль «" + name + "» не удалён: " + ec.message();
    return false;
  }
  return true;
}

}  // namespace tarvik::profile
