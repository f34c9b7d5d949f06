/*
 * Turns a card number into the text and bit frame a controller would see, and reads such a frame
 * back. ControllerNumberOf trims and formats the value, takes the wrapping from WiegandLayoutOf
 * and sets the ParityBit results around the data. ParseHexBits and CheckFrame go the other way,
 * from hex text to bits to value and parity verdicts. Both directions share LeftHalf, RightHalf
 * and ParityBit, so a change there alters what is built and what is accepted alike.
 */
#include "workcard/ControllerNumber.h"

#include <bit>
#include <cstdio>

#include "config/ReaderConfig.h"
#include "workcard/NumberBlock.h"

namespace tarvik::workcard {
namespace {

// 26 bits take a first digit of 2 bits and six of 4, so the frame prints as seven digits, such as
// 0x01802B2.
std::string HexOf(const std::vector<bool>& bits) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string hex = "0x";
  // The first nibble takes what is left over, so the digits cover exactly the bits given.
  const size_t lead = bits.size() % 4 == 0 ? 4 : bits.size() % 4;
  unsigned nibble = 0;
  size_t inNibble = 0, need = lead;
  for (bool b : bits) {
    nibble = (nibble << 1) | (b ? 1u : 0u);
    if (++inNibble == need) {
      hex += Digits[nibble];
      nibble = 0;
      inNibble = 0;
      need = 4;
    }
  }
  return hex;
}

// Most significant bit first, the order HexOf reads. The count may be at most 64, since a wider
// shift of a 64-bit value is undefined.
std::vector<bool> BitsOf(uint64_t value, int count) {
  std::vector<bool> bits;
  for (int i = count - 1; i >= 0; --i) bits.push_back(((value >> i) & 1) != 0);
  return bits;
}

}  // namespace

std::optional<WiegandLayout> WiegandLayoutOf(uint8_t interfaceBits, uint8_t interfaceFlags) {
  if (interfaceBits == 0) return std::nullopt;
  WiegandLayout l;
  l.DataBits = NumberWidth(interfaceBits);
  l.LeftParity = (interfaceFlags & LeftParity) != 0;
  l.LeftOdd = (interfaceFlags & LeftParityInverted) != 0;
  l.RightParity = (interfaceFlags & RightParity) != 0;
  l.RightOdd = (interfaceFlags & RightParityInverted) != 0;
  return l;
}

// 24 bits give 0..11 and 12..23; 35 bits give 0..17 and 17..34, with bit 17 in both.
BitRange LeftHalf(int dataBits) { return {0, (dataBits + 1) / 2 - 1}; }
BitRange RightHalf(int dataBits) { return {dataBits / 2, dataBits - 1}; }

// The range must end within dataBits, or the shift turns negative. For 24 bits and the range
// 0..11, low and count are both 12: 0x0C0159 shifts down to 0x0C0, whose two ones give 0 for even
// parity and 1 for odd.
int ParityBit(uint64_t value, int dataBits, BitRange range, bool odd) {
  // Bit i from the most significant is bit dataBits-1-i of the value.
  const int low = dataBits - 1 - range.Last;
  const int count = range.Last - range.First + 1;
  const uint64_t part = LowBits(value >> low, count);
  const int ones = std::popcount(part) & 1;
  return odd ? ones ^ 1 : ones;
}

std::string InterfaceName(const std::optional<WiegandLayout>& layout) {
  return layout ? "Wiegand " + std::to_string(layout->FrameBits()) : std::string("DS1990");
}

std::string ControllerNumber::Line() const {
  std::string line = Split.empty() ? std::string() : Split + " · ";
  return line + Hex + " · " + Decimal;
}

ControllerNumber ControllerNumberOf(uint64_t value, int width, uint8_t interfaceBits,
                                    uint8_t interfaceFlags) {
  ControllerNumber n;
  n.Width = width;
  n.Value = LowBits(value, width);
  n.Decimal = std::to_string(n.Value);
  // Rounded up to whole nibbles, so 35 bits print as nine digits.
  n.Hex = HexOf(BitsOf(n.Value, (width + 3) / 4 * 4));
  // 24 bits: 8-bit facility, 16-bit code; 32 bits: 16 + 16.
  if (width == 24 || width == 32) {
    // 0x0C0159 gives facility 0x0C = 12 and code 0x0159 = 345, printed as 012,00345.
    n.SplitFacility = static_cast<int64_t>(n.Value >> 16);
    n.SplitCode = static_cast<int64_t>(n.Value & 0xFFFF);
    char split[48];
    std::snprintf(split, sizeof split, width == 24 ? "%03u,%05u" : "%05u,%05u",
                  static_cast<unsigned>(n.SplitFacility), static_cast<unsigned>(n.SplitCode));
    n.Split = split;
  }
  n.Layout = WiegandLayoutOf(interfaceBits, interfaceFlags);
  if (!n.Layout) {
    n.Note = "DS1990: форма на выходе зависит от считывателя";
    return n;
  }
  WiegandLayout& l = *n.Layout;
  // The frame carries `width` data bits, so the layout must say the same, or Name() would announce
  // a length FrameHex does not have.
  l.DataBits = width;
  std::vector<bool> frame;
  if (l.LeftParity) {
    n.LeftParityBit = ParityBit(n.Value, width, LeftHalf(width), l.LeftOdd);
    frame.push_back(n.LeftParityBit != 0);
  }
  for (bool b : BitsOf(n.Value, width)) frame.push_back(b);
  if (l.RightParity) {
    n.RightParityBit = ParityBit(n.Value, width, RightHalf(width), l.RightOdd);
    frame.push_back(n.RightParityBit != 0);
  }
  n.FrameHex = HexOf(frame);
  return n;
}

std::optional<ControllerNumber> ControllerNumberFor(uint64_t value, int width, uint8_t numberMode,
                                                    uint8_t interfaceBits, uint8_t interfaceFlags) {
  if (numberMode == 1 || numberMode == 3) return std::nullopt;
  return ControllerNumberOf(value, width, interfaceBits, interfaceFlags);
}

// frameBits must hold at least layout.FrameBits() entries, because the indexing is unchecked. A
// side without parity keeps its bit at -1 and counts as right.
FrameCheck CheckFrame(const std::vector<bool>& frameBits, const WiegandLayout& layout) {
  FrameCheck c;
  size_t at = 0;
  if (layout.LeftParity) c.LeftBit = frameBits[at++] ? 1 : 0;
  for (int i = 0; i < layout.DataBits; ++i) c.Value = (c.Value << 1) | (frameBits[at++] ? 1 : 0);
  if (layout.RightParity) c.RightBit = frameBits[at] ? 1 : 0;
  const int n = layout.DataBits;
  if (layout.LeftParity) c.LeftOk = c.LeftBit == ParityBit(c.Value, n, LeftHalf(n), layout.LeftOdd);
  if (layout.RightParity)
    c.RightOk = c.RightBit == ParityBit(c.Value, n, RightHalf(n), layout.RightOdd);
  return c;
}

// `bits` changes on success alone. With count 26, "0x01802B2" gives 28 bits and loses two leading
// zeros; "5" gives four and is padded with 22.
bool ParseHexBits(const std::string& text, int count, std::vector<bool>& bits) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
    digits.erase(0, 2);
  if (digits.empty()) return false;
  std::vector<bool> all;
  for (char ch : digits) {
    int v = 0;
    if (ch >= '0' && ch <= '9')
      v = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      v = ch - 'A' + 10;
    else
      return false;
    for (int b = 3; b >= 0; --b) all.push_back(((v >> b) & 1) != 0);
  }
  // Leading zeros beyond the count are fine; a one there is a value too wide.
  while (static_cast<int>(all.size()) > count) {
    if (all.front()) return false;
    all.erase(all.begin());
  }
  bits.assign(static_cast<size_t>(count - static_cast<int>(all.size())), false);
  bits.insert(bits.end(), all.begin(), all.end());
  return true;
}

}  // namespace tarvik::workcard
