#pragma once
// What the register records of the number a create writes. The card jobs' "about to write"
// point hands it to a CardRegister.
#include <cstdint>
#include <string>

#include "config/CardJob.h"
#include "config/CardRegister.h"

namespace tarvik {

class TMainWindow;

// The number a create writes, as the register records it.
RegisterNumber RegisterNumberOf(const PlannedNumber& plan);

// The series whose next free code a create with `plan`'s settings takes.
RegisterSeries SeriesOf(const PlannedNumber& plan);

// The number "Создать рабочую карту" would write with `code` in the "Код" field, refused
// for a code the field cannot hold: the maker BeginNextCode takes.
RegisterResult<RegisterNumber> NextCodeNumber(const TMainWindow& window, int64_t code);

// 16 bytes as 32 upper-case hex digits.
std::string BlockHex(const uint8_t* block);

}  // namespace tarvik
