// The wire trace of a real `tarvik` against tarvik-reader-sim: every frame as the simulator
// logged it on its side of the line, byte for byte, and no key in any spelling.
#include <gtest/gtest.h>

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

TEST(WireTrace, ListsTheFramesAsTheSimulatorLoggedThemWithNoKey) {
  test::TempDir dir;
  test::SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--com", "3", "--ports-dir", dir.Path(), "--log", dir / "sim.log"}, error))
      << error;
  const std::vector<std::pair<std::string, std::string>> env{{"TARVIK_PORTS_DIR", dir.Path()},
                                                             {"TARVIK_KEYS_FILE", dir / "keys"}};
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
