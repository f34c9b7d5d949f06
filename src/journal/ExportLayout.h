#pragma once
// The layouts the register's records are exported in: the built-in "csv" (RFC 4180, every
// column), "excel-ru" (Russian headers, ';', UTF-8 with BOM) and "server" (what the
// access-control server enrols cards by: one row per card out, or withdrawn, since a date),
// and those a site adds in its settings file:
//
//   [export.payroll]
//   columns = holder_personnel_no, holder_name, controller_decimal
//   delimiter = ;            (one character, or tab)
//   encoding = windows-1251  (utf-8, utf-8-bom, windows-1251)
//   header = off             (on, off)
//   rows = cards             (records: every record; cards: as "server")
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/CardRegister.h"

namespace tarvik::journal {

enum class ExportEncoding { Utf8, Utf8Bom, Windows1251 };

struct ExportLayout {
  std::string Name;
  std::vector<std::string> Columns;  // names from ExportColumns()
  std::vector<std::string> Titles;   // the header's texts; empty: the column names
  char Delimiter = ',';
  ExportEncoding Encoding = ExportEncoding::Utf8;
  bool Header = true;
  bool CardRows = false;  // one row per card out or withdrawn instead of one per record
};

// Every column a layout may name: the "csv" layout's columns, then "status" ("issued" for a
// card out, "withdrawn" for one taken back, empty for other records).
std::vector<std::string> ExportColumns();

// "csv", "excel-ru", "server".
std::vector<ExportLayout> BuiltInLayouts();

// The site's layouts from its settings file; what is wrong with one is a problem naming it,
// and that layout is left out.
std::vector<ExportLayout> SiteLayouts(std::vector<std::string>& problems);
// The same from the settings text given (tests and the check of a file).
std::vector<ExportLayout> LayoutsFromIni(std::string_view text, std::vector<std::string>& problems);

// The built-in layouts, then the site's.
std::vector<ExportLayout> AllLayouts(std::vector<std::string>& problems);

// The records (newest first, as List gives them) as the layout's file: its bytes, or false
// with the reason (a text the encoding cannot hold).
bool ExportRecords(const ExportLayout& layout, const std::vector<RegisterRecord>& records,
                   std::string& bytes, std::string& error);

// The rows a card layout keeps: each create done whose card is still out, and each delete
// done, at or after `since` (empty: all). `records` newest first, all of them.
std::vector<RegisterRecord> CardRows(const std::vector<RegisterRecord>& records,
                                     std::string_view since);

// A layout's file written record by record: its header first, then a line per record, each
// already in the layout's encoding, so that a whole register goes out without being held.
class ExportStream {
 public:
  explicit ExportStream(ExportLayout layout);
  // The byte order mark and the header line, as the layout has them.
  std::string Header() const;
  // Adds the record's line to `bytes`; false with the reason when the encoding cannot hold
  // one of its texts.
  bool Row(const RegisterRecord& r, std::string& bytes, std::string& error) const;

 private:
  std::string Line(const std::vector<std::string>& cells, bool record) const;
  ExportLayout layout_;
  std::vector<size_t> at_;  // each column's place among ExportColumns()
};

// The rows a card layout keeps, told record by record, newest first: each create done whose
// card is still out, and each delete done, at or after `since` (empty: all). Every record of
// the register must pass through Keep, those before `since` too.
class CardRowFilter {
 public:
  bool Keep(const RegisterRecord& r, std::string_view since);

 private:
  std::set<std::string> withdrawn_;  // the cards a later delete has taken back
};

// UTF-8 text in Windows-1251; false when a character has no place there.
bool ToWindows1251(std::string_view utf8, std::string& out, std::string& bad);

}  // namespace tarvik::journal
