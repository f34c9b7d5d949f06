// The planned list: the bytes decoded to UTF-8, split into records as RFC 4180 has them,
// the columns found by their header names, and each row checked whole before any card is
// made from the list.
#include "workcard/PlannedList.h"

#include <array>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "config/HolderText.h"
#include "config/JobSettings.h"
#include "site/TextCodec.h"

namespace tarvik {
namespace {

// Lower case for the header names: ASCII and Cyrillic.
std::string Lower(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t c = 0;
    if (!text::NextCodePoint(utf8, i, c)) break;  // decoded text is valid UTF-8
    if (c >= 'A' && c <= 'Z') c += 0x20;
    // Capital А..Я sit 0x20 below their small letters, as in ASCII: Ф, 0x0424, becomes 0x0444. Ё
    // lies outside that run and its small letter is 0x50 away, hence the line after.
    if (c >= 0x0410 && c <= 0x042F) c += 0x20;
    if (c == 0x0401) c = 0x0451;
    text::AppendUtf8(out, c);
  }
  return out;
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Other marks a header that matches no known name; its fields are skipped, not refused.
enum class Column { Holder, Department, PersonnelNo, Note, Facility, Code, Other };

struct ColumnName {
  Column Id;
  const char* Caption;  // as errors name it
  // Spellings must be in lower case, since ColumnOf lowers the header before comparing. Unused
  // slots are nullptr; a sixth spelling needs a longer array.
  std::array<const char*, 5> Names;
};

// Picks the columns whose text goes through HolderTextRefusal. Facility and Code get none here
// because ParsePlannedList checks them as integers.
std::optional<HolderField> HolderFieldOf(Column c) {
  switch (c) {
    case Column::Holder:
      return HolderField::Name;
    case Column::Department:
      return HolderField::Department;
    case Column::PersonnelNo:
      return HolderField::PersonnelNo;
    case Column::Note:
      return HolderField::Note;
    default:
      return std::nullopt;
  }
}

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
  // A quoted header field keeps its blanks in SplitRecords, so it is trimmed here: " ФИО " still
  // finds the holder column.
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

// The two vectors run in parallel. Quoted is there to tell an empty line from a line holding just
// "", which stays a record.
struct Record {
  std::vector<std::string> Fields;
  std::vector<bool> Quoted;
};

// Caps the messages written into the caller's vector, which must outlive this object. With a limit
// of 20, the 21st Add puts in the closing line and makes Full() true, and later ones are dropped,
// so the vector gains at most 21 entries.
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
  // quoted: this field opened with a quote. inQuotes: the scan is between its quotes. afterQuote:
  // the closing quote has passed, and just blanks, a separator or a line end may follow.
  bool quoted = false, inQuotes = false, afterQuote = false;
  int row = 0;  // records so far, the header being record 0
  const auto endField = [&] {
    // Blanks around an unquoted field are dropped; inside quotes they are data and stay.
    record.Fields.push_back(quoted ? field : Trim(field));
    record.Quoted.push_back(quoted);
    field.clear();
    quoted = afterQuote = false;
  };
  const auto endRecord = [&] {
    endField();
    // A dropped empty line does not advance row, so row stays equal to the index the next record
    // gets in records, and these messages number rows as ParsePlannedList does.
    if (!(record.Fields.size() == 1 && record.Fields[0].empty() && !record.Quoted[0])) {
      records.push_back(std::move(record));
      ++row;
    }
    // Needed after a dropped line too, whose one empty field would otherwise open the next record.
    record = Record{};
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Between quotes a separator or line break is plain data, so one record may span several
    // lines.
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
        // The field being read is not in Fields yet, hence the + 1 in its number.
        errors.Add((row == 0 ? std::string("Заголовок") : RowName(row)) +
                   ": после закрывающей кавычки поля " + std::to_string(record.Fields.size() + 1) +
                   " идёт текст");
        return false;
      }
    } else if (c == '"') {
      // Blanks before an opening quote are allowed and then discarded; a quote after other text is
      // refused.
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
    // Line breaks inside quotes end no record, so row still names the record where the open quote
    // began.
    errors.Add((row == 0 ? std::string("Заголовок") : RowName(row)) +
               ": кавычка не закрыта до конца файла");
    return false;
  }
  // The last line may lack a line end. If it has one, this closes an empty record, which endRecord
  // drops.
  endRecord();
  return true;
}

// The separator the header line uses more: ';' or ','.
char DetectSeparator(std::string_view text) {
  int commas = 0, semicolons = 0;
  bool inQuotes = false;
  for (char c : text) {
    // A doubled quote flips this twice and leaves it as it was. Separators within quoted names are
    // not counted, and a tie, such as a header of one column, gives the comma.
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '\n' || c == '\r') break;
    if (c == ',') ++commas;
    if (c == ';') ++semicolons;
  }
  return semicolons > commas ? ';' : ',';
}

std::optional<int64_t> Integer(const std::string& text, int64_t min, int64_t max) {
  // Twelve characters hold any 32-bit value with its sign and keep v far from overflowing int64_t.
  // Leading zeros pass, so "00345" is 345; a plus sign or a lone minus does not.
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
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // change the digest.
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
  // Taken before the BOM is removed and before any refusal, so the same text saved with and
  // without a BOM counts as two different lists.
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
    if (!text::IsUtf8(bytes)) {
      errors.Add("Файл начинается с метки UTF-8, но не в UTF-8");
      return list;
    }
    text = bytes;
  } else if (text::IsUtf8(bytes)) {
    list.Encoding = "UTF-8";
    text = bytes;
  } else {
    // Tried last, because Windows-1251 gives a meaning to almost any bytes and would accept UTF-8
    // text as gibberish.
    list.Encoding = "Windows-1251";
    for (char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      const uint32_t c = text::FromWindows1251(b);
      if (c == 0) {
        errors.Add("Файл ни в UTF-8, ни в Windows-1251: байт 0x98");
        return list;
      }
      text::AppendUtf8(text, c);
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
  // columns[f] says what field f of every row means. Headers of kind Other may repeat; a known
  // column may appear once.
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
  // Rows are not checked under a faulty header, where fields could not be matched to columns
  // reliably.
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
    // Records the error but does not leave the row, so one pass can report several bad columns of
    // it.
    const auto fail = [&](Column c, const std::string& what) {
      errors.Add(RowName(rowNo) + ", столбец «" + CaptionOf(c) + "»: " + what);
      ok = false;
    };
    // Empty surplus fields are tolerated: under three columns "a;b;c;;" passes, while "a;b;c;;x"
    // is reported, once for the row.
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
      // A row shorter than the header reads as empty in the missing columns: an error for the
      // holder, "none" for facility and code.
      const std::string value = f < fields.size() ? fields[f] : std::string();
      // The holder's columns obey the rules the command line and the window apply.
      if (const std::optional<HolderField> field = HolderFieldOf(c)) {
        if (std::string why = HolderTextRefusal(*field, value); !why.empty()) {
          fail(c, why);
          // Skips the switch, so a refused text gets one message and is not stored.
          continue;
        }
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
          // Leaves the optional unset, which is not the same as a facility of 0.
          if (value.empty()) break;
          // The range is that of int32_t, the type NumberValue takes for a facility, negative
          // values included.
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
  // One bad row empties the list, so a caller cannot take the good rows alone.
  if (!list.Errors.empty()) list.Rows.clear();
  return list;
}

PlannedList ReadPlannedList(const std::string& path) {
  // Going through u8string makes the path read as UTF-8 whatever the platform's narrow encoding
  // is.
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  if (in) {
    // One byte past the limit is enough to refuse the file.
    bytes.resize(PlannedListMaxBytes + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends in a short read, and gcount tells how much of it is
    // real.
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  // A short read sets eof and is normal, and a file over the limit fills the buffer with the
  // stream still good. What remains is a failed open or a read error. An empty file passes here
  // and is refused by ParsePlannedList for having no header.
  if (!in && !in.eof()) {
    PlannedList list;
    list.Errors.push_back("Не удалось прочитать файл " + path);
    return list;
  }
  return ParsePlannedList(bytes);
}

}  // namespace tarvik
