#pragma once
// The access conditions of a sector trailer as the MIFARE Classic datasheet tables them:
// bytes 6..8 decoded into C1 C2 C3 per block group (the inverted copies checked), what each
// key may do, in words, and whether a trailer would lock its sector for good.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::image {

// Who may do something: a mask of the two keys.
inline constexpr uint8_t ByNone = 0, ByA = 1, ByB = 2, ByAB = 3;

// Condition C1C2C3 as a number 0..7, C1 the most significant bit. Index 0..2: the data
// block groups (in sectors 32..39 five blocks each), 3: the trailer.
using Conditions = std::array<uint8_t, 4>;

// Nothing when the inverted copies do not match.
std::optional<Conditions> DecodeAccess(const uint8_t* accessBytes);
std::array<uint8_t, 3> EncodeAccess(const Conditions& conditions);

struct DataRights {
  uint8_t Read, Write, Increment, Decrement;
};
struct TrailerRights {
  uint8_t KeyAWrite, AccessRead, AccessWrite, KeyBRead, KeyBWrite;  // key A is never readable
};
DataRights DataRightsOf(uint8_t condition);
TrailerRights TrailerRightsOf(uint8_t condition);
// Conditions under which key B is readable, and so is data and cannot authenticate.
bool KeyBReadable(uint8_t trailerCondition);

// "ключ A: чтение, ключ B: чтение/запись".
std::string DataRightsText(uint8_t condition);
// "ключ A: запись ключа A, чтение прав, ...; ключ B: нет доступа".
std::string TrailerRightsText(uint8_t trailerCondition);
// The rule of one block of a trailer's sector in words ("биты доступа противоречивы" when
// the trailer's copies do not match). `blockInSector` counts from 0.
std::string BlockRightsText(const uint8_t* trailer, int sector, int blockInSector);

// Why writing `trailer` (16 bytes) to `sector` would lock the sector: no key could ever
// write its trailer again, or its data blocks would become read-only for both keys.
// Empty when it would not. Inconsistent access bits are a separate, absolute refusal.
std::string LockReason(const uint8_t* trailer, int sector);

}  // namespace tarvik::image
