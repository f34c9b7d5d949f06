#include "image/Access.h"

#include <vector>

#include "card/Keys.h"

namespace tarvik::image {

std::optional<Conditions> DecodeAccess(const uint8_t* b) {
  const uint8_t c1 = b[1] >> 4, c2 = b[2] & 0x0F, c3 = b[2] >> 4;
  const uint8_t notC1 = b[0] & 0x0F, notC2 = b[0] >> 4, notC3 = b[1] & 0x0F;
  if ((c1 ^ notC1) != 0x0F || (c2 ^ notC2) != 0x0F || (c3 ^ notC3) != 0x0F) return std::nullopt;
  Conditions c{};
  for (int k = 0; k < 4; ++k)
    c[static_cast<size_t>(k)] =
        static_cast<uint8_t>(((c1 >> k) & 1) << 2 | ((c2 >> k) & 1) << 1 | ((c3 >> k) & 1));
  return c;
}

std::array<uint8_t, 3> EncodeAccess(const Conditions& conditions) {
  uint8_t c1 = 0, c2 = 0, c3 = 0;
  for (int k = 0; k < 4; ++k) {
    const uint8_t v = conditions[static_cast<size_t>(k)];
    c1 = static_cast<uint8_t>(c1 | ((v >> 2) & 1) << k);
    c2 = static_cast<uint8_t>(c2 | ((v >> 1) & 1) << k);
    c3 = static_cast<uint8_t>(c3 | (v & 1) << k);
  }
  return {static_cast<uint8_t>((~c2 & 0x0F) << 4 | (~c1 & 0x0F)),
          static_cast<uint8_t>(c1 << 4 | (~c3 & 0x0F)), static_cast<uint8_t>(c3 << 4 | c2)};
}

DataRights DataRightsOf(uint8_t condition) {
  // Rows by C1C2C3: read, write, increment, decrement/transfer/restore.
  static constexpr DataRights table[8] = {
      {ByAB, ByAB, ByAB, ByAB},          // 000: transport configuration
      {ByAB, ByNone, ByNone, ByAB},      // 001: value block
      {ByAB, ByNone, ByNone, ByNone},    // 010: read only
      {ByB, ByB, ByNone, ByNone},        // 011
      {ByAB, ByB, ByNone, ByNone},       // 100
      {ByB, ByNone, ByNone, ByNone},     // 101
      {ByAB, ByB, ByB, ByAB},            // 110: value block
      {ByNone, ByNone, ByNone, ByNone},  // 111: locked
  };
  return table[condition & 7];
}

TrailerRights TrailerRightsOf(uint8_t condition) {
  // Rows by C1C2C3: write key A, read access bits, write access bits, read key B, write key B.
  static constexpr TrailerRights table[8] = {
      {ByA, ByA, ByNone, ByA, ByA},            // 000
      {ByA, ByA, ByA, ByA, ByA},               // 001: transport configuration
      {ByNone, ByA, ByNone, ByA, ByNone},      // 010
      {ByB, ByAB, ByB, ByNone, ByB},           // 011
      {ByB, ByAB, ByNone, ByNone, ByB},        // 100
      {ByNone, ByAB, ByB, ByNone, ByNone},     // 101
      {ByNone, ByAB, ByNone, ByNone, ByNone},  // 110
      {ByNone, ByAB, ByNone, ByNone, ByNone},  // 111
  };
  return table[condition & 7];
}

bool KeyBReadable(uint8_t trailerCondition) {
  return TrailerRightsOf(trailerCondition).KeyBRead != ByNone;
}

namespace {

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
  return text;
}

std::string ForKey(uint8_t key, const std::vector<std::pair<uint8_t, const char*>>& rights,
                   const char* separator) {
  std::vector<std::string> parts;
  for (const auto& [who, what] : rights)
    if (who & key) parts.emplace_back(what);
  return std::string(key == ByA ? "ключ A: " : "ключ B: ") +
         (parts.empty() ? "нет доступа" : Join(parts, separator));
}

}  // namespace

std::string DataRightsText(uint8_t condition) {
  const DataRights r = DataRightsOf(condition);
  const std::vector<std::pair<uint8_t, const char*>> rights = {{r.Read, "чтение"},
                                                               {r.Write, "запись"},
                                                               {r.Increment, "инкремент"},
                                                               {r.Decrement, "декремент"}};
  return ForKey(ByA, rights, "/") + ", " + ForKey(ByB, rights, "/");
}

std::string TrailerRightsText(uint8_t trailerCondition) {
  const TrailerRights r = TrailerRightsOf(trailerCondition);
  const std::vector<std::pair<uint8_t, const char*>> rights = {
      {r.KeyAWrite, "запись ключа A"},
      {r.AccessRead, "чтение битов доступа"},
      {r.AccessWrite, "запись битов доступа"},
      {r.KeyBRead, "чтение ключа B"},
      {r.KeyBWrite, "запись ключа B"}};
  return ForKey(ByA, rights, ", ") + "; " + ForKey(ByB, rights, ", ");
}

namespace {
// The access group of a block of its sector: 0..2 data, 3 the trailer.
int GroupOf(int sector, int blockInSector) {
  if (sector < 32) return blockInSector;
  return blockInSector == 15 ? 3 : blockInSector / 5;
}
}  // namespace

std::string BlockRightsText(const uint8_t* trailer, int sector, int blockInSector) {
  const std::optional<Conditions> c = DecodeAccess(trailer + 6);
  if (!c) return "биты доступа противоречивы";
  const int group = GroupOf(sector, blockInSector);
  return group == 3 ? TrailerRightsText((*c)[3]) : DataRightsText((*c)[static_cast<size_t>(group)]);
}

std::string LockReason(const uint8_t* trailer, int sector) {
  const std::optional<Conditions> c = DecodeAccess(trailer + 6);
  if (!c) return "биты доступа противоречивы";
  const TrailerRights t = TrailerRightsOf((*c)[3]);
  // A readable key B is data: the card does not let it authenticate.
  const uint8_t usable = KeyBReadable((*c)[3]) || !KeyIsSet(trailer + 10) ? ByA : ByAB;
  if ((t.AccessWrite & usable) == 0)
    return t.AccessWrite == ByNone
               ? "биты доступа трейлера больше не сможет изменить ни один ключ"
               : "биты доступа сможет изменить только ключ B, а он в образе не задан";
  for (int g = 0; g < 3; ++g) {
    const DataRights d = DataRightsOf((*c)[static_cast<size_t>(g)]);
    if ((d.Write & usable) != 0) continue;
    const int first = sector < 32 ? g : 5 * g, last = sector < 32 ? g : 5 * g + 4;
    return (first == last ? "блок " + std::to_string(first)
                          : "блоки " + std::to_string(first) + "–" + std::to_string(last)) +
           " сектора станут только для чтения для обоих ключей";
  }
  return {};
}

}  // namespace tarvik::image
