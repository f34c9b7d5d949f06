#include "image/Inspect.h"

#include <cstring>

#include "card/Geometry.h"
#include "config/MainWindow.h"
#include "config/ProgrammingBlocks.h"
#include "image/Access.h"
#include "workcard/NumberBlock.h"

namespace tarvik::image {

namespace {

// The name of the key that opened `sector`: the reading job's, else the candidate that
// the trailer's key A equals.
std::string OpenerOf(const CardImage& image, int sector, const KindContext& context) {
  const SectorAccess& a = image.Sectors[static_cast<size_t>(sector)];
  if (a.Open) return a.Slot;
  const auto& t = image.Blocks[TrailerBlock(static_cast<uint8_t>(sector))];
  if (!t || !KeyIsSet(t->data())) return {};
  for (const NamedKey& k : context.Keys)
    if (std::memcmp(k.Key.data(), t->data(), 6) == 0) return k.Name;
  return {};
}

const std::optional<Block>& BlockAt(const CardImage& image, int n) {
  return image.Blocks[static_cast<size_t>(n)];
}

std::string HexDigitText(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
  return text;
}

}  // namespace

std::vector<std::string> DescribeKinds(const CardImage& image, const KindContext& context) {
  std::vector<std::string> kinds;
  const std::string sector1 = OpenerOf(image, 1, context);
  const auto& b4 = BlockAt(image, 4);
  const auto& b5 = BlockAt(image, 5);
  if (sector1 == SlotNameProgramming && b4 && b5) {
    const ConfigBlock c = ConfigBlock::Decode(b4->data());
    const TemplateBlock t = TemplateBlock::Decode(b5->data());
    kinds.push_back("Карта программирования: ячейка " + std::to_string(c.Cell) + ", сектор " +
                    std::to_string(SectorOfBlock(c.WorkBlock)) + ", режим номера " +
                    std::to_string(c.NumberMode) + ", интерфейс " +
                    std::to_string(c.InterfaceBits) + " бит (флаги " + Hex(&c.InterfaceFlags, 1) +
                    "), инкремент " + std::to_string(c.Increment) + ", Mifare Plus " +
                    ((c.MifarePlus & MifarePlusAllowed) ? "да" : "нет") + ", системный ключ " +
                    (KeyIsSet(c.SystemKey) ? "записан" : "не записан") + "; шаблон: фасилити " +
                    std::to_string(t.Facility) + ", код " + std::to_string(t.Code) + ", маска " +
                    Hex(t.Mask.data(), t.Mask.size()));
  }
  if (sector1 == SlotNameD && b4 && b5 &&
      std::memcmp(b4->data(), DCardSignature, sizeof DCardSignature) == 0 &&
      std::memcmp(b5->data(), DCardSignature, sizeof DCardSignature) == 0)
    kinds.push_back("Карта D");
  if (sector1 == SlotNameTransport && b4 &&
      std::memcmp(b4->data(), InitMarker, sizeof InitMarker) == 0)
    kinds.push_back("Инициализационная карта для новых считывателей, Ячейка " +
                    HexDigitText((*b4)[15]));
  const int ws = context.WorkSector;
  if (ws >= 0 && ws < image.SectorCount() && OpenerOf(image, ws, context) == SlotNameSystem) {
    if (const auto& b = BlockAt(image, FirstDataBlock(static_cast<uint8_t>(ws)))) {
      if (std::memcmp(b->data(), InitMarker, sizeof InitMarker) == 0) {
        kinds.push_back("Инициализационная карта для Системных считывателей, Ячейка " +
                        HexDigitText((*b)[15]));
      } else {
        const int width = workcard::NumberWidth(context.InterfaceBits);
        const workcard::NumberParts p =
            workcard::SplitNumber(workcard::DecodeNumber(b->data(), width));
        kinds.push_back("Рабочая карта " + workcard::NumberText(p) + ", маска " +
                        workcard::MaskText(p) + " (сектор " + std::to_string(ws) + ")");
      }
    }
  }
  return kinds;
}

namespace {

std::string Shown(const std::optional<Block>& block, int n) {
  if (!block) return "(не прочитан)";
  std::string text = Hex(block->data(), block->size());
  if (IsTrailer(n)) {
    text.replace(0, 12, 12, '-');
    text.replace(20, 12, 12, '-');
  }
  return text;
}

}  // namespace

std::vector<BlockDifference> DiffImages(const CardImage& first, const CardImage& second) {
  std::vector<BlockDifference> diffs;
  const int count = std::max(first.BlockCount(), second.BlockCount());
  static const std::optional<Block> none;
  for (int n = 0; n < count; ++n) {
    const auto& a = n < first.BlockCount() ? first.Blocks[static_cast<size_t>(n)] : none;
    const auto& b = n < second.BlockCount() ? second.Blocks[static_cast<size_t>(n)] : none;
    BlockDifference d{n, SectorOfBlock(static_cast<uint8_t>(n)), Shown(a, n), Shown(b, n), {}};
    if (!a || !b) {
      if (a.has_value() != b.has_value()) diffs.push_back(d);
      continue;
    }
    if (!IsTrailer(n)) {
      if (*a != *b) diffs.push_back(d);
      continue;
    }
    // A key that one image does not know (all zero) is no difference.
    for (const auto& [offset, name] : {std::pair{0, "ключ A"}, std::pair{10, "ключ B"}}) {
      const uint8_t* ka = a->data() + offset;
      const uint8_t* kb = b->data() + offset;
      if (KeyIsSet(ka) && KeyIsSet(kb) && std::memcmp(ka, kb, 6) != 0)
        d.Details.push_back(std::string(name) + " различается");
    }
    if (std::memcmp(a->data() + 6, b->data() + 6, 4) != 0) {
      const int blocks = BlocksInSector(d.Sector);
      for (int i = 0; i < blocks; ++i) {
        const std::string ra = BlockRightsText(a->data(), d.Sector, i);
        const std::string rb = BlockRightsText(b->data(), d.Sector, i);
        if (ra != rb)
          d.Details.push_back("блок " + std::to_string(n - blocks + 1 + i) + ": " + ra + " → " +
                              rb);
      }
      if ((*a)[9] != (*b)[9])
        d.Details.push_back("байт 9: " + Hex(a->data() + 9, 1) + " → " + Hex(b->data() + 9, 1));
      if (d.Details.empty()) d.Details.push_back("байты доступа различаются");
    }
    if (!d.Details.empty()) diffs.push_back(d);
  }
  return diffs;
}

}  // namespace tarvik::image
