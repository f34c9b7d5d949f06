#include "journal/ExportLayout.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>

#include "journal/RegisterText.h"
#include "site/IniText.h"
#include "site/SiteSettings.h"
#include "site/TextCodec.h"

namespace tarvik::journal {
namespace {

constexpr std::string_view StatusIssued = "issued";
constexpr std::string_view StatusWithdrawn = "withdrawn";

std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool Done(const RegisterRecord& r, std::string_view job) {
  return r.Job == job && r.Result == RecordResult::Done;
}

// What a card is known by: its number block, or its UID when it carries no number.
std::string CardKey(const RegisterRecord& r) {
  if (r.Number && !r.Number->Block.empty()) return "b" + Lower(r.Number->Block);
  return "u" + Lower(r.Uid);
}

std::string Status(const RegisterRecord& r) {
  if (Done(r, register_job::Create)) return std::string(StatusIssued);
  if (Done(r, register_job::Delete)) return std::string(StatusWithdrawn);
  return {};
}

// A layout from the site file's `export.NAME.*` values, or the reason it is refused.
std::string MakeLayout(const std::string& name, const std::map<std::string, std::string>& v,
                       ExportLayout& layout) {
  layout.Name = name;
  const std::vector<std::string> known = ExportColumns();
  for (const auto& [key, value] : v) {
    if (key == "columns") {
      std::string_view rest = value;
      while (true) {
        const size_t comma = rest.find(',');
        const std::string column = Trimmed(rest.substr(0, comma));
        if (std::find(known.begin(), known.end(), column) == known.end())
          return "неизвестный столбец \"" + column + "\"";
        layout.Columns.push_back(column);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    } else if (key == "delimiter") {
      if (value == "tab") {
        layout.Delimiter = '\t';
      } else if (value.size() == 1 && value[0] > ' ' && value[0] < 0x7F && value[0] != '"' &&
                 value[0] != '\'') {
        layout.Delimiter = value[0];
      } else {
        return "разделитель \"" + value + "\": нужен один знак или tab";
      }
    } else if (key == "encoding") {
      const std::string e = Lower(value);
      if (e == "utf-8")
        layout.Encoding = ExportEncoding::Utf8;
      else if (e == "utf-8-bom")
        layout.Encoding = ExportEncoding::Utf8Bom;
      else if (e == "windows-1251" || e == "cp1251")
        layout.Encoding = ExportEncoding::Windows1251;
      else
        return "неизвестная кодировка \"" + value + "\" (известны utf-8, utf-8-bom, windows-1251)";
    } else if (key == "header") {
      const std::string h = Lower(value);
      if (h != "on" && h != "off") return "header: on или off, а не \"" + value + "\"";
      layout.Header = h == "on";
    } else if (key == "rows") {
      if (value != "records" && value != "cards")
        return "rows: records или cards, а не \"" + value + "\"";
      layout.CardRows = value == "cards";
    } else {
      return "неизвестный параметр " + key;
    }
  }
  if (layout.Columns.empty()) return "не заданы столбцы (columns)";
  return {};
}

}  // namespace

std::vector<std::string> ExportColumns() {
  std::vector<std::string> columns = CsvHeader();
  columns.emplace_back("status");
  return columns;
}

std::vector<ExportLayout> BuiltInLayouts() {
  ExportLayout csv{"csv", CsvHeader(), {}, ',', ExportEncoding::Utf8, true, false};
  ExportLayout excel{"excel-ru", CsvHeader(), CsvHeaderRu(), ';', ExportEncoding::Utf8Bom,
                     true,       false};
  ExportLayout server{"server",
                      {"holder_name", "holder_department", "holder_personnel_no", "facility",
                       "code", "controller_decimal", "controller_hex", "uid", "status", "time"},
                      {},
                      ',',
                      ExportEncoding::Utf8,
                      true,
                      true};
  return {csv, excel, server};
}

std::vector<ExportLayout> LayoutsFromIni(std::string_view text,
                                         std::vector<std::string>& problems) {
  const site::IniText ini = site::ParseIni(text);
  std::vector<std::string> order;
  std::map<std::string, std::map<std::string, std::string>> values;
  constexpr std::string_view prefix = "export.";
  for (const site::IniEntry& e : ini.Entries) {
    if (!e.Key.starts_with(prefix)) continue;
    const std::string rest = e.Key.substr(prefix.size());
    const size_t dot = rest.rfind('.');
    const std::string name = dot == std::string::npos ? std::string() : rest.substr(0, dot);
    if (!values.contains(name)) order.push_back(name);
    values[name][dot == std::string::npos ? rest : rest.substr(dot + 1)] = e.Value;
  }
  std::vector<ExportLayout> layouts;
  const std::vector<ExportLayout> builtIn = BuiltInLayouts();
  for (const std::string& name : order) {
    ExportLayout layout;
    std::string why;
    const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '_';
    });
    if (!nameOk)
      why = "имя может состоять из латинских букв, цифр, '-' и '_'";
    else if (std::any_of(builtIn.begin(), builtIn.end(),
                         [&](const ExportLayout& l) { return l.Name == name; }))
      why = "это имя встроенного макета";
    else
      why = MakeLayout(name, values[name], layout);
    if (why.empty())
      layouts.push_back(std::move(layout));
    else
      problems.push_back("Макет выгрузки \"" + name + "\" не принят: " + why);
  }
  return layouts;
}

std::vector<ExportLayout> SiteLayouts(std::vector<std::string>& problems) {
  const std::string path = site::SiteFilePath();
  std::string text, error;
  bool missing = false;
  if (!site::ReadSettingsFile(path, true, text, missing, error)) {
    if (!missing) problems.push_back("Файл настроек площадки " + path + " " + error);
    return {};
  }
  return LayoutsFromIni(text, problems);
}

std::vector<ExportLayout> AllLayouts(std::vector<std::string>& problems) {
  std::vector<ExportLayout> layouts = BuiltInLayouts();
  for (ExportLayout& l : SiteLayouts(problems)) layouts.push_back(std::move(l));
  return layouts;
}

bool CardRowFilter::Keep(const RegisterRecord& r, std::string_view since) {
  // Newest first: a card whose later delete has been seen is no longer out.
  const bool create = Done(r, register_job::Create), del = Done(r, register_job::Delete);
  if (!create && !del) return false;
  const std::string key = CardKey(r);
  const bool keep = del || !withdrawn_.contains(key);
  if (del) withdrawn_.insert(key);
  return keep && (since.empty() || r.TimeUtc >= since);
}

std::vector<RegisterRecord> CardRows(const std::vector<RegisterRecord>& records,
                                     std::string_view since) {
  CardRowFilter cards;
  std::vector<RegisterRecord> rows;
  for (const RegisterRecord& r : records)
    if (cards.Keep(r, since)) rows.push_back(r);
  return rows;
}

bool ToWindows1251(std::string_view utf8, std::string& out, std::string& bad) {
  out.clear();
  for (size_t at = 0; at < utf8.size();) {
    const size_t from = at;
    uint32_t cp = 0;
    char byte = 0;
    if (!text::NextCodePoint(utf8, at, cp) || !text::ToWindows1251(cp, byte)) {
      bad = std::string(utf8.substr(from, at > from ? at - from : 1));
      return false;
    }
    out += byte;
  }
  return true;
}

ExportStream::ExportStream(ExportLayout layout) : layout_(std::move(layout)) {
  const std::vector<std::string> names = ExportColumns();
  for (const std::string& c : layout_.Columns)
    at_.push_back(static_cast<size_t>(std::find(names.begin(), names.end(), c) - names.begin()));
}

std::string ExportStream::Line(const std::vector<std::string>& cells, bool record) const {
  // The UID and the number block stay text in what Excel opens.
  const bool excel = layout_.Encoding != ExportEncoding::Utf8;
  std::string text;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += layout_.Delimiter;
    const std::string& column = layout_.Columns[i];
    const bool asText = record && excel && (column == "uid" || column == "number_block");
    text += CsvCell(cells[i], layout_.Delimiter, asText);
  }
  return text + "\r\n";
}

std::string ExportStream::Header() const {
  std::string text = layout_.Encoding == ExportEncoding::Utf8Bom ? "\xEF\xBB\xBF" : "";
  if (!layout_.Header) return text;
  const std::string line = Line(layout_.Titles.empty() ? layout_.Columns : layout_.Titles, false);
  if (layout_.Encoding != ExportEncoding::Windows1251) return text + line;
  // The headers are the layout's own column names: Latin, which Windows-1251 holds.
  std::string bytes, bad;
  ToWindows1251(line, bytes, bad);
  return bytes;
}

bool ExportStream::Row(const RegisterRecord& r, std::string& bytes, std::string& error) const {
  std::vector<std::string> all = RecordFields(r);
  all.push_back(Status(r));
  std::vector<std::string> cells;
  cells.reserve(at_.size());
  for (size_t i : at_) cells.push_back(i < all.size() ? all[i] : std::string());
  const std::string line = Line(cells, true);
  if (layout_.Encoding != ExportEncoding::Windows1251) {
    bytes += line;
    return true;
  }
  std::string encoded, bad;
  if (!ToWindows1251(line, encoded, bad)) {
    error = "Макет выгрузки \"" + layout_.Name + "\": знак \"" + bad +
            "\" нельзя записать в кодировке Windows-1251";
    return false;
  }
  bytes += encoded;
  return true;
}

bool ExportRecords(const ExportLayout& layout, const std::vector<RegisterRecord>& records,
                   std::string& bytes, std::string& error) {
  const ExportStream stream(layout);
  std::string text = stream.Header();
  for (const RegisterRecord& r : records)
    if (!stream.Row(r, text, error)) return false;
  bytes = std::move(text);
  return true;
}

}  // namespace tarvik::journal
