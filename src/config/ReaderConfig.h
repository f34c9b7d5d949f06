#pragma once
// The eight-byte reader configuration the card jobs read, and the two installation keys.
#include <cstdint>

#include "card/Keys.h"

namespace tarvik {

struct ReaderConfig {
  uint8_t Cell = 0;
  uint8_t WorkSector = 0;
  uint8_t NumberMode = 0;
  uint8_t InterfaceBits = 0;
  uint8_t InterfaceFlags = 0;
  uint8_t Increment = 0;
  uint8_t FixedOne = 0;
  uint8_t MifarePlus = 0;
};

// Bits of ReaderConfig::InterfaceFlags.
inline constexpr uint8_t LeftParity = 0x80;
inline constexpr uint8_t LeftParityInverted = 0x40;
inline constexpr uint8_t RightParity = 0x01;
inline constexpr uint8_t RightParityInverted = 0x02;
inline constexpr uint8_t StripManufacturerCode = 0x10;

struct StandardFormat {
  const char* Item;
  uint8_t Bits;
  uint8_t Flags;
};
// Items of ComboBox2 in list order.
inline constexpr StandardFormat StandardFormats[7] = {
    {"Эмуляция DS1990", 0, 0x00},   {"Wiegand 26", 24, 0x83}, {"Wiegand 37", 35, 0x83},
    {"KSF (Wiegand 33)", 31, 0x83}, {"Wiegand 40", 40, 0x00}, {"Wiegand 42", 40, 0x83},
    {"Wiegand 34", 32, 0x83},
};

// The installation's secrets. All zero when not set: such a key is never offered or written.
struct InstallationKeys {
  Key6 Programming{};
  Key6 D{};
  // The system key as the keys file holds it; the key box offers it without its digits.
  Key6 System{};
};

}  // namespace tarvik
