/*
 * Validates a holder's texts in layers: HolderTextRefusal finds the fault in one text,
 * HolderFieldRefusal puts the field's title before it, and HolderRefusal runs that over a whole
 * record. An empty string means accepted, at each layer.
 */
#include "config/HolderText.h"

#include <cstdint>
#include <utility>

#include "site/TextCodec.h"

namespace tarvik {

size_t HolderFieldLimit(HolderField field) {
  switch (field) {
    case HolderField::Name:
    case HolderField::Department:
      return 200;
    case HolderField::PersonnelNo:
      return 64;
    // Note shares the return below the switch with a value outside the enumeration.
    case HolderField::Note:
      break;
  }
  return 500;
}

const char* HolderFieldTitle(HolderField field) {
  switch (field) {
    case HolderField::Name:
      return "Владелец";
    case HolderField::Department:
      return "Подразделение";
    case HolderField::PersonnelNo:
      return "Табельный номер";
    case HolderField::Note:
      break;
  }
  return "Примечание";
}

namespace {

// Covers 0x00 to 0x1F, DEL and 0x80 to 0x9F; the no-break space, 0xA0, passes.
bool IsControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

// On false, length holds the count reached before the bad sequence, so use it only after true.
bool Utf8Length(std::string_view text, size_t& length) {
  length = 0;
  size_t at = 0;
  uint32_t cp = 0;
  while (at < text.size()) {
    if (!text::NextCodePoint(text, at, cp)) return false;
    ++length;
  }
  return true;
}

std::string HolderTextRefusal(HolderField field, std::string_view text) {
  size_t at = 0, length = 0;
  uint32_t cp = 0;
  while (at < text.size()) {
    if (!text::NextCodePoint(text, at, cp)) return "текст не в кодировке UTF-8";
    if (IsControl(cp)) return "управляющие символы (перевод строки, табуляция) не допускаются";
    ++length;
  }
  // Counts code points, not bytes: 200 Cyrillic letters take 400 bytes and still fit Name. Bad
  // encoding or a control character is reported ahead of excess length.
  if (length > HolderFieldLimit(field))
    return "не длиннее " + std::to_string(HolderFieldLimit(field)) + " символов (дано " +
           std::to_string(length) + ")";
  return {};
}

std::string HolderFieldRefusal(HolderField field, std::string_view text) {
  const std::string why = HolderTextRefusal(field, text);
  return why.empty() ? why : HolderFieldTitle(field) + std::string(": ") + why;
}

std::string HolderRefusal(const RegisterHolder& holder) {
  const std::pair<HolderField, const std::string*> fields[] = {
      {HolderField::Name, &holder.Name},
      {HolderField::Department, &holder.Department},
      {HolderField::PersonnelNo, &holder.PersonnelNo},
      {HolderField::Note, &holder.Note},
  };
  for (const auto& [field, text] : fields)
    if (std::string why = HolderFieldRefusal(field, *text); !why.empty()) return why;
  return {};
}

}  // namespace tarvik
