#pragma once
// The list of people a series issues cards to, as the access-control server exports it: a
// CSV file in UTF-8 (with or without a BOM) or Windows-1251, its fields separated by commas
// or semicolons (quoted as RFC 4180 quotes), its columns found by their header names. Plain
// C++: any bytes give a list or errors naming the row and column, never a crash.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/CardRegister.h"

namespace tarvik {

struct PlannedRow {
  int Row = 0;  // 1 for the first person after the header
  RegisterHolder Holder;
  std::optional<int64_t> Facility;  // none: the creation group's
  std::optional<int64_t> Code;      // none: the next free code
};

struct PlannedList {
  std::vector<PlannedRow> Rows;
  std::string Encoding;  // "UTF-8", "UTF-8 BOM" or "Windows-1251"
  char Separator = ',';
  // Every problem found, up to PlannedListMaxErrors; nothing is issued from a list with any.
  std::vector<std::string> Errors;
  // A digest of the file's bytes, by which a progress file knows its list.
  uint64_t Digest = 0;

  bool Ok() const { return Errors.empty(); }
  // "UTF-8, ';'"
  std::string Detected() const;
};

inline constexpr size_t PlannedListMaxBytes = 4 * 1024 * 1024;
inline constexpr size_t PlannedListMaxRows = 10000;
inline constexpr size_t PlannedListMaxErrors = 20;

PlannedList ParsePlannedList(std::string_view bytes);
// The file at `path` (UTF-8); a file that cannot be read is one error.
PlannedList ReadPlannedList(const std::string& path);

}  // namespace tarvik
