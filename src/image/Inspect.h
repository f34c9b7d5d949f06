#pragma once
// What an engineer reads off an image: the card kinds of this system that it carries, and
// the differences between two images block by block.
#include <string>
#include <vector>

#include "image/CardImage.h"
#include "image/CardIo.h"

namespace tarvik::image {

// Where a work card keeps its number and how wide the number is (the settings in force).
struct KindContext {
  int WorkSector = 3;
  uint8_t InterfaceBits = 26;
  // Keys that name a sector's key when the image only carries it in the trailer (a file).
  std::vector<NamedKey> Keys;
};

// Slot names the reading job gives the installation's keys.
inline constexpr const char* SlotNameSystem = "системный";
inline constexpr const char* SlotNameTransport = "транспортный";
inline constexpr const char* SlotNameProgramming = "программирования";
inline constexpr const char* SlotNameD = "D";

// One line per kind found: "Рабочая карта 012/00345 (сектор 3)", "Карта программирования:
// ячейка 0, сектор 3, ...", "Инициализационная карта ...", "Карта D". Empty: none.
std::vector<std::string> DescribeKinds(const CardImage& image, const KindContext& context);

struct BlockDifference {
  int Block = 0;
  int Sector = 0;
  std::string First, Second;  // hex (trailer keys masked), or "(не прочитан)"
  // Trailers: the access rules that differ, and keys that differ (never printed).
  std::vector<std::string> Details;
};

std::vector<BlockDifference> DiffImages(const CardImage& first, const CardImage& second);

}  // namespace tarvik::image
