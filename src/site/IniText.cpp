#include "site/IniText.h"

#include <cctype>

#include "site/TextCodec.h"

namespace tarvik::site {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool IsName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
      return false;
  return true;
}

// The file's lines without their line breaks; the last one may lack one.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string_view WithoutBom(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// One line's meaning: a section header, an assignment, or nothing.
struct Parsed {
  enum class Kind { Nothing, Section, Assignment, Bad } Type = Kind::Nothing;
  std::string_view Name, Value;  // Section: its name in Name
  std::string Why;
};

Parsed ParseLine(std::string_view raw) {
  Parsed p;
  const std::string_view line = Trim(raw);
  if (line.empty() || line.front() == '#' || line.front() == ';') return p;
  if (!text::IsUtf8(line)) {
    p.Type = Parsed::Kind::Bad;
    p.Why = "не в UTF-8 (сохраните файл в кодировке UTF-8)";
    return p;
  }
  if (line.front() == '[') {
    const std::string_view name = line.size() >= 2 && line.back() == ']'
                                      ? Trim(line.substr(1, line.size() - 2))
                                      : std::string_view{};
    if (!IsName(name)) {
      p.Type = Parsed::Kind::Bad;
      p.Why = "непонятный заголовок раздела (ожидалось «[имя]»)";
      return p;
    }
    p.Type = Parsed::Kind::Section;
    p.Name = name;
    return p;
  }
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    p.Type = Parsed::Kind::Bad;
    p.Why = "непонятная строка (ожидалось «имя = значение»)";
    return p;
  }
  p.Name = Trim(line.substr(0, eq));
  p.Value = Trim(line.substr(eq + 1));
  if (!IsName(p.Name)) {
    p.Type = Parsed::Kind::Bad;
    p.Why = "непонятное имя перед «=»";
    return p;
  }
  if (p.Value.empty()) {
    p.Type = Parsed::Kind::Bad;
    p.Why = "у " + std::string(p.Name) + " нет значения";
    return p;
  }
  p.Type = Parsed::Kind::Assignment;
  return p;
}

std::string FullKey(std::string_view section, std::string_view name) {
  return section.empty() ? std::string(name) : std::string(section) + "." + std::string(name);
}

}  // namespace

IniText ParseIni(std::string_view text) {
  IniText out;
  std::string section;
  int number = 0;
  for (std::string_view raw : Lines(WithoutBom(text))) {
    ++number;
    const Parsed p = ParseLine(raw);
    switch (p.Type) {
      case Parsed::Kind::Nothing:
        break;
      case Parsed::Kind::Bad:
        out.Errors.push_back({number, p.Why});
        break;
      case Parsed::Kind::Section:
        section = std::string(p.Name);
        break;
      case Parsed::Kind::Assignment: {
        std::string key = FullKey(section, p.Name);
        for (const IniEntry& e : out.Entries) {
          if (e.Key == key) {
            out.Errors.push_back(
                {number, key + " задан дважды (также в строке " + std::to_string(e.Line) + ")"});
            break;
          }
        }
        out.Entries.push_back({std::move(key), std::string(p.Value), number});
        break;
      }
    }
  }
  return out;
}

std::string SetIniValue(std::string_view text, std::string_view key, std::string_view value) {
  const std::string_view body = WithoutBom(text);
  std::string out(text.substr(0, text.size() - body.size()));  // the mark, if any, stays
  const std::string flat = std::string(key) + " = " + std::string(value) + "\n";
  bool present = false;
  for (const IniEntry& e : ParseIni(text).Entries) present = present || e.Key == key;
  std::string section;
  bool placed = false;
  for (std::string_view raw : Lines(body)) {
    const Parsed p = ParseLine(raw);
    if (p.Type == Parsed::Kind::Section) {
      if (!present && !placed) {
        out += flat;  // before the first header: a flat line outside every section
        placed = true;
      }
      section = std::string(p.Name);
    }
    if (p.Type == Parsed::Kind::Assignment && FullKey(section, p.Name) == key) {
      if (!placed) {
        // Keep the line's own form: a name in its section, or the flat name.
        const std::string_view lead = raw.substr(0, raw.find_first_not_of(" \t"));
        out += std::string(lead) + std::string(p.Name) + " = " + std::string(value);
        out += raw.ends_with('\r') ? "\r\n" : "\n";
      }
      placed = true;
      continue;
    }
    out.append(raw);
    out += '\n';
  }
  if (!placed) out += flat;
  return out;
}

}  // namespace tarvik::site
