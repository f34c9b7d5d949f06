#pragma once
// The register's records as text: CSV for spreadsheets and JSON for scripts.
#include <string>
#include <string_view>
#include <vector>

#include "config/CardRegister.h"

namespace tarvik::journal {

// RFC 4180: a header line, then one line per record, CRLF line ends, fields quoted when
// they hold the separator, a quote or a line break. `separator` is ',' for the command
// line; Excel with Russian regional settings splits on ';'.
std::string RecordsCsv(const std::vector<RegisterRecord>& records, char separator = ',');
// The same for Excel: ';', and a UTF-8 byte order mark so that Cyrillic shows as such.
std::string RecordsCsvForExcel(const std::vector<RegisterRecord>& records);

std::string RecordsJson(const std::vector<RegisterRecord>& records);
// One record's object of RecordsJson's array.
std::string RecordJson(const RegisterRecord& r);

// The page's export for Excel: as RecordsCsvForExcel, under Russian column headers.
std::string RecordsCsvForExcelRu(const std::vector<RegisterRecord>& records);

// A job as the operator calls it ("Выпуск", "Удаление", ...); a name this program does not
// know (an older or newer desk's) as it stands.
std::string JobTitle(std::string_view job);

// Columns as the listings show them.
std::vector<std::string> CsvHeader();
// The same columns under the headers a Russian reader of the spreadsheet understands.
std::vector<std::string> CsvHeaderRu();
std::vector<std::string> RecordFields(const RegisterRecord& r);

// A text cell a spreadsheet would take for a formula: it begins with '=', '+', '-', '@', a
// tab or a carriage return (or with the quote that undoes this guard). Whole numbers ("-5")
// are numbers, not formulas.
bool CellNeedsGuard(std::string_view text);
// Whether a spreadsheet would read the text as a number: "00123456", "12E4".
bool ReadAsNumber(std::string_view text);
// One CSV cell (RFC 4180): quoted when it holds the separator, a quote or a line break. A cell
// that needs the guard, and one `asText` that a spreadsheet would read as a number, is quoted
// with a "'" in front, so that Excel and LibreOffice show it as text. A script undoes it by
// taking one leading "'" off a cell whose next character is one of = + - @ ' tab CR (in the
// UID and number block columns of the Excel layouts: off any cell).
std::string CsvCell(std::string_view text, char separator, bool asText = false);

}  // namespace tarvik::journal
