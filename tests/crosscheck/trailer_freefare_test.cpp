// The access bytes of both trailer forms, checked against an independent encoder
// (libfreefare's trailer builder, whose access arguments take C1 as the lowest bit).
#include <freefare.h>
#include <gtest/gtest.h>

#include <cstring>

#include "card/Geometry.h"
#include "link/ZuvarLib.h"
#include "sim/SimPort.h"

namespace tarvik {
namespace {

TEST(TrailerForms, AccessBytesMatchAnIndependentEncoder) {
  const struct {
    uint8_t form;
    uint8_t dataBits;     // C1 + 2*C2 + 4*C3 of the three data blocks
    uint8_t trailerBits;  // the same for the trailer
  } forms[] = {{0, 0, 4}, {1, 1, 6}};
  for (const auto& f : forms) {
    sim::SimBus bus;
    sim::SimReader reader;
    bus.Attach(1, &reader);
    reader.PlaceCard(sim::MifareCard::Fresh1K({1, 2, 3, 4}));
    ManualTicks clock;
    sim::SimPort port(bus, clock);
    TZuvarLib lib(port, clock);
    lib.Keys[SlotTransport] = KeySlot{TransportKey, KeyA, 0};
    ASSERT_EQ(lib.SelectCard(lib.Ref), ResultOk);
    lib.Card.EnabledSlots = 1u << SlotTransport;

    MifareClassicKey keyA = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    MifareClassicKey keyB = {0x61, 0x51, 0x41, 0x31, 0x21, 0x11};
    std::memset(lib.Request + 1, 0, 16);
    std::memcpy(lib.Request + 1, keyA, 6);
    lib.Request[10] = 0xDD;
    std::memcpy(lib.Request + 11, keyB, 6);
    ASSERT_EQ(lib.WriteTrailer(lib.Ref, 2, f.form), ResultOk);

    MifareClassicBlock expected;
    mifare_classic_trailer_block(&expected, keyA, f.dataBits, f.dataBits, f.dataBits, f.trailerBits,
                                 0xDD, keyB);
    const uint8_t* written = reader.Card()->Memory.data() + 16 * TrailerBlock(2);
    EXPECT_EQ(0, std::memcmp(written, expected, 16)) << "form " << int(f.form);
  }
  // The forms as the card layouts know them.
  MifareClassicBlock b;
  MifareClassicKey k = {1, 1, 1, 1, 1, 1};
  mifare_classic_trailer_block(&b, k, 0, 0, 0, 4, 0, k);
  EXPECT_EQ(b[6], 0xFF);
  EXPECT_EQ(b[7], 0x07);
  EXPECT_EQ(b[8], 0x80);
  mifare_classic_trailer_block(&b, k, 1, 1, 1, 6, 0, k);
  EXPECT_EQ(b[6], 0x78);
  EXPECT_EQ(b[7], 0x77);
  EXPECT_EQ(b[8], 0x88);
}

}  // namespace
}  // namespace tarvik
