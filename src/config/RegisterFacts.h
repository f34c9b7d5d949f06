#pragma once
// What the register records, read off the window's logic: the card as the last
// identification left it, and the number a create would write. The card jobs' "about to
// write" and "finished" points hand these to a CardRegister.
#include <cstdint>
#include <string>

#include "config/CardRegister.h"

namespace tarvik {

class TMainWindow;

// The UID of the card last selected, in upper-case hex ("" when none was).
std::string IdentifiedUid(const TMainWindow& window);

// The card as the status bar and the check group show it after an identification; the
// number only for a work card.
RegisterCard CardAsIdentified(const TMainWindow& window);

// The number "Создать рабочую карту" writes with the creation group's facility and mask,
// the settings in force (after CollectSettings) and `code`, with its number block.
RegisterNumber NumberToWrite(const TMainWindow& window, int64_t code);

// The same, refused for a code the "Код" field cannot hold: the maker BeginNextCode takes.
RegisterResult<RegisterNumber> NextCodeNumber(const TMainWindow& window, int64_t code);

// 16 bytes as 32 upper-case hex digits.
std::string BlockHex(const uint8_t* block);

}  // namespace tarvik
