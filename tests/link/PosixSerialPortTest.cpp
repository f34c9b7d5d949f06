// The termios port on real pseudo-terminals: how COM numbers resolve, exclusivity, the
// line settings, and a whole card exchange with the simulator on the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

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

}  // namespace
}  // namespace tarvik
