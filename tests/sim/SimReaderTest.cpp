// The simulated reader's side of the protocol, driven through SimPort with raw frames, so
// that a fault in the client cannot hide one in the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "link/Frame.h"
#include "sim/SimPort.h"
#include "sim/SimReader.h"

namespace tarvik::sim {
namespace {

using Bytes = std::vector<uint8_t>;

struct Answer {
  uint8_t Sequence;
  uint8_t Command;
  Bytes Payload;
  // The length test matters as well as the command: other replies can also carry a single byte,
  // such as the key index 9 that an authentication returns.
  bool IsStatus() const { return Command == StatusCommand && Payload.size() == 1; }
};

class SimReaderTest : public ::testing::Test {
 protected:
  // The reader is attached before the port is opened, because opening a number the bus does not
  // know fails. Port and reader both start at 115200, so a test that changes one rate must move
  // the other to be heard.
  void SetUp() override {
    bus.Attach(3, &reader);
    ASSERT_TRUE(port.Open(3));
    port.SetBaudRate(115200);
    reader.PlaceCard(MifareCard::Fresh1K({0xDE, 0xAD, 0xBE, 0xEF}));
  }

  void Send(uint8_t seq, uint8_t command, const Bytes& payload = {}) {
    uint8_t frame[FrameBufferSize];
    const size_t n = BuildFrame(seq, command, payload.data(), payload.size(), frame, sizeof frame);
    ASSERT_NE(n, 0u);
    ASSERT_TRUE(port.Write(frame, n));
  }
  // The next well-formed frame on the port; nothing once the port times out.
  std::optional<Answer> Next() {
    // A new receiver for each call drops a half-received frame at the timeout. Bytes after a
    // complete frame stay in the port, so calling again yields the next reply.
    FrameReceiver rx;
    uint8_t b;
    while (port.ReadByte(b) == ReadResult::Byte) {
      // Sequence, command and two FCS bytes make four, the least for which the payload range below
      // is not reversed. A frame of five leaves one payload byte. Frames that fail the FCS are
      // skipped and reading goes on.
      if (rx.Feed(b) && rx.Length() >= 4 && rx.Fcs() == FcsGood)
        return Answer{rx.Data()[0], rx.Data()[1],
                      Bytes(rx.Data() + 2, rx.Data() + rx.Length() - 2)};
    }
    return std::nullopt;
  }
  std::optional<Answer> Exchange(uint8_t command, const Bytes& payload = {}) {
    Send(++sequence, command, payload);
    return Next();
  }
  // Status value of the answer, 0 for a normal reply, -1 for none.
  int Result(uint8_t command, const Bytes& payload = {}) {
    auto a = Exchange(command, payload);
    if (!a) return -1;
    // Status replies return before the checks below, since their command is StatusCommand and not
    // the one sent.
    if (a->IsStatus()) return a->Payload[0];
    EXPECT_EQ(a->Sequence, sequence);
    EXPECT_EQ(a->Command, command);
    return 0;
  }
  // The layout is the key kind, the block, then the key: block 4 with six 0xFF bytes gives 02 04
  // FF FF FF FF FF FF.
  static Bytes AuthA(uint8_t block, const Bytes& key) {
    Bytes p(2 + key.size());
    p[0] = 2;
    p[1] = block;
    std::copy(key.begin(), key.end(), p.begin() + 2);
    return p;
  }

  ManualTicks clock;
  SimBus bus;
  SimReader reader{115200};
  // Bus and clock are declared first because the port works on these same objects: it sees readers
  // attached later and moves this clock when a read times out.
  SimPort port{bus, clock};
  uint8_t sequence = 0;
  // Parentheses make six bytes of 0xFF; braces would make the two bytes 6 and 0xFF.
  const Bytes transport = Bytes(6, 0xFF);
};

TEST_F(SimReaderTest, IdentifiesOnlyAtItsOwnRate) {
  reader.SetSerial(0x0001E240);
  reader.SetRate(19200);
  for (uint32_t rate : {115200u, 57600u, 38400u}) {
    port.SetBaudRate(rate);
    EXPECT_EQ(Exchange(0), std::nullopt) << rate;
  }
  port.SetBaudRate(19200);
  auto id = Exchange(0);
  ASSERT_TRUE(id);
  ASSERT_EQ(id->Payload.size(), 40u);
  EXPECT_EQ(id->Payload[21], 28);
  EXPECT_EQ(id->Payload[22], 3);
  EXPECT_EQ(id->Payload[23], 0);
  // The serial number travels low byte first, so 0x0001E240 appears as 40 E2 01 00.
  EXPECT_EQ(Bytes(id->Payload.begin() + 32, id->Payload.begin() + 36),
            (Bytes{0x40, 0xE2, 0x01, 0x00}));

  // Every frame is logged with the client's rate; only the last was heard.
  ASSERT_EQ(reader.Log.size(), 4u);
  EXPECT_EQ(reader.Log[0].Rate, 115200u);
  EXPECT_FALSE(reader.Log[2].Heard);
  EXPECT_TRUE(reader.Log[3].Heard);
}

TEST_F(SimReaderTest, RateSwitchAnswersAtTheOldRateThenMoves) {
  for (bool switches : {true, false}) {
    SCOPED_TRACE(switches);
    reader.SetRate(57600);
    reader.SwitchesRate = switches;
    port.SetBaudRate(57600);
    // The reply is 0 in both rounds, so success alone does not prove that the reader moved. Only
    // the exchange at 115200 below tells the two apart.
    EXPECT_EQ(Result(1, {2, 7}), 0);
    port.SetBaudRate(115200);
    EXPECT_EQ(Exchange(0).has_value(), switches);
    EXPECT_EQ(reader.Rate(), switches ? 115200u : 57600u);
  }
  port.SetBaudRate(reader.Rate());
  EXPECT_EQ(Result(1, {2, 9}), static_cast<int>(status::BadParameter));
}

TEST_F(SimReaderTest, ReaderReadsLikeItsCardAndReportsEachRefusal) {
  // Select reply: ATQA, SAK, UID.
  auto sel = Exchange(69, {0});
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->Payload, (Bytes{0x04, 0x00, 0x08, 0xDE, 0xAD, 0xBE, 0xEF}));

  // Each refusal also halts the card, so the next card command meets silence until command 70
  // wakes it. The order of these calls is therefore part of the test.
  EXPECT_EQ(Result(81, {4}), static_cast<int>(status::ReadRefused));  // not authenticated
  EXPECT_EQ(Result(81, {4}), static_cast<int>(status::CardSilent));   // halted since
  EXPECT_EQ(Result(70), 0);
  EXPECT_EQ(Result(80, AuthA(4, Bytes(6, 0x11))), static_cast<int>(status::AuthRefused));
  EXPECT_EQ(Result(80, AuthA(4, transport)), static_cast<int>(status::CardSilent));
  EXPECT_EQ(Result(70), 0);
  EXPECT_EQ(Result(80, AuthA(4, transport)), 0);

  // The block number and 16 data bytes make the 17-byte payload. The data runs from F0 to FF and
  // so includes the frame marks FD and FE.
  Bytes write{5};
  for (uint8_t i = 0; i < 16; ++i)
    write.push_back(static_cast<uint8_t>(0xF0 + i));  // needs escaping
  int written = 0;
  reader.OnBlockWritten = [&] { ++written; };
  EXPECT_EQ(Result(82, write), 0);
  EXPECT_EQ(written, 1);
  auto block = Exchange(81, {5});
  ASSERT_TRUE(block);
  EXPECT_EQ(block->Payload, Bytes(write.begin() + 1, write.end()));
  EXPECT_EQ(Result(82, {5, 1, 2}), static_cast<int>(status::BadLength));
  EXPECT_EQ(Result(99), static_cast<int>(status::UnknownCommand));

  // Release halts the card; select wakes it again.
  EXPECT_EQ(Result(34), 0);
  EXPECT_TRUE(reader.Card()->Halted());
  EXPECT_TRUE(Exchange(69, {0}).has_value());
  EXPECT_FALSE(reader.Card()->Halted());

  reader.RemoveCard();
  // With no card in the field even the waking commands report NoCard, which keeps absence distinct
  // from the CardSilent of a halted card.
  EXPECT_EQ(Result(69, {0}), static_cast<int>(status::NoCard));
  EXPECT_EQ(Result(70), static_cast<int>(status::NoCard));
}

TEST_F(SimReaderTest, ReaderHeldKeysReportTheIndexThatWorked) {
  std::fill(std::begin(reader.ReaderKeys[2]), std::end(reader.ReaderKeys[2]), 0x11);
  std::fill(std::begin(reader.ReaderKeys[9]), std::end(reader.ReaderKeys[9]), 0xFF);
  // Index 2 (wrong key) is tried first; the reader wakes the card itself for index 9.
  auto a = Exchange(80, {0, 8, 0x04, 0x02, 0, 0, 0, 0});
  ASSERT_TRUE(a);
  ASSERT_FALSE(a->IsStatus());
  EXPECT_EQ(a->Payload, (Bytes{9}));
  // The two bytes after the block are a bit mask of key indexes, lowest bit first: 0x04 in the
  // first is index 2, 0x02 in the second is 8 + 1 = 9. Here only index 2 is left, and its key is
  // wrong.
  EXPECT_EQ(Result(80, {0, 8, 0x04, 0, 0, 0, 0, 0}), static_cast<int>(status::AuthRefused));
  EXPECT_EQ(Result(80, {5, 8, 0, 0, 0, 0, 0, 0}), static_cast<int>(status::BadParameter));
}

TEST_F(SimReaderTest, FramesWithBadChecksumOrAtAnotherRateGetNoAnswer) {
  uint8_t frame[16];
  const size_t n = BuildFrame(1, 0, nullptr, 0, frame, sizeof frame);
  // The byte before the closing mark belongs to the checksum, so the frame keeps its shape and
  // fails on the FCS alone.
  frame[n - 2] ^= 0x01;
  ASSERT_TRUE(port.Write(frame, n));
  EXPECT_EQ(Next(), std::nullopt);
  EXPECT_TRUE(reader.Log.empty());
  // A frame whose first half went at another rate is garbage as a whole.
  const size_t m = BuildFrame(2, 0, nullptr, 0, frame, sizeof frame);
  port.SetBaudRate(9600);
  ASSERT_TRUE(port.Write(frame, 3));
  port.SetBaudRate(115200);
  ASSERT_TRUE(port.Write(frame + 3, m - 3));
  EXPECT_EQ(Next(), std::nullopt);
}

TEST_F(SimReaderTest, ReplyFaultsHitTheNextReplyOnly) {
  struct Case {
    FaultKind kind;
    // What a careful client sees on the faulty exchange: the frames that pass the FCS.
    std::vector<uint8_t> sequencesSeen;  // relative: 0 = this request, 1 = the one before
  };
  for (const Case& c :
       {Case{FaultKind::DropReply, {}}, Case{FaultKind::CorruptByte, {}},
        Case{FaultKind::NoiseBeforeFrame, {0}}, Case{FaultKind::LateReply, {1, 0}}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    reader.Inject({c.kind});
    // Send is used without Exchange because a late reply brings two frames, and the loop must
    // collect them until the port times out.
    Send(++sequence, 0);
    std::vector<uint8_t> seen;
    while (auto a = Next()) seen.push_back(static_cast<uint8_t>(sequence - a->Sequence));
    // The subtraction is cut to eight bits, so it survives wrap-around: request 0 and answer 255
    // give 1. The older reply in the LateReply case answers the closing Result(0) of the round
    // before.
    EXPECT_EQ(seen, c.sequencesSeen);
    EXPECT_EQ(Result(0), 0);  // the fault is spent
  }
}

TEST_F(SimReaderTest, AskAgainDoesNotCarryOutTheCommand) {
  reader.Inject({FaultKind::AskAgain, 2});
  Bytes write{4};
  write.resize(17, 0x5A);
  ASSERT_EQ(Result(80, AuthA(4, transport)), static_cast<int>(status::Again));
  ASSERT_EQ(Result(80, AuthA(4, transport)), static_cast<int>(status::Again));
  ASSERT_EQ(Result(80, AuthA(4, transport)), 0);
  reader.Inject({FaultKind::AskAgain});
  EXPECT_EQ(Result(82, write), static_cast<int>(status::Again));
  EXPECT_EQ(reader.Card()->Memory[4 * 16], 0);
  // The write succeeds without a new authentication, so being asked again cost the card neither
  // its state nor its access.
  EXPECT_EQ(Result(82, write), 0);
  EXPECT_EQ(reader.Card()->Memory[4 * 16], 0x5A);
}

TEST_F(SimReaderTest, CardGoesAfterCountedCardCommandsAndSilentReaderSaysNothing) {
  reader.Inject({FaultKind::CardGoneAfter, 2});
  EXPECT_EQ(Result(0), 0);  // not a card command
  EXPECT_EQ(Result(69, {0}), 0);
  EXPECT_EQ(Result(80, AuthA(4, transport)), 0);
  EXPECT_EQ(Result(81, {4}), static_cast<int>(status::NoCard));
  EXPECT_EQ(reader.Card(), nullptr);

  // Unlike the reply faults, silence is not spent by one exchange; it lasts until ClearFaults.
  reader.Inject({FaultKind::Silent});
  EXPECT_EQ(Result(0), -1);
  EXPECT_EQ(Result(3), -1);
  reader.ClearFaults();
  EXPECT_EQ(Result(0), 0);
}

TEST_F(SimReaderTest, PortsOfTheBusAndVirtualTime) {
  // A null reader makes a port that exists with nothing behind it: it opens and accepts writes,
  // but reads time out.
  bus.Attach(4, nullptr);
  bus.Attach(5, &reader);
  bus.MarkBusy(5);
  SimPort other(bus, clock);
  EXPECT_FALSE(other.Open(3));  // held by `port`
  EXPECT_FALSE(other.Open(5));
  EXPECT_FALSE(other.Open(7));
  ASSERT_TRUE(other.Open(4));
  EXPECT_EQ(other.OpenAttempts, (std::vector<int>{3, 5, 7, 4}));
  uint8_t b;
  const uint32_t t0 = clock.Milliseconds();
  EXPECT_EQ(other.ReadByte(b), ReadResult::Timeout);
  EXPECT_EQ(clock.Milliseconds() - t0, 100u);
  EXPECT_TRUE(other.Write(&b, 1));
  other.Close();
  // A closed port gives Error where an open, quiet one gives Timeout, so a caller can tell them
  // apart.
  EXPECT_EQ(other.ReadByte(b), ReadResult::Error);
  EXPECT_FALSE(other.Write(&b, 1));
}

TEST_F(SimReaderTest, WireTimingChargesBitsAtThePortRateAndTheCardOncePerReply) {
  port.WireTiming = true;
  port.CardDelayMicros = 3000;
  port.SetBaudRate(9600);
  reader.SetRate(9600);
  const uint32_t t0 = clock.Milliseconds();
  Send(1, 81, {1});  // FD 01 51 01 FCS FCS FE: 7 bytes unless the FCS needs escaping
  uint8_t frame[16];
  // The same frame is built again only to learn its length on the wire, escapes included.
  const size_t sent = BuildFrame(1, 81, Bytes{1}.data(), 1, frame, sizeof frame);
  // PendingOutput is tested before each read, so no last read runs into the timeout and adds its
  // 100 ms to the measured time.
  size_t received = 0;
  uint8_t b;
  while (reader.PendingOutput() && port.ReadByte(b) == ReadResult::Byte) ++received;
  // 10 bits a byte at 9600 baud is 1041.67 us; the remainder carries over.
  const uint64_t micros = (sent + received) * 10 * 1000000 / 9600 + 3000;
  // For 14 bytes in all, 14583 us on the wire plus 3000 us for the card make 17583 us, which the
  // clock shows as 17 ms.
  EXPECT_EQ(clock.Milliseconds() - t0, micros / 1000);
}

}  // namespace
}  // namespace tarvik::sim
