// The card model against the MIFARE Classic datasheet: access conditions of data blocks
// and trailers, what reads back, and how a card behaves after a failed command.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "sim/MifareCard.h"

namespace tarvik::sim {
namespace {

using Bytes = std::vector<uint8_t>;
// Drives the card model directly, with no reader in between. Helpers encode access conditions,
// plant a trailer in the card's memory, and wake the card and authenticate with the planted keys;
// the tests then read and write, comparing the result, the memory and the halted state with what
// the conditions allow. Order matters throughout: a refused command halts the card and activation
// drops the authentication, so a check that follows a possible refusal starts with a new
// authentication.
const Bytes kUid{0x01, 0x02, 0x03, 0x04};
const uint8_t kKeyA[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const uint8_t kKeyB[6] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

// Access bytes 6..8 for the conditions (C1C2C3 as 0..7) of groups 0..2 and the trailer.
std::array<uint8_t, 3> Access(int d0, int d1, int d2, int trailer) {
  const int c[4] = {d0, d1, d2, trailer};
  int c1 = 0, c2 = 0, c3 = 0;
  // Turns four condition numbers into three bit planes. Within a number C1 is bit 2, C2 bit 1 and
  // C3 bit 0; in a plane, bit g belongs to group g. A trailer condition of 1 with zeros elsewhere
  // gives c1 = 0, c2 = 0, c3 = 8.
  for (int g = 0; g < 4; ++g) {
    c1 |= (c[g] >> 2 & 1) << g;
    c2 |= (c[g] >> 1 & 1) << g;
    c3 |= (c[g] & 1) << g;
  }
  // Each plane is stored twice, once inverted, which lets a card detect damaged access bits. The
  // masks are needed because ~ works on a whole int and would set bits above the nibble. With c3 =
  // 8 and the others 0 this yields FF 07 80.
  return {static_cast<uint8_t>((~c2 & 0xF) << 4 | (~c1 & 0xF)),
          static_cast<uint8_t>(c1 << 4 | (~c3 & 0xF)), static_cast<uint8_t>(c3 << 4 | c2)};
}

// Sets a sector's trailer directly in memory: keys A/B above, the given access bytes.
void SetTrailer(MifareCard& card, int sector, std::array<uint8_t, 3> access, uint8_t gpb = 0x69) {
  // TrailerOf counts blocks from the start of the card, not within the sector: sector 1 has its
  // trailer in block 7, at byte 112.
  uint8_t* t = card.Memory.data() + 16 * MifareCard::TrailerOf(sector);
  std::memcpy(t, kKeyA, 6);
  std::memcpy(t + 6, access.data(), 3);
  t[9] = gpb;
  std::memcpy(t + 10, kKeyB, 6);
}

// Activates first, so a halt left by an earlier refusal cannot spoil the result. The keys fit only
// a sector prepared with SetTrailer; a fresh sector still has FF keys.
bool Auth(MifareCard& card, uint8_t block, bool keyB) {
  card.Activate();
  return card.Authenticate(block, keyB, keyB ? kKeyB : kKeyA);
}

TEST(MifareCardAccess, EncoderMatchesTheKnownTrailers) {
  EXPECT_EQ(Access(0, 0, 0, 1), (std::array<uint8_t, 3>{0xFF, 0x07, 0x80}));  // transport
  // Unequal planes catch a swapped nibble: c1 = 7 from the three data groups, c2 = c3 = 8 from the
  // trailer, hence 78 77 88.
  EXPECT_EQ(Access(4, 4, 4, 3), (std::array<uint8_t, 3>{0x78, 0x77, 0x88}));
}

TEST(MifareCardAccess, DataBlockConditions) {
  // Who may read and write a data block, per condition C1C2C3. The trailer uses 011, in
  // which key B cannot be read and so serves as a key.
  struct Row {
    int condition;
    bool readA, writeA, readB, writeB;
  };
  const Row rows[] = {
      {0b000, true, true, true, true},    {0b010, true, false, true, false},
      {0b100, true, false, true, true},   {0b110, true, false, true, true},
      {0b001, true, false, true, false},  {0b011, false, false, true, true},
      {0b101, false, false, true, false}, {0b111, false, false, false, false},
  };
  for (const Row& r : rows) {
    for (bool keyB : {false, true}) {
      SCOPED_TRACE(testing::Message() << "C1C2C3=" << r.condition << (keyB ? " key B" : " key A"));
      MifareCard card = MifareCard::Fresh1K(kUid);
      // All three data groups get the row's condition, so block 5 follows it whichever group it
      // falls in.
      SetTrailer(card, 1, Access(r.condition, r.condition, r.condition, 0b011));
      card.Memory[5 * 16] = 0x33;
      uint8_t out[16];
      // Authenticating for block 4 opens the whole sector, which is why block 5 can be used next.
      ASSERT_TRUE(Auth(card, 4, keyB));
      const bool mayRead = keyB ? r.readB : r.readA;
      EXPECT_EQ(card.Read(5, out), mayRead);
      if (mayRead) {
        EXPECT_EQ(out[0], 0x33);
      }
      EXPECT_EQ(card.Halted(), !mayRead);

      // A refused read has just halted the card. Without a new authentication the write would fail
      // for that reason and say nothing about the row's write right.
      ASSERT_TRUE(Auth(card, 4, keyB));
      const uint8_t data[16] = {0x77};
      const bool mayWrite = keyB ? r.writeB : r.writeA;
      EXPECT_EQ(card.Write(5, data), mayWrite);
      // The memory is checked as well as the result: a refused write must leave the old 0x33 in
      // place.
      EXPECT_EQ(card.Memory[5 * 16], mayWrite ? 0x77 : 0x33);
    }
  }
}

TEST(MifareCardAccess, TrailerConditions) {
  // For each trailer condition and key: can the key authenticate, which parts does a read
  // show, which parts does a write change. Key A never reads back.
  struct Rights {
    bool auth, readAccess, readKeyB, writeKeyA, writeAccess, writeKeyB;
  };
  struct Row {
    int condition;
    Rights a, b;
  };
  // In conditions 000, 010 and 001 key B can be read back, so its bytes count as data and the card
  // refuses it as a key.
  const Rights noB{false, false, false, false, false, false};
  const Row rows[] = {
      {0b000, {true, true, true, true, false, true}, noB},
      {0b010, {true, true, true, false, false, false}, noB},
      {0b001, {true, true, true, true, true, true}, noB},
      {0b100, {true, true, false, false, false, false}, {true, true, false, true, false, true}},
      {0b110, {true, true, false, false, false, false}, {true, true, false, false, false, false}},
      {0b011, {true, true, false, false, false, false}, {true, true, false, true, true, true}},
      {0b101, {true, true, false, false, false, false}, {true, true, false, false, true, false}},
      {0b111, {true, true, false, false, false, false}, {true, true, false, false, false, false}},
  };
  for (const Row& r : rows) {
    for (bool keyB : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "trailer C1C2C3=" << r.condition << (keyB ? " key B" : " key A"));
      const Rights& want = keyB ? r.b : r.a;
      MifareCard card = MifareCard::Fresh1K(kUid);
      const auto access = Access(0, 0, 0, r.condition);
      SetTrailer(card, 1, access);
      ASSERT_EQ(Auth(card, 7, keyB), want.auth);
      if (!want.auth) {
        EXPECT_TRUE(card.Halted());
        continue;
      }
      uint8_t out[16];
      // Reading a trailer succeeds even when parts of it are hidden; the hidden parts come back as
      // zeros.
      ASSERT_TRUE(card.Read(7, out));
      EXPECT_EQ(Bytes(out, out + 6), Bytes(6, 0));
      EXPECT_EQ(Bytes(out + 6, out + 10),
                want.readAccess ? (Bytes{access[0], access[1], access[2], 0x69}) : Bytes(4, 0));
      EXPECT_EQ(Bytes(out + 10, out + 16), want.readKeyB ? Bytes(kKeyB, kKeyB + 6) : Bytes(6, 0));

      // Same access bits, new keys and general-purpose byte.
      uint8_t data[16];
      std::memset(data, 0x11, 6);
      std::memcpy(data + 6, access.data(), 3);
      // The access bytes are written back unchanged and cannot show whether they were stored. This
      // byte shares their write right and goes from 0x69 to 0x42, so it tells.
      data[9] = 0x42;
      std::memset(data + 10, 0x22, 6);
      // One writable part is enough for the write to succeed, and the others silently keep their
      // values. With condition 101 and key B only the access bytes change; with 111 nothing may,
      // and the write is refused.
      const bool any = want.writeKeyA || want.writeAccess || want.writeKeyB;
      EXPECT_EQ(card.Write(7, data), any);
      const uint8_t* t = card.Memory.data() + 7 * 16;
      EXPECT_EQ(t[0] == 0x11, want.writeKeyA);
      EXPECT_EQ(t[9] == 0x42, want.writeAccess);
      EXPECT_EQ(t[10] == 0x22, want.writeKeyB);
    }
  }
}

TEST(MifareCardAccess, InconsistentAccessBytesRefuseBothKeys) {
  MifareCard card = MifareCard::Fresh1K(kUid);
  auto access = Access(0, 0, 0, 0b011);
  // Byte 6 goes from 0x7F to 0x7E while the plain C1 bits in byte 7 stay 0, so the two copies
  // disagree.
  access[0] ^= 0x01;  // inverted C1 of block 0 no longer matches
  SetTrailer(card, 2, access);
  EXPECT_FALSE(Auth(card, 8, false));
  // Auth activates the card again, so this refusal is due to the access bytes and not to the halt
  // from the line before.
  EXPECT_FALSE(Auth(card, 8, true));
  SetTrailer(card, 1, Access(0, 0, 0, 0b011));
  EXPECT_TRUE(Auth(card, 4, false));  // other sectors are unaffected
}

TEST(MifareCardState, AFailedCommandHaltsTheCardUntilActivated) {
  MifareCard card = MifareCard::Fresh1K(kUid);
  const uint8_t ff[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint8_t out[16];
  EXPECT_FALSE(card.Authenticate(4, false, kKeyA));
  EXPECT_TRUE(card.Halted());
  EXPECT_FALSE(card.Authenticate(4, false, ff));  // right key, but the card is not listening
  EXPECT_TRUE(card.Activate());
  ASSERT_TRUE(card.Authenticate(4, false, ff));
  EXPECT_TRUE(card.Read(5, out));
  EXPECT_FALSE(card.Read(8, out));  // another sector: not authenticated
  EXPECT_TRUE(card.Halted());
  EXPECT_FALSE(card.Read(5, out));
  card.Activate();
  EXPECT_FALSE(card.Read(5, out));  // activation drops the authentication
}

TEST(MifareCardState, ManufacturerBlockIsReadOnly) {
  MifareCard card = MifareCard::Fresh1K(kUid);
  const uint8_t ff[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t data[16] = {9, 9, 9, 9};
  ASSERT_TRUE(card.Authenticate(0, false, ff));
  // The transport conditions would let key A write here, as the write to block 1 below shows;
  // block 0 is refused for being block 0.
  EXPECT_FALSE(card.Write(0, data));
  EXPECT_EQ(card.Memory[0], 0x01);
  card.Activate();
  ASSERT_TRUE(card.Authenticate(0, false, ff));
  EXPECT_TRUE(card.Write(1, data));
}

TEST(MifareCardState, FreshCardsDescribeThemselvesInBlockZero) {
  struct Row {
    Bytes uid;
    bool fourK;
    Bytes block0Start;  // UID [BCC] SAK ATQA
    uint8_t atqa0;
  };
  // The BCC is the XOR of the four UID bytes: 11 ^ 22 ^ 33 ^ 44 = 44, which here happens to equal
  // the last one. Longer UIDs have no BCC in the block, so the SAK follows directly. The first
  // ATQA byte also grows with the UID length: 0x04 for four bytes becomes 0x44 for seven.
  const Row rows[] = {
      {{0x11, 0x22, 0x33, 0x44}, false, {0x11, 0x22, 0x33, 0x44, 0x44, 0x08, 0x04, 0x00}, 0x04},
      {{0x11, 0x22, 0x33, 0x44}, true, {0x11, 0x22, 0x33, 0x44, 0x44, 0x18, 0x02, 0x00}, 0x02},
      {{1, 2, 3, 4, 5, 6, 7}, false, {1, 2, 3, 4, 5, 6, 7, 0x08, 0x44, 0x00}, 0x44},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       true,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x18, 0x82, 0x00},
       0x82},
  };
  for (const Row& r : rows) {
    MifareCard card = r.fourK ? MifareCard::Fresh4K(r.uid) : MifareCard::Fresh1K(r.uid);
    SCOPED_TRACE(testing::Message() << r.uid.size() << "-byte UID, " << card.Memory.size());
    EXPECT_EQ(card.Memory.size(), r.fourK ? 4096u : 1024u);
    EXPECT_EQ(
        Bytes(card.Memory.begin(), card.Memory.begin() + static_cast<long>(r.block0Start.size())),
        r.block0Start);
    EXPECT_EQ(card.Atqa[0], r.atqa0);
    EXPECT_EQ(card.Uid, r.uid);
    // Every trailer is the transport trailer.
    const int last = r.fourK ? 39 : 15;
    // Looks at the last 16 bytes of memory: block 63 on a 1K card, block 255 on a 4K card.
    const uint8_t* t = card.Memory.data() + 16 * MifareCard::TrailerOf(last);
    EXPECT_EQ(Bytes(t, t + 16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x80, 0x69,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  }
}

TEST(MifareCardAccess, BigSectorsOfA4KCardHaveGroupsOfFiveBlocks) {
  MifareCard card = MifareCard::Fresh4K(kUid);
  // Sector 32 (blocks 128..143): 128-132 free, 133-137 never, 138-142 read only.
  SetTrailer(card, 32, Access(0b000, 0b111, 0b010, 0b011));
  const uint8_t data[16] = {0x5A};
  uint8_t out[16];
  for (int block = 128; block <= 142; ++block) {
    SCOPED_TRACE(block);
    // Fifteen data blocks share three conditions, five to each: block 137 gives 9 / 5 = 1 and
    // block 138 gives 10 / 5 = 2.
    const int group = (block - 128) / 5;
    ASSERT_TRUE(Auth(card, static_cast<uint8_t>(block), false));
    EXPECT_EQ(card.Read(static_cast<uint8_t>(block), out), group != 1);
    // Reads in group 1 are refused and halt the card, so the write needs its own authentication.
    ASSERT_TRUE(Auth(card, static_cast<uint8_t>(block), false));
    EXPECT_EQ(card.Write(static_cast<uint8_t>(block), data), group == 0);
  }
  // The trailer is block 143 and follows bit 3 (011: key A may not write it).
  ASSERT_TRUE(Auth(card, 143, false));
  EXPECT_FALSE(card.Write(143, data));
  ASSERT_TRUE(Auth(card, 143, true));
  EXPECT_TRUE(card.Read(143, out));
  EXPECT_EQ(out[7], card.Memory[143 * 16 + 7]);
  // The last sector ends at block 255.
  SetTrailer(card, 39, Access(0, 0, 0, 0b001));
  ASSERT_TRUE(Auth(card, 255, false));
  // Block 254 is in the last group of sector 39, whose condition 0 leaves it writable with key A.
  EXPECT_TRUE(card.Write(254, data));
}

TEST(MifareCardState, NonClassicCardsNeedNoAuthentication) {
  MifareCard card = MifareCard::NonClassic({1, 2, 3, 4, 5, 6, 7});
  EXPECT_FALSE(card.IsClassic());
  const uint8_t data[16] = {0xC3};
  uint8_t out[16];
  EXPECT_TRUE(card.Write(9, data));
  EXPECT_TRUE(card.Read(9, out));
  EXPECT_EQ(out[0], 0xC3);
  // Block 0 stays read-only without any authentication in play, and the refusal halts this kind of
  // card too.
  EXPECT_FALSE(card.Write(0, data));
  EXPECT_TRUE(card.Halted());
}

}  // namespace
}  // namespace tarvik::sim
