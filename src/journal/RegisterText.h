#pragma once
// The register's records as text: CSV for spreadsheets and JSON for scripts.
#include <string>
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

// Columns as the listings show them.
std::vector<std::string> CsvHeader();
std::vector<std::string> RecordFields(const RegisterRecord& r);

}  // namespace tarvik::journal
