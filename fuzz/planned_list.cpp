// Any bytes as a planned list: never a crash; a list is either rows or errors, and every
// row it keeps has a holder and fields within their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/JobSettings.h"
#include "workcard/PlannedList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tarvik::PlannedList list = tarvik::ParsePlannedList(bytes);
  if (!list.Ok() && !list.Rows.empty()) std::abort();
  if (list.Errors.size() > tarvik::PlannedListMaxErrors + 1) std::abort();
  for (const tarvik::PlannedRow& row : list.Rows) {
    if (row.Holder.Name.empty()) std::abort();
    if (row.Code && (*row.Code < tarvik::CodeMin || *row.Code > tarvik::CodeMax)) std::abort();
  }
  return 0;
}
