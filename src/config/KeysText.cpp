// The keys file's text: lines, names, key values, and which keys may serve.
#include <cstdio>

#include "config/KeysFile.h"
#include "config/KeysFileParts.h"
#include "link/Hardening.h"

namespace tarvik {

namespace keysfile {
namespace {

// The newline is not in the set because SplitLines has already cut on it. The carriage return is,
// so a file with CRLF line ends leaves no stray character at the end of a value.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// An all-blank view is used up by the first loop, so the second does not run and the result is
// empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view Header() {
  return "# Installation keys of the Tarvik configurator. Keep this file private (owner only).\n";
}

// Blank and comment lines are kept too, because ParseKeysText numbers lines by counting the
// entries. A final newline adds no extra entry: "a=1\n\nb\n" gives three lines, the second empty.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    Line line;
    line.Text = text.substr(0, end);
    // Without the npos case, end + 1 would wrap to 0 on a last line that has no newline, nothing
    // would be removed and the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view body = Trim(line.Text);
    if (!body.empty() && body.front() != '#') {
      // Only the first '=' divides the line, and any later one stays in the value. " d = 11 22"
      // gives the name "d" and the value "11 22". "=5" still counts as an assignment, with an
      // empty name that ParseKeysText then reports as unknown.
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

std::string FormatKey(const Key6& key) {
  std::string out;
  // Six bytes take 6 * 2 digits and 5 spaces, 17 characters, so 18 is enough for the whole text.
  out.reserve(18);  // no reallocation leaves a copy behind
  // The longest piece is a space, two digits and the terminator: four characters.
  char buf[4];
  for (size_t i = 0; i < key.size(); ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", key[i]);
    out += buf;
  }
  // The buffer still holds the digits of the last byte. The returned string holds the whole key,
  // and wiping it is up to the caller.
  SecureZero(buf, sizeof buf);
  return out;
}

}  // namespace keysfile

using keysfile::Line;
using keysfile::SplitLines;

namespace {

// Gives 0 to 15, or -1 for any other character; ParseKeyText tests for >= 0 to find where a run of
// digits ends.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The slash is left out on purpose: it may end a run of digits, but only as the start of a "//"
// comment, which ParseKeyText checks for itself.
bool IsKeySeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.' || c == ':' || c == '-' ||
         c == ',';
}

// "ключ программирования" in the middle of a sentence.
std::string KeyTitleLower(InstallationKey which) {
  switch (which) {
    case InstallationKey::Programming:
      return "ключ программирования";
    case InstallationKey::D:
      return "ключ D";
    case InstallationKey::System:
      return "системный ключ";
  }
  return {};
}

// Strips the same characters as Trim above. The two must agree, or a line that SplitLines passed
// over as blank or comment would be reported by ParseKeysText as not understood.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// Wipes the keys held in this object only. A copy taken from it, such as the one KeysForProfile
// returns, has to be wiped by whoever holds it.
KeysFileResult::~KeysFileResult() {
  SecureZero(&Keys, sizeof Keys);
  for (auto& [name, key] : ProfileSystemKeys) SecureZero(key.data(), key.size());
}

// The name must match exactly, letter case included. A profile key that was refused is not in the
// list, so it gives false just as a missing one does.
bool HasProfileSystemKey(const KeysFileResult& file, std::string_view profile) {
  if (profile.empty()) return false;
  for (const auto& [name, key] : file.ProfileSystemKeys)
    if (name == profile) return true;
  return false;
}

// Starts from the file's general keys and replaces only System. An unknown profile therefore gets
// the general system key without any sign of it; HasProfileSystemKey tells the two cases apart.
InstallationKeys KeysForProfile(const KeysFileResult& file, std::string_view profile) {
  InstallationKeys keys = file.Keys;
  if (profile.empty()) return keys;
  // The loop needs no early exit: ParseKeysText drops every line of a repeated profile name, so a
  // name is in its list at most once.
  for (const auto& [name, key] : file.ProfileSystemKeys)
    if (name == profile) keys.System = key;
  return keys;
}

namespace keysfile {

// "system.NAME": the profile's name; empty for any other line name.
std::string_view ProfileOfKeyName(std::string_view name) {
  constexpr std::string_view Prefix = "system.";
  // The "<=" also turns away a bare "system.", which has no profile name after the dot.
  if (name.size() <= Prefix.size()) return {};
  InstallationKey which{};
  // The part before the dot goes through KeyOfFileName, so its letter case does not matter, while
  // the profile name keeps its own: "System.Gate" gives "Gate".
  if (!KeyOfFileName(name.substr(0, Prefix.size() - 1), which) ||
      which != InstallationKey::System || name[Prefix.size() - 1] != '.')
    return {};
  return name.substr(Prefix.size());
}

}  // namespace keysfile

// A refused key and an absent one are both left out of Keys; these flags are what tells them
// apart.
bool KeysFileResult::Refused(InstallationKey which) const {
  switch (which) {
    case InstallationKey::Programming:
      return ProgrammingRefused;
    case InstallationKey::D:
      return DRefused;
    case InstallationKey::System:
      return SystemRefused;
  }
  return false;
}

// Returns a reference into the caller's structure, so writing through it changes that structure.
// Any value other than Programming and D selects System.
Key6& KeyOf(InstallationKeys& keys, InstallationKey which) {
  return which == InstallationKey::Programming ? keys.Programming
         : which == InstallationKey::D         ? keys.D
                                               : keys.System;
}

const Key6& KeyOf(const InstallationKeys& keys, InstallationKey which) {
  // The cast only lets both overloads share one choice of member. The other overload writes
  // nothing, and the result is const again on return.
  return KeyOf(const_cast<InstallationKeys&>(keys), which);
}

// These names must stay in lower case: KeyOfFileName lowers the text it is given, not the name it
// compares with. KeyNotSetLine also puts them in the command it shows.
const char* KeyFileName(InstallationKey which) {
  switch (which) {
    case InstallationKey::Programming:
      return "programming";
    case InstallationKey::D:
      return "d";
    case InstallationKey::System:
      return "system";
  }
  return "";
}

// Compares without regard to ASCII letter case, so "D" and "d" both match. `which` is written only
// on a match; on false it keeps the caller's value.
bool KeyOfFileName(std::string_view name, InstallationKey& which) {
  for (InstallationKey k :
       {InstallationKey::Programming, InstallationKey::D, InstallationKey::System}) {
    const std::string_view known = KeyFileName(k);
    if (name.size() != known.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == known[i];
    }
    if (same) {
      which = k;
      return true;
    }
  }
  return false;
}

const char* KeyTitle(InstallationKey which) {
  switch (which) {
    case InstallationKey::Programming:
      return "Ключ программирования";
    case InstallationKey::D:
      return "Ключ D";
    case InstallationKey::System:
      return "Системный ключ";
  }
  return "";
}

// For the D key this gives "Ключ D не задан: tarvik keys set d".
std::string KeyNotSetLine(InstallationKey which) {
  return std::string(KeyTitle(which)) + " не задан: tarvik keys set " + KeyFileName(which);
}

std::string WithKeyHint(std::string_view text, const Key6& key, InstallationKey which) {
  std::string out(text);
  if (!KeyIsSet(key)) out += "\n" + KeyNotSetLine(which);
  return out;
}

// Takes six single digits ("1.2.3.4.5.6" is 01 02 03 04 05 06) or six pairs, separated or run
// together ("A1B2C3D4E5F6"). An all-zero key is accepted here; KeyRefusal and SystemKeyRefusal
// turn it down. `error` is set only on failure.
bool ParseKeyText(std::string_view text, Key6& key, std::string& error) {
  key = {};
  size_t count = 0;
  bool singles = false, pairs = false, wellFormed = true;
  size_t i = 0;
  while (i < text.size() && wellFormed) {
    // Separators are skipped one at a time, so several in a row count as one and leading or
    // trailing ones do no harm.
    if (IsKeySeparator(text[i])) {
      ++i;
      continue;
    }
    // The key box's list items end in a "//" comment; nothing may follow the key but that.
    if (text.compare(i, 2, "//") == 0) break;
    const size_t start = i;
    while (i < text.size() && HexValue(text[i]) >= 0) ++i;
    const size_t digits = i - start;
    // A single '/' ends the run here but fails on the next pass, where it is neither a separator
    // nor "//" and yields no digits. So "11/22" is malformed.
    const bool ends = i == text.size() || IsKeySeparator(text[i]) || text[i] == '/';
    // A longer run of odd length, such as "112", cannot be cut into pairs without guessing which
    // digit is missing.
    if (digits == 0 || !ends || (digits > 1 && digits % 2 != 0)) {
      wellFormed = false;
    } else if (digits == 1) {
      // One digit a byte ("1.2.3.4.5.6") is a way of writing a key; a lone digit among
      // pairs ("11.22.33.44.55.6") is a digit lost.
      singles = true;
      if (count < key.size()) key[count] = static_cast<uint8_t>(HexValue(text[start]));
      ++count;
    } else {
      pairs = true;
      // Each step takes two digits: "A1B2" gives 10 * 16 + 1 = 0xA1, then 0xB2. `count` goes on
      // past the end of the key while the store stops, so a seventh byte makes the count wrong and
      // the text is refused, not cut short.
      for (size_t d = start; d < i; d += 2, ++count)
        if (count < key.size())
          key[count] = static_cast<uint8_t>(HexValue(text[d]) * 16 + HexValue(text[d + 1]));
    }
  }
  // Bytes are stored as they are read, so by now part of a bad key may be in `key`; it is wiped
  // before the caller sees the failure. Empty text also ends here, with a count of 0.
  if (!wellFormed || count != key.size() || (singles && pairs)) {
    SecureZero(key.data(), key.size());
    error = KeyTextWanted;
    return false;
  }
  return true;
}

// An empty result means the key may serve. `other` is the other one of the programming and D keys;
// all zero means it is not known, and the comparison is left out. `which` only chooses the name in
// the message.
std::string KeyRefusal(InstallationKey which, const Key6& key, const Key6& other) {
  if (!KeyIsSet(key)) return "нулевой ключ означает «нет ключа»";
  if (key == TransportKey) return "совпадает с транспортным ключом FF FF FF FF FF FF";
  if (key == MadKey) return "совпадает с открытым ключом MAD A0 A1 A2 A3 A4 A5";
  if (KeyIsSet(other) && key == other)
    return which == InstallationKey::Programming ? "совпадает с ключом D"
                                                 : "совпадает с ключом программирования";
  return {};
}

// Unlike KeyRefusal, this lets the transport and MAD keys through. With an empty `installation`
// only the zero key can be refused.
std::string SystemKeyRefusal(const Key6& key, const InstallationKeys& installation) {
  if (!KeyIsSet(key)) return "нулевой ключ означает «нет ключа»";
  if (KeyIsSet(installation.Programming) && key == installation.Programming)
    return "совпадает с ключом программирования";
  if (KeyIsSet(installation.D) && key == installation.D) return "совпадает с ключом D";
  return {};
}

// Works in two passes. Each line is first judged alone, then the surviving keys are compared with
// each other, since the file may give them in any order. Keys reach the result only after both.
KeysFileResult ParseKeysText(std::string_view text) {
  KeysFileResult result;
  struct Entry {
    Key6 Key{};
    bool Valid = false;
    int Line = 0;
    bool Refused = false;
  } entries[3];
  // The enumerator is the array index, so the three values must stay 0 to 2.
  auto entry = [&](InstallationKey which) -> Entry& { return entries[static_cast<int>(which)]; };

  // The digits are wiped at once and the message names only the key, the line and the reason.
  auto refuse = [&](InstallationKey which, int lineNumber, const std::string& why) {
    Entry& e = entry(which);
    e.Refused = true;
    e.Valid = false;
    SecureZero(e.Key.data(), e.Key.size());
    result.Problems.push_back(KeyTitleLower(which) + " (строка " + std::to_string(lineNumber) +
                              ") отклонён: " + why);
  };

  struct ProfileLine {
    std::string Name;
    Key6 Key{};
    int Line = 0;
    bool Valid = false;
  };
  std::vector<ProfileLine> profiles;

  int lineNumber = 0;
  for (const Line& line : SplitLines(text)) {
    ++lineNumber;
    std::string_view body = TrimBlanks(line.Text);
    if (body.empty() || body.front() == '#') continue;
    if (!line.Assignment) {
      result.Problems.push_back(
          "строка " + std::to_string(lineNumber) +
          " не понята (ожидается «programming = ...», «d = ...» или «system = ...»)");
      continue;
    }
    // Profile lines are taken first because KeyOfFileName knows only the three plain names and
    // would report "system.Gate" as unknown.
    if (const std::string_view profile = keysfile::ProfileOfKeyName(line.Name); !profile.empty()) {
      ProfileLine p{std::string(profile), {}, lineNumber};
      const std::string title = "системный ключ профиля «" + p.Name + "» (строка " +
                                std::to_string(lineNumber) + ") отклонён: ";
      std::string error;
      bool twice = false;
      for (ProfileLine& other : profiles) {
        if (other.Name != p.Name) continue;
        twice = true;
        if (other.Valid)
          result.Problems.push_back(title + "задан повторно (первый раз в строке " +
                                    std::to_string(other.Line) + ")");
        other.Valid = false;
      }
      if (twice) {
        p.Valid = false;
      } else if (!ParseKeyText(line.Value, p.Key, error)) {
        result.Problems.push_back(title + error);
      } else if (const std::string why = SystemKeyRefusal(p.Key, InstallationKeys{});
                 !why.empty()) {
        result.Problems.push_back(title + why);
      } else {
        p.Valid = true;
      }
      // Refused lines are stored too, so that a later line with the same name is still recognised
      // as a repeat.
      profiles.push_back(std::move(p));
      continue;
    }
    InstallationKey which{};
    if (!KeyOfFileName(line.Name, which)) {
      result.Problems.push_back(
          "строка " + std::to_string(lineNumber) +
          ": неизвестное имя (ожидается programming, d, system или system.ПРОФИЛЬ)");
      continue;
    }
    Entry& e = entry(which);
    if (e.Line != 0) {
      // Two values for one key: neither can be trusted to be the one meant.
      refuse(which, lineNumber,
             "задан повторно (первый раз в строке " + std::to_string(e.Line) + ")");
      continue;
    }
    // Set before the value is parsed, so a malformed first line also makes the next one a repeat.
    e.Line = lineNumber;
    std::string error;
    if (!ParseKeyText(line.Value, e.Key, error)) {
      refuse(which, lineNumber, error);
      continue;
    }
    // The keys are compared with empty ones here, as the others may stand further down; the real
    // comparison follows the loop.
    const std::string why = which == InstallationKey::System
                                ? SystemKeyRefusal(e.Key, InstallationKeys{})
                                : KeyRefusal(which, e.Key, Key6{});
    if (!why.empty()) {
      refuse(which, lineNumber, why);
      continue;
    }
    e.Valid = true;
  }

  Entry& prog = entry(InstallationKey::Programming);
  Entry& d = entry(InstallationKey::D);
  Entry& system = entry(InstallationKey::System);
  if (prog.Valid && d.Valid && prog.Key == d.Key) {
    // Which of the two is wrong cannot be told; both are refused.
    refuse(InstallationKey::Programming, prog.Line, "совпадает с ключом D");
    // The first call has already wiped the programming key, so both refusals must hang on the one
    // comparison above.
    refuse(InstallationKey::D, d.Line, "совпадает с ключом программирования");
  }
  if (system.Valid) {
    // The installation keys stay: a work-card key equal to one of them is the mistake.
    InstallationKeys others;
    if (prog.Valid) others.Programming = prog.Key;
    if (d.Valid) others.D = d.Key;
    const std::string why = SystemKeyRefusal(system.Key, others);
    SecureZero(&others, sizeof others);
    if (!why.empty()) refuse(InstallationKey::System, system.Line, why);
  }
  // Profile keys are compared with the accepted programming and D keys only, so two profiles may
  // have the same key.
  for (ProfileLine& p : profiles) {
    if (p.Valid) {
      InstallationKeys others;
      if (prog.Valid) others.Programming = prog.Key;
      if (d.Valid) others.D = d.Key;
      const std::string why = SystemKeyRefusal(p.Key, others);
      SecureZero(&others, sizeof others);
      if (why.empty())
        result.ProfileSystemKeys.emplace_back(p.Name, p.Key);
      else
        result.Problems.push_back("системный ключ профиля «" + p.Name + "» (строка " +
                                  std::to_string(p.Line) + ") отклонён: " + why);
    }
    SecureZero(p.Key.data(), p.Key.size());
  }
  if (prog.Valid) result.Keys.Programming = prog.Key;
  if (d.Valid) result.Keys.D = d.Key;
  if (system.Valid) result.Keys.System = system.Key;
  result.ProgrammingRefused = prog.Refused;
  result.DRefused = d.Refused;
  result.SystemRefused = system.Refused;
  // This wipes the Refused flags along with the keys, so it must come after they are copied to the
  // result.
  SecureZero(entries, sizeof entries);
  return result;
}

}  // namespace tarvik
