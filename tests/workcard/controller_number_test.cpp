// The number as the access controller receives it: worked out by hand for the published
// Wiegand 26 and 34 layouts, and for every combination of the parity flags.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "config/ReaderConfig.h"
#include "workcard/ControllerNumber.h"

namespace tarvik::workcard {
namespace {

struct Worked {
  const char* Name;
  int Format;  // row of StandardFormats
  uint64_t Value;
  const char* Split;
  const char* Hex;
  const char* Decimal;
  int Left, Right;  // the parity bits
  const char* Frame;
};

// Wiegand 26: P1 even over data bits 1-12, P26 odd over data bits 13-24.
// Wiegand 34: P1 even over data bits 1-16, P34 odd over data bits 17-32.
const Worked WorkedCases[] = {
    // 12,345 = 0x0C0159. Data 0000 1100 0000 | 0001 0101 1001.
    // Left: two ones, even -> 0. Right: five ones, odd already -> 0.
    // Frame 0 + data + 0 = data << 1 = 0x1802B2, 26 bits in 7 digits.
    {"W26 12,345", 1, 0x0C0159, "012,00345", "0x0C0159", "786777", 0, 0, "0x01802B2"},
    // All ones: left 12 ones, even -> 0; right 12 ones, odd -> 1.
    // Frame 0 + 24 ones + 1 = 2^25 - 1 = 0x1FFFFFF.
    {"W26 all ones", 1, 0xFFFFFF, "255,65535", "0xFFFFFF", "16777215", 0, 1, "0x1FFFFFF"},
    // All zeros: left 0 ones -> 0; right 0 ones, odd -> 1. Frame ...0001.
    {"W26 all zeros", 1, 0, "000,00000", "0x000000", "0", 0, 1, "0x0000001"},
    // 1,0 = 0x010000: data 0000 0001 0000 | 0000 0000 0000. Left one 1, even -> 1;
    // right no ones, odd -> 1. Frame 1 + data + 1 = 2^25 + 0x020000 + 1 = 0x2020001.
    {"W26 both parities 1", 1, 0x010000, "001,00000", "0x010000", "65536", 1, 1, "0x2020001"},
    // 12,345 = 0x000C0159. Data 0000 0000 0000 1100 | 0000 0001 0101 1001.
    // Left: two ones -> 0. Right: five ones, odd -> 0. Frame data << 1 = 0x1802B2, 9 digits.
    {"W34 12,345", 6, 0x000C0159, "00012,00345", "0x000C0159", "786777", 0, 0, "0x0001802B2"},
    // All ones: left 16 ones -> 0; right 16 ones, odd -> 1. Frame 2^33 - 1 = 0x1FFFFFFFF.
    {"W34 all ones", 6, 0xFFFFFFFF, "65535,65535", "0xFFFFFFFF", "4294967295", 0, 1, "0x1FFFFFFFF"},
    {"W34 all zeros", 6, 0, "00000,00000", "0x00000000", "0", 0, 1, "0x000000001"},
    // 1,0 = 0x00010000: the left half holds one 1, even -> 1; right none, odd -> 1.
    // Frame 2^33 + (0x10000 << 1) + 1 = 0x200020001.
    {"W34 both parities 1", 6, 0x00010000, "00001,00000", "0x00010000", "65536", 1, 1,
     "0x200020001"},
    // Wiegand 37: 35 data bits, each parity over 18 of them, data bit 18 in both halves.
    // Only data bit 18 set: value 1 << 17 = 0x20000. Left one 1, even -> 1; right one 1,
    // odd -> 0. Frame 2^36 + (0x20000 << 1) = 0x1000040000, 37 bits in 10 digits.
    {"W37 the shared middle bit", 2, 0x20000, "", "0x000020000", "131072", 1, 0, "0x1000040000"},
};

TEST(ControllerNumber, HandWorkedWiegandFrames) {
  for (const Worked& c : WorkedCases) {
    SCOPED_TRACE(c.Name);
    const StandardFormat& f = StandardFormats[c.Format];
    const ControllerNumber n = ControllerNumberOf(c.Value, f.Bits, f.Bits, f.Flags);
    EXPECT_EQ(n.Split, c.Split);
    EXPECT_EQ(n.Hex, c.Hex);
    EXPECT_EQ(n.Decimal, c.Decimal);
    EXPECT_EQ(n.LeftParityBit, c.Left);
    EXPECT_EQ(n.RightParityBit, c.Right);
    EXPECT_EQ(n.FrameHex, c.Frame);
    EXPECT_EQ(n.Name(), f.Item);
    // The frame read back gives the value, both parities right.
    std::vector<bool> bits;
    ASSERT_TRUE(ParseHexBits(c.Frame, n.Layout->FrameBits(), bits));
    const FrameCheck back = CheckFrame(bits, *n.Layout);
    EXPECT_EQ(back.Value, c.Value);
    EXPECT_TRUE(back.LeftOk && back.RightOk);
  }
  EXPECT_EQ(ControllerNumberOf(0x0C0159, 24, 24, 0x83).Line(), "012,00345 · 0x0C0159 · 786777");
}

// 0x0C0159 in 24 bits: the left half holds two ones (even parity 0, odd 1), the right half
// five (even parity 1, odd 0). Each flag adds its bit or turns it over; an inversion
// without its parity adds nothing, and the UID flag plays no part.
TEST(ControllerNumber, EveryParityFlagCombination) {
  struct Case {
    uint8_t Flags;
    const char* Frame;
  };
  const Case cases[] = {
      {0x00, "0x0C0159"},  {0x40, "0x0C0159"},  {0x02, "0x0C0159"},  {0x42, "0x0C0159"},
      {0x80, "0x00C0159"}, {0x82, "0x00C0159"}, {0xC0, "0x10C0159"}, {0xC2, "0x10C0159"},
      {0x01, "0x01802B3"}, {0x41, "0x01802B3"}, {0x03, "0x01802B2"}, {0x43, "0x01802B2"},
      {0x81, "0x01802B3"}, {0xC1, "0x21802B3"}, {0x83, "0x01802B2"}, {0xC3, "0x21802B2"},
      {0x93, "0x01802B2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << int(c.Flags));
    EXPECT_EQ(ControllerNumberOf(0x0C0159, 24, 24, c.Flags).FrameHex, c.Frame);
  }
}

TEST(ControllerNumber, BadFramesAreNamedAndOtherInterfaces) {
  const WiegandLayout w26 = *WiegandLayoutOf(24, 0x83);
  std::vector<bool> bits;
  // 0x01802B2 with the leading bit set, then with the trailing one.
  ASSERT_TRUE(ParseHexBits("0x21802B2", 26, bits));
  FrameCheck c = CheckFrame(bits, w26);
  EXPECT_FALSE(c.LeftOk);
  EXPECT_TRUE(c.RightOk);
  ASSERT_TRUE(ParseHexBits("01802B3", 26, bits));
  c = CheckFrame(bits, w26);
  EXPECT_TRUE(c.LeftOk);
  EXPECT_FALSE(c.RightOk);
  EXPECT_EQ(c.Value, 0x0C0159u);
  // A one beyond the frame's bits, and a text that is not hex.
  EXPECT_FALSE(ParseHexBits("0x4000000", 26, bits));
  EXPECT_TRUE(ParseHexBits("0x0003FFFFFF", 26, bits));
  EXPECT_FALSE(ParseHexBits("0x12G", 26, bits));
  EXPECT_FALSE(ParseHexBits("0x", 26, bits));

  // DS1990: 48 bits, no frame, a note; the UID modes have no number for the controller.
  const ControllerNumber ds = ControllerNumberOf(0x012DFFFF0000, 48, 0, 0x00);
  EXPECT_EQ(ds.Hex, "0x012DFFFF0000");
  EXPECT_EQ(ds.Decimal, "1297080057856");
  EXPECT_TRUE(ds.FrameHex.empty());
  EXPECT_FALSE(ds.Note.empty());
  EXPECT_EQ(ds.Line(), "0x012DFFFF0000 · 1297080057856");
  for (int mode : {0, 2, 4, 5})
    EXPECT_TRUE(ControllerNumberFor(1, 24, static_cast<uint8_t>(mode), 24, 0x83));
  for (int mode : {1, 3})
    EXPECT_FALSE(ControllerNumberFor(1, 24, static_cast<uint8_t>(mode), 24, 0x83));
  // 64 data bits and two even parities (32 ones each: 0): a 66-bit frame, 17 digits.
  EXPECT_EQ(ControllerNumberOf(~uint64_t{0}, 64, 64, 0x81).FrameHex, "0x1FFFFFFFFFFFFFFFE");
}

}  // namespace
}  // namespace tarvik::workcard
