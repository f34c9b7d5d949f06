#include "config/HolderText.h"

#include <cstdint>
#include <utility>

namespace tarvik {

size_t HolderFieldLimit(HolderField field) {
  switch (field) {
    case HolderField::Name:
    case HolderField::Department:
      return 200;
    case HolderField::PersonnelNo:
      return 64;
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

// The code point at `at`, advancing it; false on a malformed, overlong or surrogate sequence.
bool NextCodePoint(std::string_view s, size_t& at, uint32_t& cp) {
  const auto b = static_cast<unsigned char>(s[at]);
  int more = 0;
  if (b < 0x80) {
    cp = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    cp = b & 0x1Fu;
    more = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    cp = b & 0x0Fu;
    more = 2;
  } else if (b >= 0xF0 && b <= 0xF4) {
    cp = b & 0x07u;
    more = 3;
  } else {
    return false;
  }
  if (at + static_cast<size_t>(more) >= s.size()) return false;
  for (int i = 1; i <= more; ++i) {
    const auto c = static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
    if ((c & 0xC0u) != 0x80u) return false;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  static constexpr uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (cp < least[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  at += static_cast<size_t>(more) + 1;
  return true;
}

bool IsControl(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

bool Utf8Length(std::string_view text, size_t& length) {
  length = 0;
  size_t at = 0;
  uint32_t cp = 0;
  while (at < text.size()) {
    if (!NextCodePoint(text, at, cp)) return false;
    ++length;
  }
  return true;
}

std::string HolderFieldRefusal(HolderField field, std::string_view text) {
  const std::string title = HolderFieldTitle(field);
  size_t at = 0, length = 0;
  uint32_t cp = 0;
  while (at < text.size()) {
    if (!NextCodePoint(text, at, cp)) return title + ": текст не в кодировке UTF-8";
    if (IsControl(cp))
      return title + ": управляющие символы (перевод строки, табуляция) не допускаются";
    ++length;
  }
  if (length > HolderFieldLimit(field))
    return title + ": не длиннее " + std::to_string(HolderFieldLimit(field)) + " символов (дано " +
           std::to_string(length) + ")";
  return {};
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
