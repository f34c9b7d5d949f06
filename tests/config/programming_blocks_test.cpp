// The two blocks of a programming card: every field at its byte, and back.
#include <gtest/gtest.h>

#include "config/ProgrammingBlocks.h"

namespace tarvik {
namespace {

using Block16 = std::array<uint8_t, 16>;

// The single-byte fields all get different values, so two fields swapped in the layout would show
// up in the byte comparison.
TEST(ProgrammingBlocks, ConfigBlockFieldsSitAtTheirBytesAndComeBack) {
  ReaderConfig config;
  config.Cell = 0x01;
  config.Increment = 0x02;
  config.InterfaceFlags = 0x93;
  config.NumberMode = 0x04;
  config.FixedOne = 0x05;
  config.InterfaceBits = 0x23;
  config.MifarePlus = 0x51;
  const Key6 key{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  // The work block is passed beside the config and lands in byte 6 as 0x14. Bytes 8 and 9 stay
  // zero and the key fills bytes 10 to 15.
  const ConfigBlock written = ConfigBlock::From(config, 0x14, key);
  const Block16 bytes = written.Encode();
  EXPECT_EQ(bytes, (Block16{0x01, 0x02, 0x93, 0x04, 0x05, 0x23, 0x14, 0x51, 0x00, 0x00, 0xA1, 0xB2,
                            0xC3, 0xD4, 0xE5, 0xF6}));

  const ConfigBlock read = ConfigBlock::Decode(bytes.data());
  // Encoding again covers the fields that are not read one by one below, such as Cell and
  // InterfaceBits.
  EXPECT_EQ(read.Encode(), bytes);
  EXPECT_EQ(read.NumberMode, 0x04);
  EXPECT_EQ(read.InterfaceFlags, 0x93);
  EXPECT_EQ(read.MifarePlus, 0x51);
  EXPECT_EQ(read.WorkBlock, 0x14);
  EXPECT_EQ(read.SystemKey, key);
}

TEST(ProgrammingBlocks, TemplateBlockFieldsSitAtTheirBytesAndComeBack) {
  TemplateBlock t;
  t.Mask = {1, 2, 3, 4, 5, 6, 7, 8};
  t.Facility = 0x2C;
  // The code is stored low byte first: 0x0102 becomes 0x02 in byte 9 and 0x01 in byte 10.
  t.Code = 0x0102;
  const Block16 bytes = t.Encode();
  EXPECT_EQ(bytes, (Block16{1, 2, 3, 4, 5, 6, 7, 8, 0x2C, 0x02, 0x01, 0, 0, 0, 0, 0}));
  const TemplateBlock read = TemplateBlock::Decode(bytes.data());
  EXPECT_EQ(read.Mask, t.Mask);
  EXPECT_EQ(read.Facility, 0x2C);
  EXPECT_EQ(read.Code, 0x0102);
  // Bytes the layout does not use are not read.
  Block16 noisy = bytes;
  // The noise starts right after the code's high byte in byte 10; encoding again must give zeros
  // there.
  for (int i = 11; i < 16; ++i) noisy[static_cast<size_t>(i)] = 0xEE;
  EXPECT_EQ(TemplateBlock::Decode(noisy.data()).Encode(), bytes);
}

}  // namespace
}  // namespace tarvik
