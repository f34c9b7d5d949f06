// A stack of cards beside the in-process reader, on the manual clock: the quick operator's
// swaps happen exactly when due, without a test ever sleeping.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "link/Frame.h"
#include "sim/CardStack.h"
#include "sim/SimPort.h"
#include "sim/SimReader.h"

namespace tarvik::sim {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t NoCardStatus = 6;

class CardStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bus.Attach(3, &reader);
    ASSERT_TRUE(port.Open(3));
    port.SetBaudRate(115200);
  }

  // The reply payload, or the status of a status frame as one byte with `status` set.
  Bytes Exchange(uint8_t command, const Bytes& payload, bool& status) {
    uint8_t frame[FrameBufferSize];
    const size_t n =
        BuildFrame(++sequence, command, payload.data(), payload.size(), frame, sizeof frame);
    EXPECT_TRUE(port.Write(frame, n));
    FrameReceiver rx;
    uint8_t b;
    while (port.ReadByte(b) == ReadResult::Byte) {
      if (rx.Feed(b) && rx.Length() >= 4 && rx.Fcs() == FcsGood) {
        status = rx.Data()[1] == StatusCommand;
        return Bytes(rx.Data() + 2, rx.Data() + rx.Length() - 2);
      }
    }
    ADD_FAILURE() << "no answer to command " << int(command);
    return {};
  }
  // The UID of the card on the reader; empty when there is none.
  Bytes Select() {
    bool status = false;
    const Bytes answer = Exchange(69, {0}, status);
    if (status) {
      EXPECT_EQ(answer, Bytes{NoCardStatus});
      return {};
    }
    return Bytes(answer.begin() + 3, answer.end());
  }
  void Release() {
    bool status = false;
    EXPECT_EQ(Exchange(34, {}, status), Bytes{});
    EXPECT_FALSE(status);
  }
  void WriteBlock4(uint8_t fill) {
    bool status = false;
    Exchange(80, {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, status);
    ASSERT_FALSE(status);
    Bytes write{4};
    write.resize(17, fill);
    Exchange(82, write, status);
    ASSERT_FALSE(status);
  }

  ManualTicks clock;
  SimBus bus;
  SimReader reader{115200};
  SimPort port{bus, clock};
  uint8_t sequence = 0;
  const Bytes firstUid{0x11, 0x22, 0x33, 0xFE};
};

// Released cards go after the swap time and the next comes as long again after; the UIDs
// count up from the first, carrying into the next byte.
TEST_F(CardStackTest, AReleasedCardGoesAndTheNextArrives) {
  CardStack stack(reader, clock, 3, firstUid, false, 300);
  const std::vector<Bytes> uids = {
      {0x11, 0x22, 0x33, 0xFE}, {0x11, 0x22, 0x33, 0xFF}, {0x11, 0x22, 0x34, 0x00}};
  for (const Bytes& uid : uids) {
    SCOPED_TRACE(int(uid.back()));
    ASSERT_EQ(Select(), uid);
    WriteBlock4(uid.back());
    Release();
    // The identification right after the release still finds the card.
    EXPECT_EQ(Select(), uid);
    clock.Advance(299);
    EXPECT_EQ(Select(), uid);
    clock.Advance(1);
    EXPECT_EQ(Select(), Bytes{});
    clock.Advance(299);
    EXPECT_EQ(Select(), Bytes{});
    clock.Advance(1);
  }
  // The stack is used up: the reader stays empty.
  clock.Advance(10000);
  EXPECT_EQ(Select(), Bytes{});
  EXPECT_EQ(stack.Placed(), 3);

  // Each card kept what was written to it.
  const std::vector<MifareCard>& cards = stack.Cards();
  ASSERT_EQ(cards.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cards[i].Uid, uids[i]);
    EXPECT_EQ(cards[i].Memory[4 * 16], uids[i].back());
  }
}

// Without a release, and without a swap time, the card stays however long it waits; the
// standard-input hands still move cards.
TEST_F(CardStackTest, ACardNotReleasedStaysAndHandsStillWork) {
  CardStack swapping(reader, clock, 2, firstUid, true, 0);
  EXPECT_EQ(reader.Card()->Memory.size(), 4096u);
  clock.Advance(60000);
  EXPECT_EQ(Select(), firstUid);
  // An instant operator: gone at the release, the next one there at once.
  Release();
  EXPECT_EQ(Select(), (Bytes{0x11, 0x22, 0x33, 0xFF}));
  // Taken off by hand: with a swap time the next would follow; this stack is used up.
  swapping.Remove();
  EXPECT_EQ(Select(), Bytes{});
}

TEST_F(CardStackTest, WithoutASwapTimeOnlyHandsMoveCards) {
  CardStack stack(reader, clock, 3, firstUid);
  Release();
  clock.Advance(60000);
  EXPECT_EQ(Select(), firstUid);
  WriteBlock4(0xAB);
  // A card from elsewhere takes the stack card's place; the stack keeps that card.
  stack.LetGo();
  reader.PlaceCard(MifareCard::Fresh1K({1, 2, 3, 4}));
  EXPECT_EQ(Select(), (Bytes{1, 2, 3, 4}));
  ASSERT_TRUE(stack.PlaceNext());
  EXPECT_EQ(Select(), (Bytes{0x11, 0x22, 0x33, 0xFF}));
  stack.Remove();
  EXPECT_EQ(Select(), Bytes{});
  EXPECT_EQ(stack.OnReader(), -1);
  ASSERT_TRUE(stack.PlaceNext());
  EXPECT_FALSE(stack.PlaceNext());
  EXPECT_EQ(stack.Cards()[0].Memory[4 * 16], 0xAB);
  std::set<Bytes> distinct;
  for (const MifareCard& card : stack.Cards()) distinct.insert(card.Uid);
  EXPECT_EQ(distinct.size(), 3u);
}

}  // namespace
}  // namespace tarvik::sim
