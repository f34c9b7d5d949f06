#pragma once
// The work-card number and its 16-byte number block, as pure arithmetic: the window's
// create and check jobs, the command line and the tests all use these.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvik::workcard {

// Width of the number in bits for an interface bit count. DS1990 emulation (0) carries
// 48 bits; any other value is kept within 7..64, which a bit count loaded from a card and
// not collected since could otherwise break.
constexpr int NumberWidth(uint8_t interfaceBits) {
  if (interfaceBits == 0) return 48;
  if (interfaceBits < 7) return 7;
  if (interfaceBits > 64) return 64;
  return interfaceBits;
}

// Eight mask bytes, the first the most significant.
constexpr uint64_t MaskValue(const uint8_t* mask8) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | mask8[i];
  return v;
}

constexpr uint64_t LowBits(uint64_t v, int width) {
  return width >= 64 ? v : v & ((uint64_t{1} << width) - 1);
}

// (facility * 2^16 + code + mask) mod 2^width, in 64-bit two's complement: a negative
// facility is sign-extended first, and every carry goes through.
constexpr uint64_t NumberValue(int32_t facility, uint16_t code, uint64_t mask, int width) {
  const uint64_t f = static_cast<uint64_t>(static_cast<int64_t>(facility));
  return LowBits((f << 16) + code + mask, width);
}

// The number left-aligned in bytes 0..7, most significant byte first; bytes 8..15 zero.
constexpr std::array<uint8_t, 16> EncodeNumberBlock(uint64_t value, int width) {
  const uint64_t aligned = width >= 64 ? value : value << (64 - width);
  std::array<uint8_t, 16> block{};
  for (int i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(aligned >> (56 - 8 * i));
  return block;
}

// The number from the first eight bytes of a number block read back.
constexpr uint64_t DecodeNumber(const uint8_t* block, int width) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | block[i];
  return width >= 64 ? v : v >> (64 - width);
}

// A number split for display so that facility * 2^16 + code + mask gives it back: the
// facility is only bits 16..23, whatever lies above goes into the mask.
struct NumberParts {
  uint8_t Facility = 0;
  uint16_t Code = 0;
  uint8_t Mask[5] = {};  // mask bytes 0..4; bytes 5..7 are always zero
};

constexpr NumberParts SplitNumber(uint64_t value) {
  NumberParts p;
  p.Facility = static_cast<uint8_t>(value >> 16);
  p.Code = static_cast<uint16_t>(value);
  for (int i = 0; i < 5; ++i) p.Mask[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
  return p;
}

// "012/00345": three digits of facility, five of code.
inline std::string NumberText(const NumberParts& p) {
  char text[16];
  std::snprintf(text, sizeof text, "%03u/%05u", static_cast<unsigned>(p.Facility),
                static_cast<unsigned>(p.Code));
  return text;
}

// The mask as "%2.2X" bytes with dots; the low three bytes are always "00".
inline std::string MaskText(const NumberParts& p) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.2X.%2.2X.%2.2X.%2.2X.%2.2X.00.00.00",
                static_cast<unsigned>(p.Mask[0]), static_cast<unsigned>(p.Mask[1]),
                static_cast<unsigned>(p.Mask[2]), static_cast<unsigned>(p.Mask[3]),
                static_cast<unsigned>(p.Mask[4]));
  return text;
}

}  // namespace tarvik::workcard
