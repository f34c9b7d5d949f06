// The number arithmetic on its own: width rules and the split that the "^" copy relies on.
// The byte-for-byte blocks are checked on a card, in the create and check jobs' tests.
#include <gtest/gtest.h>

#include "workcard/NumberBlock.h"

namespace tarvik::workcard {
namespace {

TEST(NumberWidth, DsEmulationIsFortyEightAndOddLengthsStayInRange) {
  EXPECT_EQ(NumberWidth(0), 48);
  EXPECT_EQ(NumberWidth(24), 24);
  EXPECT_EQ(NumberWidth(64), 64);
  // Only a configuration loaded from a card and not collected since can carry these.
  EXPECT_EQ(NumberWidth(3), 7);
  EXPECT_EQ(NumberWidth(200), 64);
}

// Whatever facility, code and mask made a number, the parts shown for it add up to it
// again, and encoding then decoding at the same width gives it back.
TEST(NumberBlock, ShownPartsAddUpToTheNumberAtEveryWidth) {
  struct Entry {
    int32_t Facility;
    uint16_t Code;
    uint64_t Mask;
  };
  const Entry entries[] = {
      {12, 345, 0},
      {300, 65535, 0x10000},
      {-1, 0, 0},
      {-2147483647 - 1, 1, 0},
      {0, 1, 0xFFFFFFFFull},
      {70000, 9, 0x0102030405060708ull},
  };
  for (int width : {7, 24, 31, 32, 35, 40, 48, 63, 64}) {
    for (const Entry& e : entries) {
      SCOPED_TRACE(testing::Message() << "width " << width << " facility " << e.Facility);
      const uint64_t v = NumberValue(e.Facility, e.Code, e.Mask, width);
      if (width < 64) {
        EXPECT_EQ(v >> width, 0u);
      }

      const auto block = EncodeNumberBlock(v, width);
      for (int i = 8; i < 16; ++i) EXPECT_EQ(block[i], 0);
      EXPECT_EQ(DecodeNumber(block.data(), width), v);

      const NumberParts p = SplitNumber(v);
      uint8_t mask8[8] = {p.Mask[0], p.Mask[1], p.Mask[2], p.Mask[3], p.Mask[4], 0, 0, 0};
      EXPECT_EQ(NumberValue(p.Facility, p.Code, MaskValue(mask8), width), v);
    }
  }
}

TEST(NumberBlock, TextsKeepTheirFixedShape) {
  NumberParts p;
  p.Facility = 7;
  p.Code = 42;
  p.Mask[0] = 0xAB;
  p.Mask[4] = 0x0C;
  EXPECT_EQ(NumberText(p), "007/00042");
  EXPECT_EQ(MaskText(p), "AB.00.00.00.0C.00.00.00");
  p.Facility = 255;
  p.Code = 65535;
  EXPECT_EQ(NumberText(p), "255/65535");
}

}  // namespace
}  // namespace tarvik::workcard
