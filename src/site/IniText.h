#pragma once
// The settings file's text: `name = value` lines, optionally under `[section]` headers, so
// that `[register]` + `location = X` and a flat `register.location = X` name the same key.
// '#' or ';' starts a comment line; blank lines are ignored; the value is the rest of the
// line without the spaces around it (no quoting: a path may hold '#', ';' or '"'). UTF-8,
// an optional byte-order mark and CR LF line ends are accepted.
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::site {

struct IniEntry {
  std::string Key;  // "section.name", or the flat name as written
  std::string Value;
  int Line = 0;  // from 1
};

struct IniError {
  int Line = 0;
  std::string Text;  // Russian, for the operator
};

struct IniText {
  std::vector<IniEntry> Entries;  // in the order of the file
  std::vector<IniError> Errors;   // lines that make the file unusable
};

IniText ParseIni(std::string_view text);

// `text` with `key` set to `value`: the line that holds the key is rewritten in its own form
// (later lines for the same key go); a new key goes as a flat line before the first section
// header, or at the end. Every other line, comments included, is kept as it was.
std::string SetIniValue(std::string_view text, std::string_view key, std::string_view value);

}  // namespace tarvik::site
