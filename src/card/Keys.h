#pragma once
// The key table: every key the program may offer to a card, and how each may be offered.
#include <array>
#include <cstdint>

namespace tarvik {

using Key6 = std::array<uint8_t, 6>;

// Bits of KeySlot::Flags.
inline constexpr uint8_t KeyB = 0x80;
inline constexpr uint8_t KeyA = 0x40;
inline constexpr uint8_t InReader = 0x20;
inline constexpr uint8_t ReaderKeyIndex = 0x1F;

struct KeySlot {
  Key6 Key{};
  uint8_t Flags = 0;
  uint8_t Reserved = 0;
};

inline constexpr int KeySlotCount = 32;
using KeyTable = std::array<KeySlot, KeySlotCount>;

// Slot numbers as the settings fill them.
inline constexpr int SlotMad = 0;
inline constexpr int SlotSystemKeyA = 2;
inline constexpr int SlotSystemKeyB = 3;
inline constexpr int SlotTransport = 4;
inline constexpr int SlotProgramming = 5;
inline constexpr int SlotD = 6;

// Slots 2, 4, 5 and 6: system, transport, programming and D key, all as key A.
inline constexpr uint32_t DefaultSlotMask = 0x74;

inline constexpr Key6 TransportKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr Key6 MadKey{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

// An all-zero key stands for "no key" throughout.
inline bool KeyIsSet(const uint8_t* key) {
  for (int i = 0; i < 6; ++i)
    if (key[i] != 0) return true;
  return false;
}
inline bool KeyIsSet(const Key6& key) { return KeyIsSet(key.data()); }

}  // namespace tarvik
