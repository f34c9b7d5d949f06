// One framed exchange: what ends it, what it skips, and its two time limits.
#include <gtest/gtest.h>

#include <cstring>

#include "ScriptedPort.h"
#include "link/ZuvarLib.h"

namespace tarvik {
namespace {

using test::Bytes;
using test::Frame;
using test::operator+;

class SendCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameSequence = 9;  // the exchange below goes out with sequence 10
    port.Open(1);
    std::memset(lib.Reply, 0xEE, sizeof lib.Reply);
    lib.ReplyLength = 77;
  }
  static constexpr uint8_t Seq = 10;

  ManualTicks clock;
  test::ScriptedPort port{clock};
  TZuvarLib lib{port, clock};
};

TEST_F(SendCommandTest, RepliesAndWhatIsSkippedOnTheWay) {
  const Bytes good = Frame(Seq, 81, {0xA1, 0xFD, 0xA3});
  Bytes tooLong{0xFD};
  tooLong.insert(tooLong.end(), 520, 0x33);
  tooLong.push_back(0xFE);
  Bytes badFcs = Frame(Seq, 81, {0x99});
  badFcs[3] ^= 0x01;
  struct Case {
    const char* name;
    Bytes stream;
    uint8_t command;
    uint8_t result;
    Bytes reply;  // expected Reply[0..ReplyLength); unchecked when the result is not 0
  };
  const Case cases[] = {
      {"plain reply", good, 81, 0, {0xA1, 0xFD, 0xA3}},
      {"noise first", Bytes{0x00, 0x42, 0xFE} + good, 81, 0, {0xA1, 0xFD, 0xA3}},
      {"second FD restarts", Bytes{0xFD, Seq, 81, 0x77} + good, 81, 0, {0xA1, 0xFD, 0xA3}},
      {"bad escape dropped", Bytes{0xFD, Seq, 0xFF, 0x03, 0xFE} + good, 81, 0, {0xA1, 0xFD, 0xA3}},
      {"3 bytes skipped", Bytes{0xFD, Seq, 81, 0x00, 0xFE} + good, 81, 0, {0xA1, 0xFD, 0xA3}},
      {"bad FCS skipped", badFcs + good, 81, 0, {0xA1, 0xFD, 0xA3}},
      {"previous sequence skipped", Frame(Seq - 1, 81, {0x55}) + good, 81, 0, {0xA1, 0xFD, 0xA3}},
      // The sequence is judged before the command: an old status is no answer either.
      {"previous sequence's status skipped",
       Frame(Seq - 1, 42, {6}) + good,
       81,
       0,
       {0xA1, 0xFD, 0xA3}},
      {"previous sequence's resend request skipped",
       Frame(Seq - 1, 42, {1}) + good,
       81,
       0,
       {0xA1, 0xFD, 0xA3}},
      {"over-long frame dropped", tooLong + good, 81, 0, {0xA1, 0xFD, 0xA3}},
      {"exactly 4 bytes", Frame(Seq, 3), 3, 0, {}},
      {"status 6", Frame(Seq, 42, {6}), 81, 6, {}},
      {"status 241 passed on", Frame(Seq, 42, {241}), 81, 241, {}},
      {"foreign command ends it", Frame(Seq, 80, {1}) + good, 81, 255, {}},
      {"6-byte frame of command 42, asked 42", Frame(Seq, 42, {6, 7}), 42, 0, {6, 7}},
      {"6-byte frame of command 42, asked 0", Frame(Seq, 42, {6, 7}), 0, 255, {}},
      {"silence", {}, 81, 255, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    port.writes.clear();
    port.input.clear();
    port.Queue(c.stream);
    ASSERT_EQ(lib.SendCommand(c.command, 0, 50), c.result);
    EXPECT_EQ(port.writes.size(), 1u);
    if (c.result == 0) {
      ASSERT_EQ(lib.ReplyLength, c.reply.size());
      EXPECT_EQ(Bytes(lib.Reply, lib.Reply + lib.ReplyLength), c.reply);
    } else {
      EXPECT_EQ(lib.ReplyLength, 77u) << "a failed exchange leaves Reply alone";
    }
  }
}

TEST_F(SendCommandTest, SendsTheRequestPayloadWithTheNextSequence) {
  lib.Request[0] = 5;
  port.Queue(Frame(Seq, 81, Bytes(16, 0x5A)));
  ASSERT_EQ(lib.SendCommand(81, 1, 50), 0);
  EXPECT_EQ(port.writes.at(0), Frame(Seq, 81, {5}));
  EXPECT_EQ(FrameSequence, Seq);

  FrameSequence = 255;
  port.Queue(Frame(0, 3));
  EXPECT_EQ(lib.SendCommand(3, 0, 10), 0);
  EXPECT_EQ(port.writes.at(1), Frame(0, 3));
}

TEST_F(SendCommandTest, StatusZeroLeavesReplyAlone) {
  port.Queue(Frame(Seq, 42, {0}));
  EXPECT_EQ(lib.SendCommand(81, 0, 50), 0);
  EXPECT_EQ(lib.ReplyLength, 77u);
  EXPECT_EQ(lib.Reply[0], 0xEE);
}

TEST_F(SendCommandTest, StatusOneGetsExactlyOneResend) {
  port.Queue(Frame(Seq, 42, {1}));
  port.OnWrite = [&](const Bytes&, size_t n) {
    if (n == 2) port.Queue(Frame(Seq, 69, {0x44, 0x00}));
  };
  EXPECT_EQ(lib.SendCommand(69, 0, 50), 0);
  ASSERT_EQ(port.writes.size(), 2u);
  EXPECT_EQ(port.writes[1], port.writes[0]) << "same frame, same sequence";

  SetUp();
  port.writes.clear();
  port.OnWrite = [&](const Bytes&, size_t) { port.Queue(Frame(Seq, 42, {1})); };
  EXPECT_EQ(lib.SendCommand(69, 0, 50), 255);
  EXPECT_EQ(port.writes.size(), 2u);
}

TEST_F(SendCommandTest, PortFailuresAre255) {
  port.WriteFails = true;
  port.Queue(Frame(Seq, 0));
  EXPECT_EQ(lib.SendCommand(0, 0, 10), 255);

  SetUp();
  port.WriteFails = false;
  port.input.clear();
  port.ReadError = true;
  EXPECT_EQ(lib.SendCommand(0, 0, 10), 255);

  SetUp();
  EXPECT_EQ(lib.SendCommand(82, 600, 50), 255) << "a payload larger than Request";
}

// A line that keeps sending bytes never holds the exchange past its limit, counted from
// the write: 10 x factor ms outside a frame, 40 x factor ms inside one.
TEST_F(SendCommandTest, TimeLimitsFromTheWrite) {
  struct Case {
    const char* name;
    Bytes lead;
    uint8_t endless;
    uint8_t factor;
    uint32_t msPerByte;
    uint32_t limitMs;
  };
  const Case cases[] = {
      {"idle noise, factor 10", {}, 0x00, 10, 1, 100},
      {"idle noise, factor 50", {}, 0x00, 50, 4, 500},
      {"inside a frame, factor 10", {0xFD}, 0x11, 10, 1, 400},
      {"inside a frame, factor 50", {0xFD}, 0x11, 50, 4, 2000},
      {"escape pending counts as inside", {0xFD, 0xFF, 0x00}, 0x11, 10, 1, 400},
      // 512 bytes collected by 513 ms, the next one abandons the frame: Idle again
      {"over-long frame falls back to the idle limit", {0xFD}, 0x11, 50, 1, 514},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    port.input.clear();
    port.Queue(c.lead);
    port.Endless = c.endless;
    port.MsPerByte = c.msPerByte;
    const uint32_t start = clock.Milliseconds();
    EXPECT_EQ(lib.SendCommand(0, 0, c.factor), 255);
    EXPECT_EQ(clock.Milliseconds() - start, c.limitMs);
  }
}

TEST_F(SendCommandTest, TheFrameLimitAppliesOnceAFrameHasStarted) {
  // 98 noise bytes at 1 ms each, then a reply that ends past 100 ms: accepted, because
  // once its FD has come the 400 ms limit applies.
  port.MsPerByte = 1;
  port.Queue(Bytes(98, 0x00) + Frame(Seq, 0, Bytes(30, 0x01)));
  EXPECT_EQ(lib.SendCommand(0, 0, 10), 0);
}

TEST_F(SendCommandTest, TickCounterWrapIsNotATimeOut) {
  clock.Set(0xFFFFFFF0u);
  port.MsPerByte = 5;
  port.Queue(Frame(Seq, 0, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(lib.SendCommand(0, 0, 10), 0);
  EXPECT_LT(clock.Milliseconds(), 0x100u);
}

TEST_F(SendCommandTest, ResendStartsTheClockAfresh) {
  port.MsPerByte = 15;  // status frame (7 bytes) arrives at 105 ms: within the frame limit
  port.Queue(Frame(Seq, 42, {1}));
  port.OnWrite = [&](const Bytes&, size_t n) {
    if (n == 2) port.Queue(Bytes{0x00, 0x00} + Frame(Seq, 0));  // idle bytes at 15, 30 ms
  };
  EXPECT_EQ(lib.SendCommand(0, 0, 10), 0);
  EXPECT_EQ(port.writes.size(), 2u);
}

}  // namespace
}  // namespace tarvik
