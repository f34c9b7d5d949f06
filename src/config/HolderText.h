#pragma once
// The card holder's fields as an operator, a script or a list gives them: optional UTF-8
// text, each with a length limit in characters, no control characters. One check for the
// command line, the window and the lists read from files.
#include <cstddef>
#include <string>
#include <string_view>

#include "config/CardRegister.h"

namespace tarvik {

enum class HolderField { Name, Department, PersonnelNo, Note };

// How many characters the field may hold: 200, 200, 64, 500.
size_t HolderFieldLimit(HolderField field);
// "Владелец", "Подразделение", "Табельный номер", "Примечание".
const char* HolderFieldTitle(HolderField field);

// The number of characters in valid UTF-8 text; none when `text` is not valid UTF-8.
bool Utf8Length(std::string_view text, size_t& length);

// Empty when `text` may stand in the field; else why not (Russian).
std::string HolderTextRefusal(HolderField field, std::string_view text);
// The same, naming the field.
std::string HolderFieldRefusal(HolderField field, std::string_view text);
// The first refusal among the holder's fields, or empty.
std::string HolderRefusal(const RegisterHolder& holder);

}  // namespace tarvik
