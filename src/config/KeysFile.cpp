/*
 * Reads, checks and rewrites the text file that holds the two installation keys, and makes a short
 * fingerprint of a key. Loading picks a path, reads the file whole and parses it line by line; a
 * doubtful key is refused and reported in Problems while the other may still be used. Saving reads
 * the old text, applies the same refusal rules to the new key, carries the other lines over and
 * swaps in a finished temporary file. Both directions share SplitLines and KeyByName, so they
 * agree on which line holds which key. No state is kept between calls.
 */
#include "config/KeysFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik {

namespace {

// Far more than any real keys file; a bigger file is not ours and is not parsed.
constexpr size_t MaxFileSize = 64 * 1024;

// The '#' makes the parser skip it, and the line break at its end lets SetKeyInFile append a key
// line directly.
constexpr std::string_view Header =
    "# Installation keys of the Tarvik configurator. Keep this file private (owner only).\n";

// '\r' counts as blank so that a file with Windows line ends parses like any other.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the same characters and is valid only while they are.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsKeySeparator(char c) { return c == ' ' || c == '\t' || c == '.' || c == ':' || c == '-'; }

// Only A to Z change, whatever the locale; bytes of UTF-8 text pass through as they are.
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Case is ignored, so "Programming = ..." and "programming = ..." name the same key, and having
// both counts as a repeat.
std::optional<InstallationKey> KeyByName(std::string_view name) {
  std::string lower = LowerAscii(name);
  if (lower == KeyFileName(InstallationKey::Programming)) return InstallationKey::Programming;
  if (lower == KeyFileName(InstallationKey::D)) return InstallationKey::D;
  return std::nullopt;
}

// "ключ программирования" in the middle of a sentence.
std::string KeyTitleLower(InstallationKey which) {
  return which == InstallationKey::Programming ? "ключ программирования" : "ключ D";
}

// The views point into the text given to SplitLines, which must outlive the lines.
struct Line {
  std::string_view Text;  // without the line break
  std::string_view Name;  // empty for comments and lines that are not `name = value`
  std::string_view Value;
  bool Assignment = false;
};

// A line break at the very end adds no empty line: "a\nb\n" and "a\nb" both give two. Comments and
// blank lines are returned too, which keeps line numbers true and lets SetKeyInFile copy them.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    Line line;
    line.Text = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view body = Trim(line.Text);
    if (!body.empty() && body.front() != '#') {
      // With nothing before the '=' the line is still an assignment, with an empty name that
      // KeyByName does not know.
      size_t eq = body.find('=');
      if (eq != std::string_view::npos) {
        line.Assignment = true;
        line.Name = Trim(body.substr(0, eq));
        line.Value = Trim(body.substr(eq + 1));
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// Gives "01 02 03 04 05 06", a form ParseKeyText reads back. The buffer just fits a space, two
// digits and the terminator.
std::string FormatKey(const Key6& key) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < key.size(); ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", key[i]);
    out += buf;
  }
  return out;
}

// Reads the whole file. nullopt with `missing` set when it does not exist; nullopt with a
// message on any other failure. `privateOnly` refuses a file others may access (POSIX).
std::optional<std::string> ReadKeysFile(const std::string& path, bool privateOnly, bool& missing,
                                        std::string& error) {
  missing = false;
#ifndef _WIN32
  // O_CLOEXEC keeps the open key file from programs this process may start; O_NOCTTY keeps a
  // terminal given as the path from becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
    } else {
      error = "не удалось открыть: " + std::string(std::strerror(errno));
    }
    return std::nullopt;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file that is checked is the file that is
  // read. A directory can be opened for reading and is turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "это не обычный файл";
    return std::nullopt;
  }
  // Like a password file: whoever may read it may make cards that reprogram readers, and
  // whoever may write it may swap the keys under the operator.
  if (privateOnly && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    error = "доступен группе или другим пользователям, поэтому не принят (исправьте: chmod 600 " +
            path + ")";
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before the close, which may change errno.
      error = "ошибка чтения: " + std::string(std::strerror(errno));
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Tested after each piece, so at most one buffer beyond the limit is held. A file of exactly
    // 65536 bytes still passes.
    if (text.size() > MaxFileSize) {
      ::close(fd);
      error = "слишком велик для файла ключей";
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
#else
  (void)privateOnly;  // per-user folder; its ACL is what protects it
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // `exists` is false both for an absent file and for a failed check; only a clear error code
    // means absent.
    missing = !ec;
    if (ec) error = "не удалось открыть: " + ec.message();
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "не удалось открыть";
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  // The last, short read sets the fail state although it delivered bytes, so gcount decides: 5000
  // bytes arrive as 4096 and then 904.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > MaxFileSize) {
      error = "слишком велик для файла ключей";
      return std::nullopt;
    }
  }
  return text;
#endif
}

// The new text goes to a temporary file beside the target, which is then renamed over it, so a
// failed write leaves the old keys in place. It has to be the same folder because a rename cannot
// cross file systems.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(path);
  fs::path dir = target.parent_path();
  // Permissions are narrowed only for a folder made here; one that already exists keeps its own.
  if (!dir.empty() && !fs::exists(dir, ec)) {
    if (!fs::create_directories(dir, ec)) {
      error = "не удалось создать папку " + dir.string() + ": " + ec.message();
      return false;
    }
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
#ifndef _WIN32
  // mkstemp replaces the X's in place, so `tmp` then holds the real name that the unlink and
  // rename need.
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());  // created 0600
  if (fd < 0) {
    error = "не удалось создать временный файл рядом с " + path + ": " + std::strerror(errno);
    return false;
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes written counts as failure too; otherwise the loop might never end.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (ok && ::fsync(fd) != 0) ok = false;
  int savedErrno = errno;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    error = "ошибка записи " + path + ": " + std::strerror(savedErrno);
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "не удалось заменить " + path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
#else
  std::string tmp = path + ".tmp";
  {
    // The enclosing block closes the stream before the rename below, since Windows normally
    // refuses to rename a file that is open for writing.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      fs::remove(tmp, ec);
      error = "ошибка записи " + path;
      return false;
    }
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp, ec);
    error = "не удалось заменить " + path;
    return false;
  }
  return true;
#endif
}

}  // namespace

// These words are written to the file and compared with lowered names, so they must stay in lower
// case.
const char* KeyFileName(InstallationKey which) {
  return which == InstallationKey::Programming ? "programming" : "d";
}

const char* KeyTitle(InstallationKey which) {
  return which == InstallationKey::Programming ? "Ключ программирования" : "Ключ D";
}

std::string KeyNotSetLine(InstallationKey which) {
  return std::string(KeyTitle(which)) + " не задан: tarvik keys set " + KeyFileName(which);
}

// For a key that is set the text comes back unchanged; otherwise a second line names the command
// that sets it.
std::string WithKeyHint(std::string_view text, const Key6& key, InstallationKey which) {
  std::string out(text);
  if (!KeyIsSet(key)) out += "\n" + KeyNotSetLine(which);
  return out;
}

// TARVIK_KEYS_FILE wins over the platform's folder, and a variable set to nothing counts as unset.
// An empty result means no folder is known; LoadInstallationKeys reports that case.
std::string KeysFilePath() {
  const char* over = std::getenv("TARVIK_KEYS_FILE");
  if (over != nullptr && *over != '\0') return over;
#ifdef _WIN32
  const char* appData = std::getenv("APPDATA");
  if (appData == nullptr || *appData == '\0') return {};
  return std::string(appData) + "\\tarvik\\keys";
#else
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/tarvik/keys";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  return std::string(home) + "/.config/tarvik/keys";
#endif
}

// Digits may be joined or split at byte borders, so "A0A1 A2-A3:A4.A5" is accepted, but "A 0" is
// not. On failure `key` is all zero, never partly filled.
bool ParseKeyText(std::string_view text, Key6& key, std::string& error) {
  key = {};
  text = Trim(text);
  size_t count = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (IsKeySeparator(text[i])) {
      ++i;
      continue;
    }
    // A group of digits between separators must be whole bytes.
    size_t start = i;
    while (i < text.size() && HexValue(text[i]) >= 0) ++i;
    size_t digits = i - start;
    // Zero digits means a character that is neither hex nor separator. Refusing it here also ends
    // the loop, which would otherwise stay on that character.
    bool wellFormed =
        digits > 0 && digits % 2 == 0 && (i == text.size() || IsKeySeparator(text[i]));
    // The count is tested before any byte is stored, which keeps the writes below inside the six
    // bytes.
    if (!wellFormed || count + digits / 2 > key.size()) {
      key = {};
      error = "должен иметь длину 6 байт (12 шестнадцатеричных цифр)";
      return false;
    }
    for (size_t d = start; d < i; d += 2)
      key[count++] = static_cast<uint8_t>(HexValue(text[d]) * 16 + HexValue(text[d + 1]));
  }
  // Catches too few bytes, empty text included; too many were refused in the loop.
  if (count != key.size()) {
    key = {};
    error = "должен иметь длину 6 байт (12 шестнадцатеричных цифр)";
    return false;
  }
  return true;
}

// An empty result means the key is accepted. An all-zero `other` means there is no second key to
// compare with.
std::string KeyRefusal(InstallationKey which, const Key6& key, const Key6& other) {
  if (!KeyIsSet(key)) return "нулевой ключ означает «нет ключа»";
  if (key == TransportKey) return "совпадает с транспортным ключом FF FF FF FF FF FF";
  if (key == MadKey) return "совпадает с открытым ключом MAD A0 A1 A2 A3 A4 A5";
  if (KeyIsSet(other) && key == other)
    return which == InstallationKey::Programming ? "совпадает с ключом D"
                                                 : "совпадает с ключом программирования";
  return {};
}

KeysFileResult ParseKeysText(std::string_view text) {
  KeysFileResult result;
  struct Entry {
    std::optional<Key6> Key;
    int Line = 0;
    bool Refused = false;
  } entries[2];

  // Drops the value as well as setting the flag, so a refused key takes no part in the comparison
  // at the end.
  auto refuse = [&](InstallationKey which, int lineNumber, const std::string& why) {
    Entry& e = entries[static_cast<int>(which)];
    e.Refused = true;
    e.Key.reset();
    result.Problems.push_back(KeyTitleLower(which) + " (строка " + std::to_string(lineNumber) +
                              ") отклонён: " + why);
  };

  int lineNumber = 0;
  for (const Line& line : SplitLines(text)) {
    ++lineNumber;
    std::string_view body = Trim(line.Text);
    // The line is already counted, so the numbers in messages match those an editor shows.
    if (body.empty() || body.front() == '#') continue;
    if (!line.Assignment) {
      result.Problems.push_back("строка " + std::to_string(lineNumber) +
                                " не понята (ожидается «programming = ...» или «d = ...»)");
      continue;
    }
    std::optional<InstallationKey> which = KeyByName(line.Name);
    if (!which) {
      result.Problems.push_back("строка " + std::to_string(lineNumber) +
                                ": неизвестное имя (ожидается programming или d)");
      continue;
    }
    Entry& e = entries[static_cast<int>(*which)];
    if (e.Line != 0) {
      // Two values for one key: neither can be trusted to be the one meant.
      refuse(*which, lineNumber,
             "задан повторно (первый раз в строке " + std::to_string(e.Line) + ")");
      continue;
    }
    e.Line = lineNumber;
    Key6 key{};
    std::string error;
    if (!ParseKeyText(line.Value, key, error)) {
      refuse(*which, lineNumber, error);
      continue;
    }
    // No other key is passed here: the two are compared once both have been read, so their order
    // in the file does not matter.
    std::string why = KeyRefusal(*which, key, Key6{});
    if (!why.empty()) {
      refuse(*which, lineNumber, why);
      continue;
    }
    e.Key = key;
  }

  Entry& prog = entries[static_cast<int>(InstallationKey::Programming)];
  Entry& d = entries[static_cast<int>(InstallationKey::D)];
  if (prog.Key && d.Key && *prog.Key == *d.Key) {
    // Which of the two is wrong cannot be told; both are refused.
    refuse(InstallationKey::Programming, prog.Line, "совпадает с ключом D");
    refuse(InstallationKey::D, d.Line, "совпадает с ключом программирования");
  }
  // A refused key is left as KeysFileResult starts it; the two flags below tell a refused key from
  // one that was not given.
  if (prog.Key && !prog.Refused) result.Keys.Programming = *prog.Key;
  if (d.Key && !d.Refused) result.Keys.D = *d.Key;
  result.ProgrammingRefused = prog.Refused;
  result.DRefused = d.Refused;
  return result;
}

// An absent file is no problem and only leaves Found false. A file that is there but cannot be
// used refuses both keys, so the caller can tell the two cases apart.
KeysFileResult LoadKeysFile(const std::string& path) {
  bool missing = false;
  std::string error;
  std::optional<std::string> text = ReadKeysFile(path, true, missing, error);
  if (!text) {
    KeysFileResult result;
    result.Found = !missing;
    if (!missing) {
      result.ProgrammingRefused = result.DRefused = true;
      result.Problems.push_back("Файл ключей " + path + " " + error + "; ключи не заданы");
    }
    return result;
  }
  KeysFileResult result = ParseKeysText(*text);
  result.Found = true;
  for (std::string& p : result.Problems) p = "Файл ключей " + path + ": " + p;
  return result;
}

KeysFileResult LoadInstallationKeys() {
  std::string path = KeysFilePath();
  // An empty path must stop here: opening it would fail like an absent file, and the operator
  // would not learn the reason.
  if (path.empty()) {
    KeysFileResult result;
    result.Problems.push_back(
        "Не найдена папка настроек пользователя (HOME); задайте путь к файлу ключей в "
        "TARVIK_KEYS_FILE");
    return result;
  }
  return LoadKeysFile(path);
}

// All checks come before the write, and each failure leaves the old file as it was.
bool SetKeyInFile(const std::string& path, InstallationKey which, const Key6& key,
                  std::string& error) {
  bool missing = false;
  std::string readError;
  // The old file may be too open to be used; it is still ours to rewrite, privately.
  std::optional<std::string> old = ReadKeysFile(path, false, missing, readError);
  if (!old && !missing) {
    error = "Файл ключей " + path + " " + readError + "; ничего не записано";
    return false;
  }
  std::string text = old ? *old : std::string();

  // Parsed only to learn the other key. Problems are not reported here, and lines that are not
  // understood are copied on as they are.
  KeysFileResult current = ParseKeysText(text);
  const Key6& other =
      which == InstallationKey::Programming ? current.Keys.D : current.Keys.Programming;
  std::string why = KeyRefusal(which, key, other);
  if (!why.empty()) {
    error = std::string(KeyTitle(which)) + " не записан: " + why;
    return false;
  }

  std::string newLine = std::string(KeyFileName(which)) + " = " + FormatKey(key);
  std::string out;
  bool placed = false;
  for (const Line& line : SplitLines(text)) {
    if (line.Assignment && KeyByName(line.Name) == which) {
      if (!placed) out += newLine + "\n";
      placed = true;  // later duplicates go: they would make the file refuse the key
      continue;
    }
    // Copies the raw line, its '\r' included, and supplies a last line break if the file had none.
    out.append(line.Text);
    out += '\n';
  }
  // Covers a new file and an empty one; `out` has no lines yet, so nothing is lost.
  if (text.empty()) out = std::string(Header);
  if (!placed) out += newLine + "\n";

  std::string writeError;
  if (!WriteFileAtomically(path, out, writeError)) {
    error = "Файл ключей не записан: " + writeError;
    return false;
  }
  return true;
}

// SHA-256 as FIPS 180-4 gives it.
void Sha256(const uint8_t* data, size_t length, uint8_t digest[32]) {
  static constexpr uint32_t K[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Holds for n from 1 to 31; a shift by 32 would be undefined.
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };

  // The message, the 0x80 byte, zero padding and the 64-bit bit length, block by block.
  uint64_t bitLength = static_cast<uint64_t>(length) * 8;
  // Padding needs at least nine more bytes, 0x80 and the length. So 55 bytes fit one block (63 /
  // 64 + 1 = 1) and 56 need two (64 / 64 + 1 = 2).
  size_t total = ((length + 8) / 64 + 1) * 64;
  uint8_t block[64];
  for (size_t offset = 0; offset < total; offset += 64) {
    // The length goes in with its high byte first: for 32 bytes it is 256 bits, so position 62
    // holds 1 and position 63 holds 0.
    for (size_t i = 0; i < 64; ++i) {
      size_t pos = offset + i;
      if (pos < length)
        block[i] = data[pos];
      else if (pos == length)
        block[i] = 0x80;
      else if (pos >= total - 8)
        block[i] = static_cast<uint8_t>(bitLength >> (8 * (total - 1 - pos)));
      else
        block[i] = 0;
    }
    uint32_t w[64];
    for (int t = 0; t < 16; ++t)
      w[t] = static_cast<uint32_t>(block[4 * t]) << 24 |
             static_cast<uint32_t>(block[4 * t + 1]) << 16 |
             static_cast<uint32_t>(block[4 * t + 2]) << 8 | block[4 * t + 3];
    // Each word builds on earlier ones, back to t - 16, so they must be filled in rising order.
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    // `k` is the eighth working variable, because `h` already names the state carried from block
    // to block.
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int t = 0; t < 64; ++t) {
      uint32_t t1 =
          k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t];
      uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The shift runs from the last variable to the first so that each takes its neighbour's old
      // value; both sums are computed before it starts.
      k = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Added to the old state, not stored over it, which makes the digest depend on all earlier
    // blocks. Wrapping at 32 bits is part of the algorithm.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
  }
  // High byte first whatever the machine's own order: 0x6a09e667 would come out as 6a 09 e6 67.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
}

std::string KeyFingerprint(const Key6& key) {
  // The label keeps this hash of the key from equalling any other use of SHA-256 over the
  // same six bytes. Four digits give away at most 16 of the key's 48 bits: enough to tell two
  // installations' keys apart, too few to make a search for the key worth it.
  static constexpr char Label[] = "tarvik key fingerprint v1";
  // The label takes 26 bytes with its zero, so the message is 32 bytes and hashes in one block.
  // Changing the label changes every fingerprint.
  std::array<uint8_t, sizeof Label + 6> message{};
  std::memcpy(message.data(), Label, sizeof Label);  // the terminating zero separates
  std::memcpy(message.data() + sizeof Label, key.data(), 6);
  uint8_t digest[32];
  Sha256(message.data(), message.size(), digest);
  char out[5];
  // Leading zeros are kept, so the result has four digits in all cases: bytes 0x0A and 0x03 give
  // "0A03".
  std::snprintf(out, sizeof out, "%02X%02X", digest[0], digest[1]);
  return out;
}

}  // namespace tarvik
