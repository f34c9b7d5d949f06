#pragma once
// What a script importing the register's CSV does: RFC 4180 fields, then the formula guard
// taken off again.
#include <string>
#include <vector>

namespace tarvik::test {

using CsvRows = std::vector<std::vector<std::string>>;

inline CsvRows ReadCsv(std::string text, char separator) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  CsvRows rows(1);
  std::string field;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      // CR LF as written; LF as LibreOffice writes on POSIX.
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
      if (c == '\r') ++i;
    } else {
      field += c;
    }
    any = true;
  }
  if (!field.empty() || (any && !rows.back().empty())) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The guard's undoing, as the help tells a script: one leading ' off a cell whose next
// character is one of = + - @ ' tab CR.
inline std::string Unguarded(const std::string& cell) {
  if (cell.size() >= 2 && cell[0] == '\'' &&
      std::string("=+-@'\t\r").find(cell[1]) != std::string::npos)
    return cell.substr(1);
  return cell;
}

}  // namespace tarvik::test
