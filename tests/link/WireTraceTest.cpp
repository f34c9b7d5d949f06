// The wire trace in process, against the simulated reader: the lines of the events that
// have no frame (open, rate, time-out, resend, lost reader), and which bytes are keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/ProgrammingBlocks.h"
#include "link/ZuvarLib.h"
#include "sim/SimPort.h"

namespace tarvik {
namespace {

constexpr Key6 SystemKey{0x9E, 0x24, 0xB7, 0x31, 0xC8, 0x6D};

class WireTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FailedCommands = 0;
    FrameSequence = 0;
    bus.Attach(2, &reader);
    reader.PlaceCard(sim::MifareCard::Fresh1K({1, 2, 3, 4}));
    lib.Trace = &trace;
  }
  void TearDown() override { lib.Trace = nullptr; }

  // Everything traced since the last look.
  std::string Text() {
    std::fflush(file);
    std::string all;
    std::rewind(file);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;) all.append(buf, n);
    std::string fresh = all.substr(seen);
    seen = all.size();
    std::fseek(file, 0, SEEK_END);
    return fresh;
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  std::FILE* file = std::tmpfile();
  size_t seen = 0;
  WireTrace trace{file};
  ManualTicks clock;
  sim::SimBus bus;
  sim::SimReader reader;
  sim::SimPort port{bus, clock};
  TZuvarLib lib{port, clock};
};

TEST_F(WireTraceTest, OpensRatesResendsTimeOutsAndALostReader) {
  ASSERT_EQ(lib.Execute(cmd::Identify, 0), ResultOk);
  std::string t = Text();
  EXPECT_TRUE(Has(t, " COM1 - open failed\n")) << t;
  EXPECT_TRUE(Has(t, " COM2 - open\n")) << t;
  EXPECT_TRUE(Has(t, " COM2 115200 rate 115200\n")) << t;
  EXPECT_TRUE(Has(t, " COM2 115200 -> seq=01 cmd=00 Identify [] sent\n")) << t;
  EXPECT_TRUE(Has(t, " COM2 115200 <- seq=01 cmd=00 Identify [")) << t;

  reader.Inject({sim::FaultKind::AskAgain});
  ASSERT_EQ(lib.Execute(cmd::Release, 0), ResultOk);
  t = Text();
  EXPECT_TRUE(Has(t, "-> seq=04 cmd=22 Release [] sent\n")) << t;
  EXPECT_TRUE(Has(t, "<- seq=04 cmd=2A Status [01] again\n")) << t;
  EXPECT_TRUE(Has(t, "-> seq=04 cmd=22 Release [] resent\n")) << t;
  EXPECT_TRUE(Has(t, "<- seq=04 cmd=22 Release [] ok\n")) << t;

  reader.Inject({sim::FaultKind::Silent});
  for (int call = 0; call < 5; ++call) lib.Execute(cmd::Release, 0);
  t = Text();
  EXPECT_TRUE(Has(t, " COM2 115200 timeout\n")) << t;
  EXPECT_TRUE(Has(t, " Lost reader\n")) << t;
  EXPECT_TRUE(Has(t, " No reader\n")) << t;
  std::fclose(file);
}

TEST_F(WireTraceTest, KeyBytesAreMaskedWhereverTheyTravel) {
  ASSERT_EQ(lib.Execute(cmd::Identify, 0), ResultOk);
  lib.Keys[SlotSystemKeyA].Key = SystemKey;
  Text();
  // Authentication with a key (mode 2), block 4.
  const uint8_t auth[8] = {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  lib.Request[0] = 0;
  ASSERT_EQ(lib.Execute(cmd::Select, 1), ResultOk);
  std::memcpy(lib.Request, auth, sizeof auth);
  ASSERT_EQ(lib.Execute(cmd::Auth, 8), ResultOk);
  // A data block that carries the system key where no layout puts a key.
  lib.Request[0] = 5;
  const uint8_t data[16] = {1, 2, 3, 4, 0x9E, 0x24, 0xB7, 0x31, 0xC8, 0x6D, 0, 0, 0, 0, 0, 0x11};
  std::memcpy(lib.Request + 1, data, 16);
  ASSERT_EQ(lib.Execute(cmd::Write, 17), ResultOk);
  // The trailer read back (transport access: key B readable), then written.
  lib.Request[0] = 7;
  ASSERT_EQ(lib.Execute(cmd::Read, 1), ResultOk);
  const uint8_t trailer[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF, 0x07,
                               0x80, 0x69, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
  lib.Request[0] = 7;
  std::memcpy(lib.Request + 1, trailer, 16);
  ASSERT_EQ(lib.Execute(cmd::Write, 17), ResultOk);

  const std::string t = Text();
  EXPECT_TRUE(Has(t, "-> seq=05 cmd=50 Auth [02 04 ** ** ** ** ** **] sent\n")) << t;
  EXPECT_TRUE(Has(t, "-> seq=06 cmd=52 Write [05 01 02 03 04 ** ** ** ** ** ** 00 00 00 00 00 11]"))
      << t;
  EXPECT_TRUE(Has(t, "<- seq=07 cmd=51 Read [** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** **] ok"))
      << t;
  EXPECT_TRUE(
      Has(t, "-> seq=08 cmd=52 Write [07 ** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** **] sent"))
      << t;
  // A plain read of a data block is not masked.
  lib.Request[0] = 6;
  ASSERT_EQ(lib.Execute(cmd::Read, 1), ResultOk);
  EXPECT_TRUE(
      Has(Text(), "<- seq=09 cmd=51 Read [00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00] ok"));
  std::fclose(file);
}

// Key material is found by where it stands, not by being a key this desk knows: here the
// desk holds no key at all, the card carries one it has never seen (a programming card made
// at another desk, a trailer of another installation), and a damaged or stray reply is
// masked whole, since its layout is not known.
TEST_F(WireTraceTest, KeyMaterialIsMaskedByWhereItStands) {
  constexpr Key6 Foreign{0x3B, 0x8E, 0x51, 0xD7, 0x0C, 0xA4};
  const std::vector<uint8_t> config{0x00, 0x01, 0x83, 0x00, 0x01, 0x18, 0x01, 0x50,
                                    0x00, 0x00, 0x3B, 0x8E, 0x51, 0xD7, 0x0C, 0xA4};
  // The layout the mask relies on: a programming card's system key in block 4, bytes 10..15.
  ASSERT_EQ(ConfigBlockNumber, 4);
  ASSERT_EQ(ConfigBlock::Decode(config.data()).SystemKey, Foreign);
  sim::MifareCard card = sim::MifareCard::Fresh1K({1, 2, 3, 4});
  for (int i = 0; i < 16; ++i) card.Memory[5 * 16 + i] = static_cast<uint8_t>(0xA0 + i);
  reader.PlaceCard(card);
  ASSERT_EQ(lib.Execute(cmd::Identify, 0), ResultOk);
  lib.Request[0] = 0;
  ASSERT_EQ(lib.Execute(cmd::Select, 1), ResultOk);

  auto with = [](uint8_t first, const std::vector<uint8_t>& rest) {
    std::vector<uint8_t> all{first};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const std::vector<uint8_t> trailer{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07,
                                     0x80, 0x69, 0x3B, 0x8E, 0x51, 0xD7, 0x0C, 0xA4};
  const std::string allMasked = "[** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **]";
  struct Exchange {
    const char* What;
    std::optional<sim::FaultKind> Fault;
    uint8_t Command;
    std::vector<uint8_t> Payload;
    std::string Line;  // what the trace holds, from the command code on
  };
  const Exchange exchanges[] = {
      {"authentication",
       {},
       cmd::Auth,
       {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "cmd=50 Auth [02 04 ** ** ** ** ** **] sent\n"},
      {"configuration block written",
       {},
       cmd::Write,
       with(4, config),
       "cmd=52 Write [04 00 01 83 00 01 18 01 50 00 00 ** ** ** ** ** **] sent\n"},
      {"configuration block read",
       {},
       cmd::Read,
       {4},
       "cmd=51 Read [00 01 83 00 01 18 01 50 00 00 ** ** ** ** ** **] ok\n"},
      {"trailer written",
       {},
       cmd::Write,
       with(7, trailer),
       "cmd=52 Write [07 ** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** **] sent\n"},
      {"trailer read",
       {},
       cmd::Read,
       {7},
       "cmd=51 Read [** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** **] ok\n"},
      {"reply failing its FCS",
       sim::FaultKind::CorruptByte,
       cmd::Read,
       {5},
       "cmd=51 Read " + allMasked + " ignored: bad FCS\n"},
      {"reply to an earlier request",
       sim::FaultKind::LateReply,
       cmd::Read,
       {5},
       "cmd=51 Read " + allMasked + " ignored: late\n"},
      {"data block, in clear",
       {},
       cmd::Read,
       {5},
       "cmd=51 Read [A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF] ok\n"},
  };
  Text();
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(e.What);
    if (e.Fault) reader.Inject({*e.Fault});
    std::memcpy(lib.Request, e.Payload.data(), e.Payload.size());
    EXPECT_EQ(lib.Execute(e.Command, static_cast<int32_t>(e.Payload.size())), ResultOk);
    const std::string t = Text();
    EXPECT_TRUE(Has(t, e.Line)) << t;
    EXPECT_FALSE(Has(t, "3B 8E 51 D7 0C A4")) << t;
  }
  std::fclose(file);
}

}  // namespace
}  // namespace tarvik
