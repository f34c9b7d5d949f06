#pragma once
// MIFARE Classic geometry: sectors 0-31 of 4 blocks, sectors 32-39 of 16 blocks.
#include <cstdint>

#include "card/CardState.h"

namespace tarvik {

inline constexpr uint8_t BlockSize = 16;

constexpr uint8_t SectorOfBlock(uint8_t block) {
  return block < 128 ? static_cast<uint8_t>(block / 4)
                     : static_cast<uint8_t>(32 + (block - 128) / 16);
}

constexpr uint8_t FirstBlockOfSector(uint8_t sector) {
  return sector < 32 ? static_cast<uint8_t>(4 * sector)
                     : static_cast<uint8_t>(128 + 16 * (sector - 32));
}

// Sector 0's first block is the manufacturer block, never used for data.
constexpr uint8_t FirstDataBlock(uint8_t sector) {
  return static_cast<uint8_t>(FirstBlockOfSector(sector) + (sector == 0 ? 1 : 0));
}

constexpr uint8_t TrailerBlock(uint8_t sector) {
  return static_cast<uint8_t>(FirstBlockOfSector(sector) + (sector < 32 ? 3 : 15));
}

inline uint8_t LastSector(const CardRef& ref) { return Is4KCard(ref) ? 39 : 15; }

}  // namespace tarvik
