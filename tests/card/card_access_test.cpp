// Selection, authentication and block access against the simulated reader: the command
// sequences the reader sees, and what the card record says afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "card/Geometry.h"
#include "link/ZuvarLib.h"
#include "sim/SimPort.h"

namespace tarvik {
namespace {

using sim::MifareCard;

constexpr Key6 SystemKey{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
constexpr Key6 ProgrammingKey{0x5A, 0x01, 0x02, 0x03, 0x04, 0x05};

class CardAccess : public ::testing::Test {
 protected:
  CardAccess() {
    bus.Attach(1, &reader);
    reader.PlaceCard(MifareCard::Fresh1K({0x1A, 0x2B, 0x3C, 0x4D}));
    // The slots as the settings page fills them.
    SetSlot(SlotMad, MadKey, KeyA);
    SetSlot(SlotSystemKeyA, SystemKey, KeyA);
    SetSlot(SlotSystemKeyB, SystemKey, KeyB);
    SetSlot(SlotTransport, TransportKey, KeyA);
    SetSlot(SlotProgramming, ProgrammingKey, KeyA);
    EXPECT_EQ(lib.Execute(cmd::Identify, 0), ResultOk);
    reader.Log.clear();
  }

  void SetSlot(int n, const Key6& key, uint8_t flags) {
    lib.Keys[n].Key = key;
    lib.Keys[n].Flags = flags;
  }

  uint8_t Select() {
    const uint8_t r = lib.SelectCard(lib.Ref);
    lib.Card.EnabledSlots = DefaultSlotMask;
    return r;
  }

  // The commands the reader received since the last call, with the auth mode and key
  // slot bytes where they matter.
  std::vector<std::vector<uint8_t>> Sent() {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : reader.Log) {
      std::vector<uint8_t> line{c.Command};
      line.insert(line.end(), c.Payload.begin(), c.Payload.end());
      out.push_back(line);
    }
    reader.Log.clear();
    return out;
  }

  static std::vector<uint8_t> Auth(uint8_t mode, uint8_t block, const Key6& key) {
    std::vector<uint8_t> v{cmd::Auth, mode, block};
    v.insert(v.end(), key.begin(), key.end());
    return v;
  }

  sim::SimBus bus;
  sim::SimReader reader;
  ManualTicks clock;
  sim::SimPort port{bus, clock};
  TZuvarLib lib{port, clock};
};

const std::vector<uint8_t> Reactivate{cmd::Reactivate};
std::vector<uint8_t> ReadCmd(uint8_t block) { return {cmd::Read, block}; }

TEST_F(CardAccess, TransportSectorOpensAfterTheSystemKeyIsRefused) {
  ASSERT_EQ(Select(), ResultOk);
  Sent();
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 4), ResultOk);
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{Auth(2, 4, SystemKey), Reactivate,
                                                       Auth(2, 4, TransportKey), ReadCmd(4)}));
  EXPECT_EQ(lib.Card.AuthSlot, SlotTransport);
  EXPECT_EQ(lib.Card.AuthFlags, KeyA);
  EXPECT_EQ(lib.Card.AuthSector, 1);

  // Same sector: the open sector is reused. Next sector: a new authentication.
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 5), ResultOk);
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{ReadCmd(5)}));
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 8), ResultOk);
  EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(CardAccess, AllZeroSystemKeyIsNeverOffered) {
  lib.Keys[SlotSystemKeyA].Key = Key6{};
  ASSERT_EQ(Select(), ResultOk);
  Sent();
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 1), ResultOk);
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{Auth(2, 1, TransportKey), ReadCmd(1)}));
}

TEST_F(CardAccess, NoEnabledKeyOpensTheSector) {
  ASSERT_EQ(Select(), ResultOk);
  lib.Card.EnabledSlots = 1u << SlotSystemKeyA;  // the card is still at the transport key
  Sent();
  const uint8_t r = lib.ReadBlock(lib.Ref, 9);
  EXPECT_NE(r, ResultOk);
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{Auth(2, 9, SystemKey), Reactivate}));
  EXPECT_EQ(lib.Card.AuthFlags, 0);
  EXPECT_EQ(lib.Card.AuthSector, 2);
  EXPECT_EQ(lib.Card.Present, 1);
  EXPECT_EQ(lib.Request[0], 9);
}

TEST_F(CardAccess, SelectRecordsTheCardAndIsSkippedWhilePresent) {
  const struct {
    std::vector<uint8_t> uid;
    uint8_t sak;
  } cases[] = {
      {{1, 2, 3, 4}, 0x08}, {{1, 2, 3, 4, 5, 6, 7}, 0x18}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0x08}};
  for (const auto& c : cases) {
    MifareCard card = c.sak == 0x18 ? MifareCard::Fresh4K(c.uid) : MifareCard::Fresh1K(c.uid);
    reader.PlaceCard(card);
    lib.ReleaseCard(lib.Ref);
    ASSERT_EQ(lib.SelectCard(lib.Ref), ResultOk);
    EXPECT_EQ(lib.Card.UidLength, c.uid.size());
    EXPECT_EQ(lib.Card.CardType, c.sak);
    EXPECT_EQ(0, std::memcmp(lib.Card.Uid, c.uid.data(), c.uid.size()));
    EXPECT_EQ(lib.Card.EnabledSlots, 0u);
    Sent();
    lib.Card.EnabledSlots = DefaultSlotMask;
    EXPECT_EQ(lib.SelectCard(lib.Ref), ResultOk);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(lib.Card.EnabledSlots, DefaultSlotMask);
  }
}

TEST_F(CardAccess, NoCardMeansThreeSelectsAndResultSix) {
  reader.RemoveCard();
  EXPECT_EQ(lib.SelectCard(lib.Ref), ResultNoCard);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& c : sent) EXPECT_EQ(c, (std::vector<uint8_t>{cmd::Select, 0}));
  EXPECT_EQ(lib.Card.Present, 0);
}

TEST_F(CardAccess, NonClassicCardIsNeverAuthenticated) {
  reader.PlaceCard(MifareCard::NonClassic({7, 7, 7, 7, 7, 7, 7}));
  ASSERT_EQ(Select(), ResultOk);
  Sent();
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 4), ResultOk);
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{ReadCmd(4)}));
}

TEST_F(CardAccess, FailedReadMakesTheNextAccessReactivateFirst) {
  ASSERT_EQ(Select(), ResultOk);
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 4), ResultOk);
  reader.RemoveCard();
  EXPECT_NE(lib.ReadBlock(lib.Ref, 5), ResultOk);  // fast path, then the read fails
  EXPECT_EQ(lib.Card.Present, 0);
  reader.PlaceCard(MifareCard::Fresh1K({0x1A, 0x2B, 0x3C, 0x4D}));
  Sent();
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 5), ResultOk);
  const auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), Reactivate);
  EXPECT_EQ(sent.back(), ReadCmd(5));

  // A card gone during authentication: the re-activation fails and the result is 6.
  reader.RemoveCard();
  lib.Card.Present = 0;
  EXPECT_EQ(lib.ReadBlock(lib.Ref, 8), ResultNoCard);
  EXPECT_EQ(lib.Card.Present, 0);
}

TEST_F(CardAccess, WriteKeepsTheImageAndTrailerFormsCheckTheirKeys) {
  ASSERT_EQ(Select(), ResultOk);
  uint8_t image[16];
  for (int i = 0; i < 16; ++i) image[i] = static_cast<uint8_t>(0xA0 + i);
  std::memcpy(lib.Request + 1, image, 16);
  ASSERT_EQ(lib.WriteBlock(lib.Ref, 9), ResultOk);
  EXPECT_EQ(0, std::memcmp(lib.Request + 1, image, 16));
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 9), ResultOk);
  EXPECT_EQ(0, std::memcmp(lib.Reply, image, 16));

  // A write whose authentication fails leaves the caller's image for a retry.
  lib.Card.EnabledSlots = 1u << SlotSystemKeyA;
  lib.Card.AuthSector = 0xFF;
  std::memcpy(lib.Request + 1, image, 16);
  EXPECT_NE(lib.WriteBlock(lib.Ref, 13), ResultOk);
  EXPECT_EQ(0, std::memcmp(lib.Request + 1, image, 16));
  lib.Card.EnabledSlots = DefaultSlotMask;

  // Form 0 needs key A, form 1 key A and key B; a refusal sends nothing.
  Sent();
  std::memset(lib.Request + 1, 0, 16);
  std::memcpy(lib.Request + 11, SystemKey.data(), 6);
  EXPECT_EQ(lib.WriteTrailer(lib.Ref, 3, 0), ResultKeyMissing);
  std::memset(lib.Request + 1, 0, 16);
  std::memcpy(lib.Request + 1, SystemKey.data(), 6);
  EXPECT_EQ(lib.WriteTrailer(lib.Ref, 3, 1), ResultKeyMissing);
  EXPECT_TRUE(Sent().empty());

  // Form 0 with key B zero writes key B zero and byte 9 as the caller set it.
  lib.Request[10] = 0xDD;
  ASSERT_EQ(lib.WriteTrailer(lib.Ref, 3, 0), ResultOk);
  const uint8_t* trailer = reader.Card()->Memory.data() + 16 * TrailerBlock(3);
  const uint8_t expected[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF, 0x07,
                                0x80, 0xDD, 0,    0,    0,    0,    0,    0};
  EXPECT_EQ(0, std::memcmp(trailer, expected, 16));
  // The sector now opens with the system key only.
  lib.Card.AuthSector = 0xFF;
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 12), ResultOk);
  EXPECT_EQ(lib.Card.AuthSlot, SlotSystemKeyA);
}

TEST_F(CardAccess, ReaderHeldKeysAreOfferedByIndexMask) {
  // Slot 7 names reader key 9 as key B, slot 8 reader key 3 as key A.
  for (int i = 0; i < 6; ++i) reader.ReaderKeys[3][i] = 0xFF;
  lib.Keys[7].Flags = KeyB | InReader | 9;
  lib.Keys[8].Flags = KeyA | InReader | 3;
  ASSERT_EQ(Select(), ResultOk);
  lib.Card.EnabledSlots = (1u << 7) | (1u << 8);
  Sent();
  ASSERT_EQ(lib.ReadBlock(lib.Ref, 4), ResultOk);
  const std::vector<uint8_t> maskB{cmd::Auth, 1, 4, 0x00, 0x02, 0, 0, 0, 0};  // bit 9
  const std::vector<uint8_t> maskA{cmd::Auth, 0, 4, 0x08, 0x00, 0, 0, 0, 0};  // bit 3
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{maskB, Reactivate, maskA, ReadCmd(4)}));
  EXPECT_EQ(lib.Card.AuthSlot, 8);
  EXPECT_EQ(lib.Card.AuthFlags, 0x60);
}

// The four phases in their order: reader-held keys B then A, then the slots' own keys B
// then A. A sector whose key B (not readable, access 7F 07 88) is the system key opens in
// phase 3, before the system key A (the wrong one here) is offered in phase 4.
TEST_F(CardAccess, KeysAreOfferedReaderBThenReaderAThenOwnBThenOwnA) {
  const Key6 other{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  const std::vector<uint8_t> keyBAccess{0x7F, 0x07, 0x88};
  std::vector<uint8_t> trailer(other.begin(), other.end());
  trailer.insert(trailer.end(), keyBAccess.begin(), keyBAccess.end());
  trailer.push_back(0x69);
  trailer.insert(trailer.end(), SystemKey.begin(), SystemKey.end());
  std::memcpy(reader.Card()->Memory.data() + 16 * 7, trailer.data(), 16);
  lib.Keys[7].Flags = KeyB | InReader | 9;
  lib.Keys[8].Flags = KeyA | InReader | 3;
  ASSERT_EQ(Select(), ResultOk);
  lib.Card.EnabledSlots = (1u << SlotSystemKeyA) | (1u << SlotSystemKeyB) | (1u << 7) | (1u << 8);
  Sent();

  ASSERT_EQ(lib.ReadBlock(lib.Ref, 4), ResultOk);

  const std::vector<uint8_t> maskB{cmd::Auth, 1, 4, 0x00, 0x02, 0, 0, 0, 0};
  const std::vector<uint8_t> maskA{cmd::Auth, 0, 4, 0x08, 0x00, 0, 0, 0, 0};
  EXPECT_EQ(Sent(), (std::vector<std::vector<uint8_t>>{maskB, Reactivate, maskA, Reactivate,
                                                       Auth(3, 4, SystemKey), ReadCmd(4)}));
  EXPECT_EQ(lib.Card.AuthSlot, SlotSystemKeyB);
  EXPECT_EQ(lib.Card.AuthFlags, KeyB);

  // Nothing opens it: every phase is tried once, in order, own key A last.
  lib.Keys[SlotSystemKeyB].Key = other;
  lib.Card.Present = 0;
  ASSERT_EQ(Select(), ResultOk);
  lib.Card.EnabledSlots = (1u << SlotSystemKeyA) | (1u << SlotSystemKeyB) | (1u << 7) | (1u << 8);
  Sent();
  EXPECT_NE(lib.ReadBlock(lib.Ref, 4), ResultOk);
  std::vector<uint8_t> modes;
  for (const auto& c : Sent())
    if (c[0] == cmd::Auth) modes.push_back(c[1]);
  EXPECT_EQ(modes, (std::vector<uint8_t>{1, 0, 3, 2}));
}

}  // namespace
}  // namespace tarvik
