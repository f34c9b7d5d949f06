/*
 * Checks the block and sector arithmetic where the card's layout changes: sectors 0 to 31 have 4
 * blocks each and sectors 32 to 39 have 16, so block 128 starts the first large sector.
 */
#include "card/Geometry.h"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

TEST(Geometry, SectorOfBlockAcrossBothSectorSizes) {
  const struct {
    uint8_t block, sector;
  } cases[] = {{0, 0}, {3, 0}, {4, 1}, {127, 31}, {128, 32}, {143, 32}, {144, 33}, {255, 39}};
  for (const auto& c : cases) EXPECT_EQ(SectorOfBlock(c.block), c.sector) << int(c.block);
}

// Data starts one block late in sector 0, where block 0 holds manufacturer data. Sector 39 starts
// at 128 + 7 * 16 = 240.
TEST(Geometry, FirstBlocksAndTrailers) {
  const struct {
    uint8_t sector, first, data, trailer;
  } cases[] = {{0, 0, 1, 3},        {1, 4, 4, 7},        {15, 60, 60, 63},
               {31, 124, 124, 127}, {32, 128, 128, 143}, {39, 240, 240, 255}};
  // The inner counter is an int because a uint8_t would wrap after trailer 255 and never end the
  // loop.
  for (const auto& c : cases) {
    EXPECT_EQ(FirstBlockOfSector(c.sector), c.first) << int(c.sector);
    EXPECT_EQ(FirstDataBlock(c.sector), c.data) << int(c.sector);
    EXPECT_EQ(TrailerBlock(c.sector), c.trailer) << int(c.sector);
    // Every block of the sector maps back to it.
    for (int b = c.first; b <= c.trailer; ++b) EXPECT_EQ(SectorOfBlock(uint8_t(b)), c.sector);
  }
}

TEST(Geometry, LastSectorFollowsTheSak) {
  CardState card;
  KeyTable keys;
  CardRef ref{&keys, &card};
  card.CardType = 0x08;
  EXPECT_EQ(LastSector(ref), 15);
  card.CardType = 0x18;
  EXPECT_EQ(LastSector(ref), 39);
}

}  // namespace
}  // namespace tarvik
