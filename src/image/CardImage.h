#pragma once
// The image of a whole MIFARE Classic card: its UID, ATQA and SAK when known, every block
// (or the fact that it could not be read), and for each sector the key that opened it.
// Trailers hold the keys as far as they are known; an all-zero key stands for "not known".
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/Keys.h"

namespace tarvik::image {

using Block = std::array<uint8_t, 16>;

// Which key opened a sector: the key's name among the candidates ("системный",
// "транспортный", "программирования", "D", "system.NAME", "список:3", "--key", "файл")
// and whether it was offered as key A or key B. Closed: no candidate opened it.
struct SectorAccess {
  bool Open = false;
  std::string Slot;
  bool KeyB = false;
};

struct CardImage {
  std::vector<uint8_t> Uid;                    // 4, 7 or 10 bytes; empty when not known
  std::optional<std::array<uint8_t, 2>> Atqa;  // as the card sends it, LSB first
  std::optional<uint8_t> Sak;
  bool FourK = false;
  std::vector<std::optional<Block>> Blocks;  // 64 or 256; nothing: not read
  std::vector<SectorAccess> Sectors;         // 16 or 40

  static CardImage Empty(bool fourK);
  int BlockCount() const { return FourK ? 256 : 64; }
  int SectorCount() const { return FourK ? 40 : 16; }
  // Whether the image's sizes fit its geometry (a parser's result always does).
  bool Consistent() const;
};

// Geometry that does not need a card reference.
inline int SectorCountOf(bool fourK) { return fourK ? 40 : 16; }
inline int BlocksInSector(int sector) { return sector < 32 ? 4 : 16; }
inline bool IsTrailer(int block) { return block < 128 ? block % 4 == 3 : (block - 128) % 16 == 15; }

// Upper-case hex without separators, and back (false on anything but an even count of
// hex digits).
std::string Hex(const uint8_t* bytes, size_t count);
bool ParseHex(std::string_view text, std::vector<uint8_t>& out);

// The image's trailers with both keys replaced by zeros (the default of every saved file),
// or with the keys kept.
CardImage WithKeysMasked(const CardImage& image);

}  // namespace tarvik::image
