#pragma once
// The work-card number as the access controller receives it from the reader's output: the
// value in decimal and hex, its usual facility/code split, and for Wiegand the frame with
// the parity bits the interface flags ask for. The access-control server enrols cards by it.
// Pure arithmetic: the window, the command line and the register use it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::workcard {

// What the reader's output interface does with the data bits.
struct WiegandLayout {
  int DataBits = 24;
  bool LeftParity = false;   // a leading parity bit over the first half of the data bits
  bool LeftOdd = false;      // "инверт.": odd instead of even
  bool RightParity = false;  // a trailing parity bit over the second half
  bool RightOdd = false;
  int FrameBits() const { return DataBits + (LeftParity ? 1 : 0) + (RightParity ? 1 : 0); }
};

// The interface from InterfaceBits and InterfaceFlags; bits 0 is DS1990 emulation (none).
std::optional<WiegandLayout> WiegandLayoutOf(uint8_t interfaceBits, uint8_t interfaceFlags);

// The data bits each parity covers, 0-based from the most significant, inclusive. For an odd
// width the halves share the middle bit, as the published 37-bit layout does (18 of 35 each).
struct BitRange {
  int First = 0;
  int Last = 0;
};
BitRange LeftHalf(int dataBits);
BitRange RightHalf(int dataBits);

// The parity bit for `value` of `dataBits` over `range`: even parity unless `odd`.
int ParityBit(uint64_t value, int dataBits, BitRange range, bool odd);

// "Wiegand 26" from the frame's length, or "DS1990".
std::string InterfaceName(const std::optional<WiegandLayout>& layout);

struct ControllerNumber {
  int Width = 0;  // N
  uint64_t Value = 0;
  std::string Decimal;  // "786777"
  std::string Hex;      // "0x0C0159", as many digits as the width has nibbles
  // The usual split: 8-bit facility and 16-bit code for 24 bits ("012,00345"), 16 + 16 for
  // 32 bits ("00012,00345"). Empty for other widths.
  std::string Split;
  int64_t SplitFacility = 0;
  int64_t SplitCode = 0;
  // Wiegand only: the parity bits (-1 where the interface sends none) and the whole frame.
  std::optional<WiegandLayout> Layout;
  int LeftParityBit = -1;
  int RightParityBit = -1;
  std::string FrameHex;  // "0x01802B2": leading parity, data, trailing parity
  std::string Note;      // DS1990: what the wire form depends on

  std::string Name() const { return InterfaceName(Layout); }
  // "012,00345 · 0x0C0159 · 786777": the split when there is one, hex, decimal.
  std::string Line() const;
};

// The number V of `width` bits as the controller receives it over the interface.
ControllerNumber ControllerNumberOf(uint64_t value, int width, uint8_t interfaceBits,
                                    uint8_t interfaceFlags);

// A work card's number for the controller, none in the modes whose number is the card's UID
// (1 and 3).
std::optional<ControllerNumber> ControllerNumberFor(uint64_t value, int width, uint8_t numberMode,
                                                    uint8_t interfaceBits, uint8_t interfaceFlags);

// A frame read back: the data value and whether each parity bit is right.
struct FrameCheck {
  uint64_t Value = 0;
  bool LeftOk = true;
  bool RightOk = true;
  int LeftBit = -1;  // as received
  int RightBit = -1;
};
FrameCheck CheckFrame(const std::vector<bool>& frameBits, const WiegandLayout& layout);

// Hex digits (an optional "0x") into `bits` most significant first, exactly `count` bits;
// false when the text is not hex or its value needs more than `count` bits.
bool ParseHexBits(const std::string& text, int count, std::vector<bool>& bits);

}  // namespace tarvik::workcard
