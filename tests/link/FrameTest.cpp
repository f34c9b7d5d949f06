// The frame codec: byte-exact frames, the FCS-16 and the escaping of every field.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "ScriptedPort.h"
#include "link/Frame.h"

namespace tarvik {
namespace {

using test::Bytes;
using test::Frame;
using test::operator+;

// FcsOver returns the running value, and a frame carries its complement: for 01 00 the running
// value is 0xE960 and the FCS sent is 0x169F. The cast drops the high bits that ~ sets after
// promotion to int.
uint16_t SentFcs(const Bytes& data) {
  return static_cast<uint16_t>(~FcsOver(data.data(), data.size()));
}

// What the receiver holds once a stream has ended; content still includes the two FCS bytes.
struct Decoded {
  bool closed = false;
  Bytes content;
  uint16_t fcs = 0;
};

// Each byte overwrites closed, so it tells whether the last byte of the stream completed a frame.
// A stream must therefore end with the frame's end byte to count as closed.
Decoded Receive(const Bytes& bytes) {
  FrameReceiver rx;
  Decoded d;
  for (uint8_t b : bytes) d.closed = rx.Feed(b);
  d.content.assign(rx.Data(), rx.Data() + rx.Length());
  d.fcs = rx.Fcs();
  return d;
}

TEST(Frame, WorkedExamplesByteForByte) {
  struct Case {
    uint8_t sequence, command;
    Bytes payload, wire;
  };
  // On the wire the FCS goes low byte first. In the last case it is 0x71FF, so the low byte FF
  // becomes FF 00 and 71 follows as it is.
  const Case cases[] = {
      {1, 0, {}, {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE}},
      {3, 1, {0x02, 0x07}, {0xFD, 0x03, 0x01, 0x02, 0x07, 0xC0, 0xC4, 0xFE}},
      {5, 0, {}, {0xFD, 0x05, 0x00, 0xFF, 0x00, 0x71, 0xFE}},  // FCS low byte 0xFF escaped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.sequence});
    EXPECT_EQ(Frame(c.sequence, c.command, c.payload), c.wire);
  }
  EXPECT_EQ(FcsOver(Bytes{0x01, 0x00}.data(), 2), 0xE960);
  const Bytes received{0x01, 0x00, 0x9F, 0x16};
  // Running the FCS over the content and its own two FCS bytes ends on a constant, so a receiver
  // can check a frame without separating the FCS from the data.
  EXPECT_EQ(FcsOver(received.data(), received.size()), FcsGood);
}

TEST(Frame, FcsIsCrc16X25) {
  const std::string check = "123456789";
  // 0x906E is the well-known check value of CRC-16/X-25 for these nine digits.
  EXPECT_EQ(SentFcs(Bytes(check.begin(), check.end())), 0x906E);
}

// An independent implementation: Debian's python3-crcmod.
TEST(Frame, FcsAgreesWithCrcmodOnRandomPayloads) {
  // The fixed seed gives the same payloads on every run.
  std::mt19937 rng(20240601);
  std::vector<Bytes> payloads{{0x01, 0x00}};
  for (int i = 0; i < 6; ++i) {
    // From 1 to 60 bytes, never 0: an empty payload would vanish from the command line and leave
    // one checksum too few.
    Bytes p(static_cast<size_t>(rng() % 60 + 1));
    for (auto& b : p) b = static_cast<uint8_t>(rng());
    payloads.push_back(p);
  }
  std::string command =
      "/usr/bin/python3 -c \"import sys, crcmod.predefined as p; f = p.mkCrcFun('x-25'); "
      "print(' '.join('%04x' % f(bytes.fromhex(a)) for a in sys.argv[1:]))\"";
  for (const Bytes& p : payloads) {
    command += ' ';
    for (uint8_t b : p) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      command += hex;
    }
  }
  command += " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  // A missing interpreter or module ends in a failed exit status or no output, and the test is
  // then skipped, not failed.
  if (pclose(pipe) != 0 || out.empty()) GTEST_SKIP() << "python3-crcmod is not installed";

  std::string expected;
  for (const Bytes& p : payloads) {
    char hex[6];
    std::snprintf(hex, sizeof hex, "%04x ", SentFcs(p));
    expected += hex;
  }
  // Python's print puts spaces only between the values and ends with a newline, so the last
  // trailing space is turned into one.
  expected.back() = '\n';
  EXPECT_EQ(out, expected);
  // The first payload is the fixed 01 00, whose FCS is known from the worked examples; this
  // catches both sides being wrong alike.
  EXPECT_EQ(out.substr(0, 4), "169f");
}

// Every field, FCS bytes included, is escaped exactly when it is FD, FE or FF; the
// receiver gets back every value once and ends on the good residue.
TEST(Frame, EscapesEveryFieldAndRoundTrips) {
  for (int sequence = 0; sequence < 256; ++sequence) {
    // The second payload holds the three values that need escaping, then FC just below them, which
    // must go out unchanged.
    for (const Bytes& payload : {Bytes{}, Bytes{0xFD, 0xFE, 0xFF, 0xFC, 0x00}}) {
      const auto seq = static_cast<uint8_t>(sequence);
      const Bytes wire = Frame(seq, 0x2A, payload);
      Bytes content{seq, 0x2A};
      content.insert(content.end(), payload.begin(), payload.end());
      const uint16_t fcs = SentFcs(content);
      content.push_back(static_cast<uint8_t>(fcs & 0xFF));
      content.push_back(static_cast<uint8_t>(fcs >> 8));

      Bytes expected{FrameStart};
      for (uint8_t v : content) {
        if (v >= 0xFD) {
          expected.push_back(FrameEscape);
          // FD is sent as FF 02, FE as FF 01 and FF as FF 00, so no escaped byte looks like a
          // start or an end.
          expected.push_back(static_cast<uint8_t>(0xFF - v));
        } else {
          expected.push_back(v);
        }
      }
      expected.push_back(FrameEnd);
      ASSERT_EQ(wire, expected) << "sequence " << sequence;

      const Decoded d = Receive(wire);
      ASSERT_TRUE(d.closed);
      EXPECT_EQ(d.content, content);
      EXPECT_EQ(d.fcs, FcsGood);
    }
  }
  // The cases worth naming: sequence numbers that need escaping, and the wrap to 0.
  const auto head = [](uint8_t sequence, size_t n) {
    const Bytes wire = Frame(sequence, 0);
    return Bytes(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(n));
  };
  EXPECT_EQ(head(253, 3), (Bytes{0xFD, 0xFF, 0x02}));
  EXPECT_EQ(head(254, 3), (Bytes{0xFD, 0xFF, 0x01}));
  EXPECT_EQ(head(255, 3), (Bytes{0xFD, 0xFF, 0x00}));
  EXPECT_EQ(head(0, 2), (Bytes{0xFD, 0x00}));
}

TEST(Frame, BuildRefusesWhatDoesNotFit) {
  const Bytes payload(300, 0xFF);  // 600 bytes escaped
  uint8_t out[FrameBufferSize];
  EXPECT_EQ(BuildFrame(1, 82, payload.data(), payload.size(), out, sizeof out), 0u);
  // Ten bytes of FF take 20 when escaped, so with start, sequence, command, FCS and end the frame
  // needs at least 26 bytes and cannot fit in 6.
  EXPECT_EQ(BuildFrame(1, 82, payload.data(), 10, out, 6), 0u);
}

TEST(FrameReceiver, FramingErrors) {
  const Bytes good = Frame(7, 81, {1, 2, 3});
  struct Case {
    const char* name;
    Bytes stream;
    bool closes;
  };
  // After FF only 00 to 02 are valid, so 03, 09 and the end byte FE each drop the frame, and a
  // later FE closes nothing. The next FD starts afresh, even straight after noise.
  const Case cases[] = {
      {"noise before the start", Bytes{0x00, 0xFE, 0x13, 0xFF, 0x05} + good, true},
      {"second start discards what came before", Bytes{0xFD, 0x07, 0x51, 0x99} + good, true},
      {"FF 03 drops the frame", Bytes{0xFD, 0x07, 0xFF, 0x03, 0x51, 0xFE}, false},
      {"FF FE drops the frame", Bytes{0xFD, 0x07, 0xFF, 0xFE}, false},
      {"a bad escape, then the next start", Bytes{0xFD, 0x07, 0xFF, 0x09} + good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = Receive(c.stream);
    EXPECT_EQ(d.closed, c.closes);
    // For a dropped frame only closed is checked, as what the receiver still holds then is not
    // part of the rule.
    if (c.closes) {
      EXPECT_EQ(d.content, Bytes(Receive(good).content));
      EXPECT_EQ(d.fcs, FcsGood);
    }
  }
}

TEST(FrameReceiver, HoldsAtMost512Bytes) {
  for (size_t length : {size_t{512}, size_t{513}}) {
    Bytes stream{FrameStart};
    // 0x11 needs no escaping, so the bytes sent equal the bytes stored; the 513th makes the
    // receiver give up the frame, and the end byte no longer closes it.
    stream.insert(stream.end(), length, 0x11);
    stream.push_back(FrameEnd);
    const Decoded d = Receive(stream);
    EXPECT_EQ(d.closed, length == 512) << length;
  }
}

}  // namespace
}  // namespace tarvik
