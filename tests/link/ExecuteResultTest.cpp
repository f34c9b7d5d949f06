// Execute on an open port: repetitions, the mapping of reader statuses, the failure count.
#include <gtest/gtest.h>

#include "ScriptedPort.h"
#include "link/ZuvarLib.h"

namespace tarvik {
namespace {

using test::Bytes;
using test::Frame;

class ExecuteResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameSequence = 0;
    FailedCommands = 0;
    port.Open(3);
    lib.PortNumber = 3;
  }
  // Answers every frame with a status frame carrying `status` (none when negative).
  void AnswerWith(int status) {
    port.OnWrite = [this, status](const Bytes& frame, size_t) {
      if (status >= 0) port.Queue(Frame(frame[1], 42, {static_cast<uint8_t>(status)}));
    };
  }

  ManualTicks clock;
  test::ScriptedPort port{clock};
  TZuvarLib lib{port, clock};
};

TEST_F(ExecuteResultTest, ReaderStatusesAreMappedAndNeverRepeated) {
  struct Case {
    uint8_t status, result;
  };
  for (Case c : {Case{6, 6}, Case{7, 6}, Case{85, 0}, Case{0, 0}, Case{8, 8}, Case{240, 240}}) {
    SCOPED_TRACE(int{c.status});
    port.writes.clear();
    FailedCommands = 2;
    AnswerWith(c.status);
    EXPECT_EQ(lib.Execute(cmd::Read, 1), c.result);
    EXPECT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(FailedCommands, 0u);
  }
}

TEST_F(ExecuteResultTest, LinkFailuresAreSentFourTimesAndCounted) {
  for (int status : {-1, 241}) {
    SCOPED_TRACE(status);
    port.writes.clear();
    FailedCommands = 0;
    AnswerWith(status);
    EXPECT_EQ(lib.Execute(cmd::Read, 1), status < 0 ? 255 : 241);
    EXPECT_EQ(port.writes.size(), 4u);
    EXPECT_EQ(FailedCommands, 1u);
    EXPECT_TRUE(port.IsOpen());
  }
}

// The fifth failing call in a row closes the port and finds the reader again; the command
// then goes out once more only: the four sends of the call are not counted afresh.
TEST_F(ExecuteResultTest, AReconnectionInsideOneCallSendsTheCommandOnceMore) {
  port.OnlyCom = 3;
  Bytes identity(40, 0);
  identity[21] = 28;
  identity[22] = 3;
  int reads = 0;
  port.OnWrite = [&](const Bytes& frame, size_t) {
    const uint8_t command = frame[2];
    if (command == cmd::Identify) port.Queue(Frame(frame[1], 0, identity));
    if (command == cmd::Release) port.Queue(Frame(frame[1], cmd::Release));
    reads += command == cmd::Read;  // never answered
  };
  FailedCommands = 4;

  EXPECT_EQ(lib.Execute(cmd::Read, 1), ResultLinkFailure);

  EXPECT_EQ(reads, 4 + 1);
  EXPECT_EQ(port.closes, 1);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(FailedCommands, 1u);
}

TEST_F(ExecuteResultTest, UnusablePayloadLengthSendsNothing) {
  for (int32_t length : {-1, 513}) {
    EXPECT_EQ(lib.Execute(cmd::Write, length), 255);
    EXPECT_TRUE(port.writes.empty());
  }
}

// Only a 40-byte identification with 28, 3, 0 at 21..23 is a reader of this kind.
TEST(Identification, ReplyBytesThatMakeAReader) {
  struct Case {
    size_t at;
    uint8_t value;
    bool reader;
  };
  for (Case c : {Case{0, 0x77, true}, Case{24, 0x77, true}, Case{21, 0x1D, false},
                 Case{22, 4, false}, Case{23, 1, false}}) {
    SCOPED_TRACE(c.at);
    FrameSequence = 0;
    ManualTicks clock;
    test::ScriptedPort port{clock};
    port.OnlyCom = 7;
    Bytes identity(40, 0);
    identity[21] = 28;
    identity[22] = 3;
    identity[c.at] = c.value;
    port.OnWrite = [&](const Bytes& frame, size_t) {
      port.Queue(frame[2] == cmd::Identify ? Frame(frame[1], 0, identity)
                                           : Frame(frame[1], frame[2]));
    };
    TZuvarLib lib{port, clock};
    lib.PortNumber = 7;
    EXPECT_EQ(lib.Execute(cmd::Identify, 0), c.reader ? ResultOk : ResultLinkFailure);
    EXPECT_EQ(port.IsOpen(), c.reader);
    port.Close();
  }
}

}  // namespace
}  // namespace tarvik
