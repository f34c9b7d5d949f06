// tarvik find, the real program over a real pseudo-terminal, with the simulator on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/Programs.h"

namespace tarvik {
namespace {

using test::RunTarvik;
using test::SimProcess;
using test::TempDir;

TEST(FindCommand, FindsTheSimulatorOnCom3) {
  // At 19200 the reader is found on the way down the rates and told to switch.
  for (const char* rate : {"115200", "19200"}) {
    SCOPED_TRACE(rate);
    TempDir ports;
    SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--com", "3", "--ports-dir", ports.Path(), "--card", "fresh-1k", "--uid",
                           "01020304", "--rate", rate},
                          error))
        << error;
    const auto found = RunTarvik(ports.Path(), "find");
    EXPECT_EQ(found.Status, 0) << found.Output;
    EXPECT_EQ(found.Output,
              "reader: Search reader at COM1\n"
              "reader: Search reader at COM1\n"
              "reader: Search reader at COM2\n"
              "reader: Search reader at COM3\n"
              "reader: Reader 00.01.e2.40 at COM3\n");
  }
}

// The port is opened exclusively; the next program must still be able to open it after the
// first one has closed it. Root is not stopped by exclusive mode: CI runs this as a plain
// user as well.
TEST(FindCommand, FindsTheReaderTwiceInARow) {
  TempDir ports;
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--com", "3", "--ports-dir", ports.Path()}, error)) << error;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const auto found = RunTarvik(ports.Path(), "find");
    EXPECT_EQ(found.Status, 0) << found.Output;
    EXPECT_TRUE(found.Output.ends_with("reader: Reader 00.01.e2.40 at COM3\n")) << found.Output;
  }
}

TEST(FindCommand, NoReaderExitsWith3) {
  TempDir ports;
  const auto result = RunTarvik(ports.Path(), "find");
  EXPECT_EQ(result.Status, 3);
  EXPECT_TRUE(result.Output.starts_with("reader: Search reader at COM1\n")) << result.Output;
  EXPECT_TRUE(result.Output.ends_with("reader: Search reader at COM255\nreader: No reader\n"))
      << result.Output;
}

// Root opens any device: CI runs this as a plain user too (scripts/unprivileged-tests.sh).
TEST(FindCommand, APortTheUserMayNotOpenIsNamedWithItsGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root may open any device";
  TempDir ports;
  const std::string locked = ports.Path() + "/locked";
  std::ofstream(locked) << "";
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  const std::string com1 = ports.Path() + "/COM1";
  ASSERT_EQ(symlink(locked.c_str(), com1.c_str()), 0);
  const auto result = RunTarvik(ports.Path(), "find");
  EXPECT_EQ(result.Status, 3);
  EXPECT_TRUE(result.Output.ends_with("reader: No reader\ntarvik: no permission to open " + com1 +
                                      ": join the group 'dialout' and log in again\n"))
      << result.Output;
}

TEST(FindCommand, UsageErrors) {
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"find --now", 2, "unexpected argument '--now'"},
      {"fnid", 2, "unknown command 'fnid'"},
      {"", 2, "no command given"},
      {"find --help", 0, "usage: tarvik find"},
      {"find -h", 0, "usage: tarvik find"},
      {"find COM3", 2, "tarvik find: unexpected argument 'COM3' (see tarvik find --help)\n"},
      {"--help", 0, "find "},
  };
  TempDir ports;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto result = RunTarvik(ports.Path(), c.args);
    EXPECT_EQ(result.Status, c.status);
    EXPECT_NE(result.Output.find(c.says), std::string::npos) << result.Output;
    EXPECT_EQ(result.Output.find("reader: Search"), std::string::npos) << "searched anyway";
  }
}

}  // namespace
}  // namespace tarvik
