// The wire trace of a real `tarvik` against tarvik-reader-sim: every frame as the simulator
// logged it on its side of the line, byte for byte, and no key in any spelling.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/KeysFile.h"
#include "support/KeySpellings.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

constexpr Key6 ProgKey{0x3C, 0x5A, 0x96, 0x0F, 0x71, 0xE2};
constexpr Key6 DKey{0xD4, 0x1B, 0x62, 0xA9, 0x58, 0x07};
constexpr Key6 SystemKey{0x9E, 0x24, 0xB7, 0x31, 0xC8, 0x6D};
const std::string Tarvik = test::BinPath("src/cli/tarvik");

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct WireFrame {
  std::string Head;                  // "-> seq=SS cmd=CC"
  std::vector<std::string> Payload;  // hex bytes, or "**" where the trace masks a key
};

// "-> seq=01 cmd=00 Identify [..] sent" (trace) or "-> seq=01 cmd=00 [..]" (simulator).
bool ParseFrame(const std::string& line, WireFrame& frame) {
  size_t at = line.find("-> seq=");
  if (at == std::string::npos) at = line.find("<- seq=");
  const size_t open = line.find('[', at), close = line.find(']', open);
  if (at == std::string::npos || open == std::string::npos || close == std::string::npos)
    return false;
  frame.Head = line.substr(at, 16);
  frame.Payload.clear();
  std::istringstream bytes(line.substr(open + 1, close - open - 1));
  for (std::string b; bytes >> b;) frame.Payload.push_back(b);
  return true;
}

// A desk with its own keys file, on a simulated reader at COM3 that logs every frame.
class TracedDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(
        sim.Start({"--com", "3", "--ports-dir", dir.Path(), "--log", dir / "sim.log"}, error))
        << error;
  }

  test::TempDir dir;
  test::SimProcess sim;
  const std::vector<std::pair<std::string, std::string>> env{{"TARVIK_PORTS_DIR", dir.Path()},
                                                             {"TARVIK_KEYS_FILE", dir / "keys"}};
};

TEST_F(TracedDesk, ListsTheFramesAsTheSimulatorLoggedThemWithNoKey) {
  for (const auto& [which, text] :
       {std::pair<const char*, const char*>{"programming", "3C 5A 96 0F 71 E2"},
        {"d", "D4 1B 62 A9 58 07"},
        {"system", "9E 24 B7 31 C8 6D"}}) {
    const auto set =
        test::RunProgram(Tarvik, {"keys", "set", which}, std::string(text) + "\n", env);
    ASSERT_EQ(set.Status, 0) << set.Output;
  }

  // A work card made with the stored system key, then a check through TARVIK_TRACE: every
  // key is offered to the card, and the trailer goes out with the system key.
  const std::string trace = dir / "trace";
  const auto create =
      test::RunProgram(Tarvik, {"--trace", trace, "create", "--work-sector", "2"}, "", env);
  ASSERT_EQ(create.Status, 0) << create.Output;
  std::string traced = test::ReadAll(trace);
  auto withTrace = env;
  withTrace.emplace_back("TARVIK_TRACE", dir / "trace2");
  const auto check = test::RunProgram(Tarvik, {"check", "--work-sector", "2"}, "", withTrace);
  ASSERT_EQ(check.Status, 0) << check.Output;
  traced += test::ReadAll(dir / "trace2");
  ASSERT_EQ(sim.Ask("status").rfind("ok", 0), 0u);  // the simulator has logged everything

  const std::vector<std::string> traceLines = Lines(traced);
  ASSERT_GE(traceLines.size(), 4u) << traced;
  EXPECT_NE(traceLines[0].find("COM1 - open failed"), std::string::npos) << traced;
  EXPECT_NE(traced.find(" COM3 - open\n"), std::string::npos) << traced;
  EXPECT_NE(traced.find(" COM3 115200 rate 115200\n"), std::string::npos) << traced;

  std::vector<WireFrame> fromTrace, fromSim;
  for (const std::string& line : traceLines) {
    WireFrame f;
    if (ParseFrame(line, f)) fromTrace.push_back(f);
  }
  for (const std::string& line : Lines(test::ReadAll(dir / "sim.log"))) {
    WireFrame f;
    if (ParseFrame(line, f)) fromSim.push_back(f);
  }
  ASSERT_EQ(fromTrace.size(), fromSim.size()) << traced;
  size_t masked = 0;
  for (size_t i = 0; i < fromTrace.size(); ++i) {
    SCOPED_TRACE(fromSim[i].Head);
    EXPECT_EQ(fromTrace[i].Head, fromSim[i].Head);
    ASSERT_EQ(fromTrace[i].Payload.size(), fromSim[i].Payload.size());
    for (size_t b = 0; b < fromSim[i].Payload.size(); ++b) {
      if (fromTrace[i].Payload[b] == "**") {
        ++masked;
        continue;
      }
      EXPECT_EQ(fromTrace[i].Payload[b], fromSim[i].Payload[b]) << "byte " << b;
    }
  }
  EXPECT_GT(masked, 0u);

  for (const Key6& key : {ProgKey, DKey, SystemKey})
    for (const std::string& spelling : test::Spellings(key))
      EXPECT_EQ(traced.find(spelling), std::string::npos) << spelling << " in:\n" << traced;
  // The simulator's log is the witness that the keys did travel.
  EXPECT_NE(test::ReadAll(dir / "sim.log").find("9E 24 B7 31 C8 6D"), std::string::npos);
}

// A programming card made at a desk with another system key: every job that reads its
// block 4 traces that key's bytes masked, though this desk does not know them.
TEST_F(TracedDesk, AProgrammingCardsSystemKeyIsMaskedAtADeskThatDoesNotKnowIt) {
  ASSERT_EQ(
      test::RunProgram(Tarvik, {"keys", "set", "programming"}, "3C 5A 96 0F 71 E2\n", env).Status,
      0);
  const auto write =
      test::RunProgram(Tarvik, {"program-card", "write", "--key", "9E.24.B7.31.C8.6D"}, "", env);
  ASSERT_EQ(write.Status, 0) << write.Output;

  for (const char* job : {"program-card load", "check", "dump"}) {
    SCOPED_TRACE(job);
    std::vector<std::string> args{"--trace", dir / "trace"};
    std::istringstream words(job);
    for (std::string w; words >> w;) args.push_back(w);
    const auto run = test::RunProgram(Tarvik, args, "", env);
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string traced = test::ReadAll(dir / "trace");
    EXPECT_NE(traced.find("Read [00 01 83 00 01 18 01 50 00 00 ** ** ** ** ** **] ok"),
              std::string::npos)
        << traced;
    for (const std::string& spelling : test::Spellings(SystemKey))
      EXPECT_EQ(traced.find(spelling), std::string::npos) << spelling << " in:\n" << traced;
  }
  ASSERT_EQ(sim.Ask("status").rfind("ok", 0), 0u);
  EXPECT_NE(test::ReadAll(dir / "sim.log").find("9E 24 B7 31 C8 6D"), std::string::npos);
}

// The trace is the owner's alone whatever the umask, an older one included, and a link
// planted at its path is refused with the file it points to left as it was.
TEST(WireTrace, TheTraceIsPrivateAndALinkAtItsPathIsRefused) {
  test::TempDir dir;
  const std::string target = dir / "target", link = dir / "link", old = dir / "old";
  std::ofstream(target) << "kept\n";
  std::ofstream(old) << "an older trace\n";
  ASSERT_EQ(::chmod(old.c_str(), 0644), 0);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const mode_t umaskWas = ::umask(022);
  struct Case {
    std::string Path;
    bool Refused;
  };
  for (const Case& c : {Case{dir / "new", false}, Case{old, false}, Case{link, true}}) {
    SCOPED_TRACE(c.Path);
    const auto r = test::RunProgram(Tarvik, {"--trace", c.Path, "find"}, "",
                                    {{"TARVIK_PORTS_DIR", dir.Path()}});
    if (c.Refused) {
      EXPECT_EQ(r.Status, 2) << r.Output;
      EXPECT_NE(r.Output.find("cannot write the trace " + c.Path + ": it is a link"),
                std::string::npos)
          << r.Output;
      continue;
    }
    EXPECT_NE(r.Status, 2) << r.Output;
    struct stat st {};
    ASSERT_EQ(::lstat(c.Path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string traced = test::ReadAll(c.Path);
    EXPECT_NE(traced.find("No reader"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("older"), std::string::npos) << traced;
  }
  ::umask(umaskWas);
  EXPECT_EQ(test::ReadAll(target), "kept\n");
}

TEST(WireTrace, AnUnwritableTraceIsAUsageError) {
  test::TempDir dir;
  const auto r = test::RunProgram(Tarvik, {"--trace", dir / "no/such/dir/trace", "find"}, "",
                                  {{"TARVIK_PORTS_DIR", dir.Path()}});
  EXPECT_EQ(r.Status, 2) << r.Output;
  EXPECT_NE(r.Output.find("cannot write the trace"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("reader: Search"), std::string::npos) << r.Output;
  const auto missing =
      test::RunProgram(Tarvik, {"--trace"}, "", {{"TARVIK_PORTS_DIR", dir.Path()}});
  EXPECT_EQ(missing.Status, 2) << missing.Output;
}

}  // namespace
}  // namespace tarvik
