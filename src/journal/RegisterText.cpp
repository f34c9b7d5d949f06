/*
 * Turns register records into CSV and JSON text. For CSV, each record is flattened into a list of
 * cells whose order has to match both header lists, and every cell, header or data, passes through
 * one quoting routine that also keeps spreadsheets from reading text as a formula. The plain and
 * the two Excel exports share that path and differ in separator, header language, byte order mark
 * and the columns forced to text. JSON is built straight from the record instead, and leaves out
 * the keys of absent parts where CSV leaves cells empty.
 */
#include "journal/RegisterText.h"

#include <string_view>

#include "config/JsonText.h"

namespace tarvik::journal {
namespace {

// An absent value becomes an empty cell, which keeps it distinct from a real 0.
std::string Int(bool has, int64_t v) { return has ? std::to_string(v) : std::string(); }

std::string JsonCard(const RegisterCard& c) {
  std::string out = "{\"kind\":" + JsonString(c.Kind);
  if (c.HasNumber) {
    out += ",\"facility\":" + std::to_string(c.Facility) + ",\"code\":" + std::to_string(c.Code) +
           ",\"mask\":" + JsonString(c.Mask) + ",\"number\":" + JsonString(c.Number);
  }
  // Sector 0 is a valid value and is written; a negative one means there is none, and the key is
  // left out.
  if (c.WorkSector >= 0) out += ",\"work_sector\":" + std::to_string(c.WorkSector);
  if (c.KindCode) out += ",\"kind_code\":" + std::to_string(*c.KindCode);
  return out + "}";
}

// Takes one leading minus and then digits only: "-5" passes, while "-", "+5" and "-5.0" do not and
// so get the guard in CellNeedsGuard.
bool IsInteger(std::string_view s) {
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool CellNeedsGuard(std::string_view s) {
  // The empty text has to leave here, since the next line reads its first character.
  if (s.empty() || IsInteger(s)) return false;
  // A text that already begins with an apostrophe gets a second one, so taking one off always
  // gives back the original.
  return std::string_view("=+-@\t\r'").find(s[0]) != std::string_view::npos;
}

bool ReadAsNumber(std::string_view s) {
  const size_t e = s.find_first_of("eE");
  const auto digits = [](std::string_view d) {
    return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // With an exponent, both sides must be digits: "12E4" splits into "12" and "4" and passes, while
  // "E4", "12E" and "1E2E3" fail. A sign or a decimal point fails too.
  return e == std::string_view::npos ? digits(s)
                                     : digits(s.substr(0, e)) && digits(s.substr(e + 1));
}

std::string CsvCell(std::string_view s, char separator, bool asText) {
  const bool guard = CellNeedsGuard(s) || (asText && ReadAsNumber(s));
  // Only the separator in use forces quotes: a comma inside a cell stays bare in the ';' layouts.
  if (!guard && s.find_first_of(std::string("\"\r\n") + separator) == std::string::npos)
    return std::string(s);
  // The guard goes inside the quotes, so =A1 comes out as "'=A1".
  std::string out = guard ? "\"'" : "\"";
  for (char c : s) {
    // A quote inside the cell is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The order is binding: RecordFields fills its cells by position, and Csv finds the UID and number
// block columns by these names. A new column has to go to the same place here, in CsvHeaderRu and
// in RecordFields.
std::vector<std::string> CsvHeader() {
  return {"time",
          "station",
          "user",
          "job",
          "uid",
          "facility",
          "code",
          "mask",
          "number",
          "result",
          "number_block",
          "kind_before",
          "facility_before",
          "code_before",
          "mask_before",
          "number_before",
          "sector_before",
          "kind_after",
          "facility_after",
          "code_after",
          "mask_after",
          "number_after",
          "sector_after",
          "version",
          "id",
          "holder_name",
          "holder_department",
          "holder_personnel_no",
          "holder_note",
          "controller_decimal",
          "controller_hex"};
}

// Only display text: Csv does not look columns up by these names, so rewording one is harmless but
// moving one mislabels its data.
std::vector<std::string> CsvHeaderRu() {
  return {"Время (UTC)",
          "Станция",
          "Оператор",
          "Операция",
          "UID",
          "Фасилити",
          "Код",
          "Маска",
          "Номер",
          "Результат",
          "Блок номера",
          "Карта до",
          "Фасилити до",
          "Код до",
          "Маска до",
          "Номер до",
          "Сектор до",
          "Карта после",
          "Фасилити после",
          "Код после",
          "Маска после",
          "Номер после",
          "Сектор после",
          "Версия",
          "Запись",
          "Владелец",
          "Подразделение",
          "Табельный номер",
          "Примечание",
          "Номер контроллера (дес.)",
          "Номер контроллера (hex)"};
}

std::string JobTitle(std::string_view job) {
  struct Title {
    std::string_view Job;
    const char* Text;
  };
  static constexpr Title titles[] = {
      {register_job::Create, "Выпуск"},
      {register_job::Delete, "Удаление"},
      {register_job::ProgrammingCard, "Карта программирования"},
      {register_job::InitCardNew, "Иниц. карта (новый)"},
      {register_job::InitCardSystem, "Иниц. карта (системный)"},
      {register_job::DCard, "Карта D"},
      {register_job::WriteImage, "Запись образа"},
  };
  for (const Title& t : titles)
    if (t.Job == job) return t.Text;
  return std::string(job);
}

// Gives 31 cells for every record, whatever is absent: 11 for the job and its number, 6 for each
// of the two cards, then 8 for the version, id, holder and controller numbers. Skipping an empty
// one would shift all the cells after it.
std::vector<std::string> RecordFields(const RegisterRecord& r) {
  const bool n = r.Number.has_value();
  std::vector<std::string> f = {r.TimeUtc,
                                r.Station,
                                r.User,
                                r.Job,
                                r.Uid,
                                n ? std::to_string(r.Number->Facility) : "",
                                n ? std::to_string(r.Number->Code) : "",
                                n ? r.Number->Mask : "",
                                n ? r.Number->Number : "",
                                r.Outcome,
                                n ? r.Number->Block : ""};
  // Before comes first, then after, as in the headers.
  for (const RegisterCard* c : {&r.Before, &r.After}) {
    f.push_back(c->Kind);
    f.push_back(Int(c->HasNumber, c->Facility));
    f.push_back(Int(c->HasNumber, c->Code));
    f.push_back(c->HasNumber ? c->Mask : "");
    f.push_back(c->HasNumber ? c->Number : "");
    f.push_back(Int(c->WorkSector >= 0, c->WorkSector));
  }
  f.push_back(r.Version);
  f.push_back(std::to_string(r.Id));
  for (const std::string* h :
       {&r.Holder.Name, &r.Holder.Department, &r.Holder.PersonnelNo, &r.Holder.Note})
    f.push_back(*h);
  f.push_back(n ? r.Number->ControllerDecimal : "");
  f.push_back(n ? r.Number->ControllerHex : "");
  return f;
}

namespace {

// `excel`: the UID and the number block go as text, or a spreadsheet reads 00123456 as a number.
std::string Csv(const std::vector<std::string>& header, const std::vector<RegisterRecord>& records,
                char separator, bool excel) {
  std::string out;
  // The English names identify the columns even when the header written is the Russian one; both
  // lists run in step.
  const std::vector<std::string> names = CsvHeader();
  auto line = [&](const std::vector<std::string>& fields, bool record) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += separator;
      // Header cells are never forced to text. Since names is indexed by cell position, a line of
      // record cells must not be longer than CsvHeader.
      const bool asText = record && excel && (names[i] == "uid" || names[i] == "number_block");
      out += CsvCell(fields[i], separator, asText);
    }
    out += "\r\n";
  };
  line(header, false);
  for (const RegisterRecord& r : records) line(RecordFields(r), true);
  return out;
}

}  // namespace

std::string RecordsCsv(const std::vector<RegisterRecord>& records, char separator) {
  return Csv(CsvHeader(), records, separator, false);
}

std::string RecordsCsvForExcel(const std::vector<RegisterRecord>& records) {
  // The mark has to be the very first bytes of the output, so it is put before the header line and
  // outside any cell.
  return "\xEF\xBB\xBF" + Csv(CsvHeader(), records, ';', true);
}

std::string RecordsCsvForExcelRu(const std::vector<RegisterRecord>& records) {
  return "\xEF\xBB\xBF" + Csv(CsvHeaderRu(), records, ';', true);
}

std::string RecordJson(const RegisterRecord& r) {
  std::string out = "{\"id\":" + std::to_string(r.Id) + ",\"time\":" + JsonString(r.TimeUtc) +
                    ",\"station\":" + JsonString(r.Station) + ",\"user\":" + JsonString(r.User) +
                    ",\"job\":" + JsonString(r.Job) + ",\"uid\":" + JsonString(r.Uid);
  // Without a number its keys are missing altogether, not null or empty.
  if (r.Number) {
    out += ",\"facility\":" + std::to_string(r.Number->Facility) +
           ",\"code\":" + std::to_string(r.Number->Code) +
           ",\"mask\":" + JsonString(r.Number->Mask) +
           ",\"number\":" + JsonString(r.Number->Number) +
           ",\"number_block\":" + JsonString(r.Number->Block);
    // The decimal form decides for both: the two controller keys appear together or not at all.
    if (!r.Number->ControllerDecimal.empty())
      out += ",\"controller_decimal\":" + JsonString(r.Number->ControllerDecimal) +
             ",\"controller_hex\":" + JsonString(r.Number->ControllerHex);
  }
  // A holder with anything filled in is written whole, with empty strings for the fields not
  // given.
  if (!r.Holder.Empty()) {
    out += ",\"holder\":{\"name\":" + JsonString(r.Holder.Name) +
           ",\"department\":" + JsonString(r.Holder.Department) +
           ",\"personnel_no\":" + JsonString(r.Holder.PersonnelNo) +
           ",\"note\":" + JsonString(r.Holder.Note) + "}";
  }
  // Both cards are written even when they have no number; JsonCard then gives at least the kind.
  // The outcome goes out twice, as its text in "result" and as the name of its code in
  // "result_code", which the CSV does not carry.
  out += ",\"before\":" + JsonCard(r.Before) + ",\"after\":" + JsonCard(r.After) +
         ",\"complete\":" + (r.Completed ? "true" : "false") +
         ",\"result\":" + JsonString(r.Outcome) + ",\"version\":" + JsonString(r.Version) +
         ",\"result_code\":" + JsonString(RecordResultName(r.Result));
  if (!r.SettledUtc.empty()) out += ",\"settled_time\":" + JsonString(r.SettledUtc);
  return out + "}";
}

std::string RecordsJson(const std::vector<RegisterRecord>& records) {
  std::string out = "[";
  // The separator goes before each object, so none trails the last: two records give "[", a line
  // for each object, and "]" on its own line, while an empty list gives "[]".
  for (size_t i = 0; i < records.size(); ++i)
    out += (i == 0 ? "\n" : ",\n") + RecordJson(records[i]);
  return out + (records.empty() ? "]\n" : "\n]\n");
}

}  // namespace tarvik::journal
