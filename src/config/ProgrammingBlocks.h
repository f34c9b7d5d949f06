#pragma once
// The two blocks of a programming card, byte by byte: block 4 carries the reader
// configuration with the system key, block 5 the emission template. Making the card and
// loading it back both go through these, so the layout is written down once.
#include <array>
#include <cstdint>
#include <cstring>

#include "card/Keys.h"
#include "config/ReaderConfig.h"

namespace tarvik {

inline constexpr uint8_t ConfigBlockNumber = 4;
inline constexpr uint8_t TemplateBlockNumber = 5;

// High nibble of ReaderConfig::MifarePlus as written; bit 0 allows Mifare Plus.
inline constexpr uint8_t MifarePlusTag = 0x50;
inline constexpr uint8_t MifarePlusAllowed = 0x01;

// Block 4: the configuration.
struct ConfigBlock {
  uint8_t Cell = 0;
  uint8_t Increment = 0;
  uint8_t InterfaceFlags = 0;
  uint8_t NumberMode = 0;
  uint8_t FixedOne = 0;
  uint8_t InterfaceBits = 0;
  uint8_t WorkBlock = 0;  // FirstDataBlock of the work sector
  uint8_t MifarePlus = 0;
  Key6 SystemKey{};

  static ConfigBlock From(const ReaderConfig& config, uint8_t workBlock, const Key6& systemKey) {
    return {config.Cell,       config.Increment,  config.InterfaceFlags,
            config.NumberMode, config.FixedOne,   config.InterfaceBits,
            workBlock,         config.MifarePlus, systemKey};
  }

  std::array<uint8_t, 16> Encode() const {
    std::array<uint8_t, 16> b{};
    b[0] = Cell;
    b[1] = Increment;
    b[2] = InterfaceFlags;
    b[3] = NumberMode;
    b[4] = FixedOne;
    b[5] = InterfaceBits;
    b[6] = WorkBlock;
    b[7] = MifarePlus;
    // 8 and 9 stay zero
    std::memcpy(b.data() + 10, SystemKey.data(), 6);
    return b;
  }

  static ConfigBlock Decode(const uint8_t* b) {
    ConfigBlock c;
    c.Cell = b[0];
    c.Increment = b[1];
    c.InterfaceFlags = b[2];
    c.NumberMode = b[3];
    c.FixedOne = b[4];
    c.InterfaceBits = b[5];
    c.WorkBlock = b[6];
    c.MifarePlus = b[7];
    std::memcpy(c.SystemKey.data(), b + 10, 6);
    return c;
  }
};

// Block 5: the emission template.
struct TemplateBlock {
  std::array<uint8_t, 8> Mask{};  // as ParseHexBytes makes it of the mask text
  uint8_t Facility = 0;           // the low byte of the facility entered
  uint16_t Code = 0;

  std::array<uint8_t, 16> Encode() const {
    std::array<uint8_t, 16> b{};
    std::memcpy(b.data(), Mask.data(), 8);
    b[8] = Facility;
    b[9] = static_cast<uint8_t>(Code & 0xFF);
    b[10] = static_cast<uint8_t>(Code >> 8);
    // 11..15 stay zero
    return b;
  }

  static TemplateBlock Decode(const uint8_t* b) {
    TemplateBlock t;
    std::memcpy(t.Mask.data(), b, 8);
    t.Facility = b[8];
    t.Code = static_cast<uint16_t>(b[10] * 256 + b[9]);
    return t;
  }
};

}  // namespace tarvik
