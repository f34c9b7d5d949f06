// The planned list: the bytes decoded to UTF-8, split into records as RFC 4180 has them,
// the columns found by their header names, and each row checked whole before any card is
// made from the list.
#include "workcard/PlannedList.h"

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "config/JobSettings.h"

namespace tarvik {
namespace {

// Windows-1251's upper half; 0x98 has no character.
constexpr std::array<char16_t, 64> Cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

void PutUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next code point of valid UTF-8 at `i`, advancing `i`; nullopt for invalid bytes.
std::optional<char32_t> NextUtf8(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int more = 0;
  char32_t c = 0;
  if (b < 0x80) {
    ++i;
    return b;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    more = 1;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    more = 2;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    more = 3;
    c = b & 0x07;
  } else {
    return std::nullopt;
  }
  if (i + static_cast<size_t>(more) >= s.size()) return std::nullopt;
  for (int k = 1; k <= more; ++k) {
    const auto n = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((n & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (n & 0x3F);
  }
  // Overlong forms, surrogates and beyond U+10FFFF.
  if ((more == 2 && c < 0x800) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  i += static_cast<size_t>(more) + 1;
  return c;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();)
    if (!NextUtf8(s, i)) return false;
  return true;
}

size_t Characters(std::string_view utf8) {
  size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Lower case for the header names: ASCII and Cyrillic.
std::string Lower(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = *NextUtf8(utf8, i);  // decoded text is valid UTF-8
    if (c >= 'A' && c <= 'Z') c += 0x20;
    if (c >= 0x0410 && c <= 0x042F) c += 0x20;
    if (c == 0x0401) c = 0x0451;
    PutUtf8(out, c);
  }
  return out;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

enum class Column { Holder, Department, PersonnelNo, Note, Facility, Code, Other };

struct ColumnName {
  Column Id;
  const char* Caption;  // as errors name it
  std::array<const char*, 5> Names;
};

const ColumnName Columns[] = {
    {Column::Holder, "Владелец", {"holder", "name", "фио", "владелец", nullptr}},
    {Column::Department, "Подразделение", {"department", "подразделение", nullptr}},
    {Column::PersonnelNo,
     "Табельный номер",
     {"personnel number", "personnel no", "personnel_no", "табельный номер", "таб. номер"}},
    {Column::Note, "Примечание", {"note", "примечание", nullptr}},
    {Column::Facility, "Фасилити", {"facility", "фасилити", nullptr}},
    {Column::Code, "Код", {"code", "код", nullptr}},
};

Column ColumnOf(const std::string& header) {
  const std::string name = Lower(Trim(header));
  for (const ColumnName& c : Columns)
    for (const char* n : c.Names)
      if (n != nullptr && name == n) return c.Id;
  return Column::Other;
}

const char* CaptionOf(Column id) {
  for (const ColumnName& c : Columns)
    if (c.Id == id) return c.Caption;
  return "";
}

struct Record {
  std::vector<std::string> Fields;
  std::vector<bool> Quoted;
};

class Errors {
 public:
  explicit Errors(std::vector<std::string>& out) : out_(out) {}
  void Add(std::string text) {
    if (out_.size() < PlannedListMaxErrors) {
      out_.push_back(std::move(text));
    } else if (!full_) {
      full_ = true;
      out_.push_back("…и другие ошибки");
    }
  }
  bool Full() const { return full_; }

 private:
  std::vector<std::string>& out_;
  bool full_ = false;
};

std::string RowName(int row) { return "Строка " + std::to_string(row); }

// RFC 4180 records; a record of one empty unquoted field (an empty line) is dropped.
bool SplitRecords(std::string_view text, char sep, std::vector<Record>& records, Errors& errors) {
  Record record;
  std::string field;
  bool quoted = false, inQuotes = false, afterQuote = false;
  int row = 0;  // records so far, the header being record 0
  const auto endField = [&] {
    record.Fields.push_back(quoted ? field : Trim(field));
    record.Quoted.push_back(quoted);
    field.clear();
    quoted = afterQuote = false;
  };
  const auto endRecord = [&] {
    endField();
    if (!(record.Fields.size() == 1 && record.Fields[0].empty() && !record.Quoted[0])) {
      records.push_back(std::move(record));
      ++row;
    }
    record = Record{};
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inQuotes) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        inQuotes = false;
        afterQuote = true;
      }
      continue;
    }
    if (c == sep) {
      endField();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endRecord();
    } else if (afterQuote) {
      if (c != ' ' && c != '\t') {
        errors.Add((row == 0 ? std::string("Заголовок") : RowName(row)) +
                   ": после закрывающей кавычки поля " + std::to_string(record.Fields.size() + 1) +
                   " идёт текст");
        return false;
      }
    } else if (c == '"') {
      if (!Trim(field).empty()) {
        errors.Add((row == 0 ? std::string("Заголовок") : RowName(row)) + ": кавычка внутри поля " +
                   std::to_string(record.Fields.size() + 1) + " без кавычек");
        return false;
      }
      field.clear();
      quoted = inQuotes = true;
    } else {
      field += c;
    }
  }
  if (inQuotes) {
    errors.Add((row == 0 ? std::string("Заголовок") : RowName(row)) +
               ": кавычка не закрыта до конца файла");
    return false;
  }
  endRecord();
  return true;
}

// The separator the header line uses more: ';' or ','.
char DetectSeparator(std::string_view text) {
  int commas = 0, semicolons = 0;
  bool inQuotes = false;
  for (char c : text) {
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ',') ++commas;
    if (c == ';') ++semicolons;
  }
  return semicolons > commas ? ';' : ',';
}

std::optional<int64_t> Integer(const std::string& text, int64_t min, int64_t max) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < min || v > max) return std::nullopt;
  return v;
}

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

std::string PlannedList::Detected() const {
  return Encoding + ", '" + std::string(1, Separator) + "'";
}

PlannedList ParsePlannedList(std::string_view bytes) {
  PlannedList list;
  list.Digest = Fnv1a(bytes);
  Errors errors(list.Errors);
  if (bytes.size() > PlannedListMaxBytes) {
    errors.Add("Файл больше " + std::to_string(PlannedListMaxBytes / (1024 * 1024)) + " МБ");
    return list;
  }
  std::string text;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    list.Encoding = "UTF-8 BOM";
    bytes.remove_prefix(3);
    if (!IsUtf8(bytes)) {
      errors.Add("Файл начинается с метки UTF-8, но не в UTF-8");
      return list;
    }
    text = bytes;
  } else if (IsUtf8(bytes)) {
    list.Encoding = "UTF-8";
    text = bytes;
  } else {
    list.Encoding = "Windows-1251";
    for (char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      const char16_t c = b < 0x80    ? b
                         : b >= 0xC0 ? static_cast<char16_t>(0x0410 + (b - 0xC0))
                                     : Cp1251High[b - 0x80];
      if (c == 0) {
        errors.Add("Файл ни в UTF-8, ни в Windows-1251: байт 0x98");
        return list;
      }
      PutUtf8(text, c);
    }
  }
  list.Separator = DetectSeparator(text);

  std::vector<Record> records;
  if (!SplitRecords(text, list.Separator, records, errors)) return list;
  if (records.empty()) {
    errors.Add("Файл пуст: нет заголовка со столбцом «Владелец» (ФИО, holder)");
    return list;
  }
  const std::vector<std::string>& header = records[0].Fields;
  std::vector<Column> columns;
  for (const std::string& h : header) {
    const Column id = ColumnOf(h);
    for (Column seen : columns)
      if (id != Column::Other && seen == id)
        errors.Add(std::string("Заголовок: столбец «") + CaptionOf(id) + "» указан дважды");
    columns.push_back(id);
  }
  bool haveHolder = false;
  for (Column c : columns) haveHolder = haveHolder || c == Column::Holder;
  if (!haveHolder) errors.Add("Заголовок: нет столбца «Владелец» (ФИО, holder)");
  if (!list.Errors.empty()) return list;
  if (records.size() == 1) {
    errors.Add("В списке нет ни одной строки");
    return list;
  }
  if (records.size() - 1 > PlannedListMaxRows) {
    errors.Add("В списке больше " + std::to_string(PlannedListMaxRows) + " строк");
    return list;
  }

  for (size_t r = 1; r < records.size() && !errors.Full(); ++r) {
    const int rowNo = static_cast<int>(r);
    const std::vector<std::string>& fields = records[r].Fields;
    PlannedRow row;
    row.Row = rowNo;
    bool ok = true;
    const auto fail = [&](Column c, const std::string& what) {
      errors.Add(RowName(rowNo) + ", столбец «" + CaptionOf(c) + "»: " + what);
      ok = false;
    };
    for (size_t f = columns.size(); f < fields.size(); ++f)
      if (!fields[f].empty()) {
        errors.Add(RowName(rowNo) + ": полей больше, чем столбцов в заголовке (" +
                   std::to_string(fields.size()) + " из " + std::to_string(columns.size()) + ")");
        ok = false;
        break;
      }
    for (size_t f = 0; f < columns.size(); ++f) {
      const Column c = columns[f];
      if (c == Column::Other) continue;
      const std::string value = f < fields.size() ? fields[f] : std::string();
      if (Characters(value) > PlannedListMaxField) {
        fail(c, "длиннее " + std::to_string(PlannedListMaxField) + " символов");
        continue;
      }
      bool control = false;
      for (char ch : value)
        control = control || static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F;
      if (control) {
        fail(c, "управляющий символ или перевод строки");
        continue;
      }
      switch (c) {
        case Column::Holder:
          if (value.empty()) fail(c, "пусто");
          row.Holder.Name = value;
          break;
        case Column::Department:
          row.Holder.Department = value;
          break;
        case Column::PersonnelNo:
          row.Holder.PersonnelNo = value;
          break;
        case Column::Note:
          row.Holder.Note = value;
          break;
        case Column::Facility:
          if (value.empty()) break;
          row.Facility = Integer(value, INT32_MIN, INT32_MAX);
          if (!row.Facility)
            fail(c, "«" + value + "» — не число от " + std::to_string(INT32_MIN) + " до " +
                        std::to_string(INT32_MAX));
          break;
        case Column::Code:
          if (value.empty()) break;
          row.Code = Integer(value, CodeMin, CodeMax);
          if (!row.Code)
            fail(c, "«" + value + "» — не число от " + std::to_string(CodeMin) + " до " +
                        std::to_string(CodeMax));
          break;
        case Column::Other:
          break;
      }
    }
    if (ok) list.Rows.push_back(std::move(row));
  }
  if (!list.Errors.empty()) list.Rows.clear();
  return list;
}

PlannedList ReadPlannedList(const std::string& path) {
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  if (in) {
    // One byte past the limit is enough to refuse the file.
    bytes.resize(PlannedListMaxBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  if (!in && !in.eof()) {
    PlannedList list;
    list.Errors.push_back("Не удалось прочитать файл " + path);
    return list;
  }
  return ParsePlannedList(bytes);
}

}  // namespace tarvik
