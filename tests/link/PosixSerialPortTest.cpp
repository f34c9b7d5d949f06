// The termios port on real pseudo-terminals: how COM numbers resolve, exclusivity, the
// line settings, and a whole card exchange with the simulator on the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "link/ZuvarLib.h"
#include "link/posix/PosixSerialPort.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

using test::SimProcess;
using test::TempDir;

class Pty {
 public:
  Pty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
};

class PosixPortTest : public ::testing::Test {
 protected:
  void Link(int com, const std::string& target) {
    ASSERT_EQ(symlink(target.c_str(), (dir.Path() + "/COM" + std::to_string(com)).c_str()), 0);
  }
  TempDir dir;
  Pty pty;
};

TEST_F(PosixPortTest, ComNumbersResolveThroughLinksOnly) {
  Link(3, pty.path);
  Link(5, dir.Path() + "/gone");  // dangling
  const std::string file = dir.Path() + "/plain";
  std::ofstream(file) << "not a terminal";
  Link(6, file);

  PosixSerialPort port(dir.Path());
  for (int com : {1, 2, 4, 5, 6, 256}) EXPECT_FALSE(port.Open(com)) << "COM" << com;
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.Open(3));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_FALSE(port.PermissionDenied());
}

TEST_F(PosixPortTest, OnePortOneOwner) {
  Link(1, pty.path);
  PosixSerialPort first(dir.Path()), second(dir.Path());
  ASSERT_TRUE(first.Open(1));
  EXPECT_FALSE(second.Open(1));
  first.Close();
  EXPECT_TRUE(second.Open(1));
}

TEST_F(PosixPortTest, RawLineAtTheChosenRate) {
  Link(1, pty.path);
  PosixSerialPort port(dir.Path());
  ASSERT_TRUE(port.Open(1));
  port.Configure();
  port.SetBaudRate(19200);

  termios tio{};
  ASSERT_EQ(tcgetattr(pty.slave, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B19200));
  EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD),
            static_cast<tcflag_t>(CS8 | CLOCAL | CREAD));
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 1);

  // Bytes pass unchanged both ways, FD..FF and line ends included.
  const uint8_t out[] = {0xFD, 0x0A, 0x0D, 0xFF, 0x00, 0x03, 0x11, 0x13, 0xFE};
  ASSERT_TRUE(port.Write(out, sizeof out));
  uint8_t got[sizeof out] = {};
  size_t n = 0;
  while (n < sizeof out) {
    ssize_t r = read(pty.master, got + n, sizeof out - n);
    ASSERT_GT(r, 0);
    n += static_cast<size_t>(r);
  }
  EXPECT_EQ(std::memcmp(got, out, sizeof out), 0);
  ASSERT_EQ(write(pty.master, out, sizeof out), static_cast<ssize_t>(sizeof out));
  for (uint8_t expected : out) {
    uint8_t b = 0;
    ASSERT_EQ(port.ReadByte(b), ReadResult::Byte);
    EXPECT_EQ(b, expected);
  }
  // Nothing more to read: the read gives up after its time-out instead of blocking.
  uint8_t b = 0;
  EXPECT_EQ(port.ReadByte(b), ReadResult::Timeout);
}

// A clock that moves 60 ms at every look: the write's time-out passes on the second look,
// however loaded the machine.
class SteppingTicks final : public TickSource {
 public:
  uint32_t Milliseconds() override { return now_ += 60; }

 private:
  uint32_t now_ = 0;
};

// Nobody reads the other end: once the terminal's buffer is full the write gives up within
// its time-out, and the exchange is a link failure instead of a hang.
TEST_F(PosixPortTest, AWriteThatCannotFinishFails) {
  Link(1, pty.path);
  PosixSerialPort port(dir.Path());
  SteppingTicks ticks;
  port.UseTicks(ticks);
  ASSERT_TRUE(port.Open(1));
  port.Configure();
  const std::vector<uint8_t> flood(1 << 20, 0x55);
  EXPECT_FALSE(port.Write(flood.data(), flood.size()));

  TZuvarLib lib(port, ticks);
  EXPECT_EQ(lib.SendCommand(cmd::Identify, 0, 10), ResultLinkFailure);

  // Once the line drains the port works again, and reads still wait for their byte.
  tcflush(pty.master, TCIOFLUSH);
  const uint8_t frame[] = {0xFD, 0x01, 0x00, 0x9F, 0x16, 0xFE};
  EXPECT_TRUE(port.Write(frame, sizeof frame));
  ASSERT_EQ(write(pty.master, "\x42", 1), 1);
  uint8_t b = 0;
  EXPECT_EQ(port.ReadByte(b), ReadResult::Byte);
  EXPECT_EQ(b, 0x42);
}

// A block written and read back through the termios port, the frame codec and the
// simulator's reader and card: select, authenticate, write, read.
TEST(PosixPortWithSimulator, BlockWriteAndReadBack) {
  TempDir ports;
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--com", "2", "--ports-dir", ports.Path(), "--card", "fresh-1k", "--uid",
                         "0A0B0C0D", "--rate", "38400"},
                        error))
      << error;
  PosixSerialPort port(ports.Path());
  {
    TZuvarLib lib(port, SystemTicks());
    ASSERT_EQ(lib.Execute(cmd::Identify, 0), ResultOk);
    EXPECT_EQ(lib.PortNumber, 2);

    lib.Request[0] = 0;
    ASSERT_EQ(lib.Execute(cmd::Select, 1), ResultOk);
    ASSERT_GE(lib.ReplyLength, 7u);
    EXPECT_EQ(std::memcmp(lib.Reply + lib.ReplyLength - 4, "\x0A\x0B\x0C\x0D", 4), 0);

    const uint8_t auth[8] = {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};  // key A, block 4
    std::memcpy(lib.Request, auth, sizeof auth);
    ASSERT_EQ(lib.Execute(cmd::Auth, 8), ResultOk);

    uint8_t data[16];
    for (int i = 0; i < 16; ++i) data[i] = static_cast<uint8_t>(0xF0 + i);  // FD..FF escaped
    lib.Request[0] = 5;
    std::memcpy(lib.Request + 1, data, 16);
    ASSERT_EQ(lib.Execute(cmd::Write, 17), ResultOk);

    lib.Request[0] = 5;
    ASSERT_EQ(lib.Execute(cmd::Read, 1), ResultOk);
    ASSERT_EQ(lib.ReplyLength, 16u);
    EXPECT_EQ(std::memcmp(lib.Reply, data, 16), 0);

    // A block outside the authenticated sector is refused by the card: a reader status,
    // passed on, not a link failure.
    lib.Request[0] = 9;
    const uint8_t refused = lib.Execute(cmd::Read, 1);
    EXPECT_NE(refused, ResultOk);
    EXPECT_LE(refused, 240);
    EXPECT_EQ(FailedCommands, 0u);
  }
  EXPECT_FALSE(port.IsOpen()) << "closed after the goodbye";
}

class StatusLog final : public StatusReceiver {
 public:
  void ShowReaderStatus(std::string_view text) override { Texts.emplace_back(text); }
  std::vector<std::string> Texts;
};

// "Lost reader" closes the port and the search opens the same pseudo-terminal again, while
// the simulator keeps its end open: a port left in exclusive mode would now refuse a plain
// user (CI runs this as one too).
TEST(PosixPortWithSimulator, ReconnectsOnTheSamePortAfterLostReader) {
  TempDir ports;
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--com", "1", "--ports-dir", ports.Path()}, error)) << error;
  PosixSerialPort port(ports.Path());
  TZuvarLib lib(port, SystemTicks());
  StatusLog status;
  lib.StatusWindow = &status;
  FailedCommands = 0;
  ASSERT_EQ(lib.Execute(cmd::Identify, 0), ResultOk);

  ASSERT_EQ(sim.Ask("fault silent"), "ok fault silent");
  for (int call = 0; call < 5; ++call) EXPECT_EQ(lib.Execute(cmd::Release, 0), ResultLinkFailure);
  EXPECT_NE(std::find(status.Texts.begin(), status.Texts.end(), "Lost reader"), status.Texts.end());
  EXPECT_EQ(status.Texts.back(), "No reader");
  EXPECT_FALSE(port.IsOpen());

  ASSERT_EQ(sim.Ask("clear"), "ok faults cleared");
  status.Texts.clear();
  EXPECT_EQ(lib.Execute(cmd::Identify, 0), ResultOk);
  ASSERT_FALSE(status.Texts.empty());
  EXPECT_EQ(status.Texts.back(), "Reader 00.01.e2.40 at COM1");
  lib.StatusWindow = nullptr;
}

}  // namespace
}  // namespace tarvik
