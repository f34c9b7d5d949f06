// The wire trace in process, against the simulated reader: the lines of the events that
// have no frame (open, rate, time-out, resend, lost reader), and which bytes are keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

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
  // A data block that carries the system key (as a programming card's block does).
  lib.Request[0] = 4;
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
  EXPECT_TRUE(Has(t, "-> seq=06 cmd=52 Write [04 01 02 03 04 ** ** ** ** ** ** 00 00 00 00 00 11]"))
      << t;
  EXPECT_TRUE(Has(t, "<- seq=07 cmd=51 Read [** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** **] ok"))
      << t;
  EXPECT_TRUE(
      Has(t, "-> seq=08 cmd=52 Write [07 ** ** ** ** ** ** FF 07 80 69 ** ** ** ** ** **] sent"))
      << t;
  // A plain read of a data block is not masked.
  lib.Request[0] = 5;
  ASSERT_EQ(lib.Execute(cmd::Read, 1), ResultOk);
  EXPECT_TRUE(
      Has(Text(), "<- seq=09 cmd=51 Read [00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00] ok"));
  std::fclose(file);
}

}  // namespace
}  // namespace tarvik
