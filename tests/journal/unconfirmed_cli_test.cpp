// A card taken away between the writes and the read-back, as an operator meets it: the real
// program against tarvik-reader-sim on a pseudo-terminal and a real register. The next card
// gets a new number, and a check of the card taken away settles its record.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "JournalFixture.h"
#include "link/ZuvarLib.h"
#include "support/Programs.h"
#include "support/ScopedEnv.h"

namespace tarvik::test {
namespace {

const std::string Settings = " --key A1.B2.C3.D4.E5.F6 --work-sector 3 --format 1";

// The commands the simulator has heard since it started, in order.
std::vector<int> Heard(SimProcess& sim) {
  std::istringstream in(sim.Ask("log"));
  std::string ok, log;
  in >> ok >> log;
  std::vector<int> commands;
  for (int c; in >> c;) commands.push_back(c);
  return commands;
}

// How many card commands, from `from` on, lead up to the last write and include it.
int CardCommandsToLastWrite(const std::vector<int>& commands, size_t from) {
  const int card[] = {
      cmd::Release, cmd::SelectIncomplete, cmd::Select, cmd::Reactivate, cmd::Auth, cmd::Read,
      cmd::Write};
  int n = 0, last = 0;
  for (size_t i = from; i < commands.size(); ++i) {
    if (std::find(std::begin(card), std::end(card), commands[i]) == std::end(card)) continue;
    ++n;
    if (commands[i] == cmd::Write) last = n;
  }
  return last;
}

// The line of `journal list --json` with the record of `uid`.
std::string JsonRecordOf(const std::string& json, const std::string& uid) {
  std::istringstream lines(json);
  for (std::string line; std::getline(lines, line);)
    if (line.find("\"uid\":\"" + uid + "\"") != std::string::npos) return line;
  return {};
}

using UnconfirmedCli = RegisterBackendTest;

TEST_P(UnconfirmedCli, ACardTakenAwayBeforeItsReadBackKeepsItsNumberUntilChecked) {
  const std::string saved = dir_ / "card.eml";
  const std::string away = dir_ / "away.eml";
  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start({"--com", "2", "--ports-dir", dir_.Path(), "--card", "fresh-1k", "--uid",
                         "0A0B0C01", "--save", saved},
                        error))
      << error;
  const ScopedEnv journal("TARVIK_JOURNAL", where_);
  const std::string create = "create" + Settings + " --facility 12 --code next";

  // A card made as usual shows how many card commands a create sends up to its last write.
  const size_t mark = Heard(sim).size();
  CommandResult r = RunTarvik(dir_.Path(), create);
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("number: 012/00000\n"), std::string::npos) << r.Output;
  const int commands = CardCommandsToLastWrite(Heard(sim), mark);
  ASSERT_GT(commands, 0);

  // The next card leaves right after its last write.
  ASSERT_EQ(sim.Ask("place fresh-1k 0A0B0C02").rfind("ok", 0), 0u);
  ASSERT_EQ(sim.Ask("fault gone " + std::to_string(commands)).rfind("ok", 0), 0u);
  r = RunTarvik(dir_.Path(), create);
  EXPECT_EQ(r.Status, 1) << r.Output;
  EXPECT_NE(r.Output.find("запись не проверена"), std::string::npos) << r.Output;
  std::filesystem::copy_file(saved, away);
  r = RunProgram(BinPath("src/cli/tarvik"), {"journal", "list"});
  EXPECT_NE(r.Output.find("0A0B0C02  012/00001  не подтверждено\n"), std::string::npos) << r.Output;

  // It may bear 012/00001: the next card does not get it again.
  ASSERT_EQ(sim.Ask("place fresh-1k 0A0B0C03").rfind("ok", 0), 0u);
  r = RunTarvik(dir_.Path(), create);
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("number: 012/00002\n"), std::string::npos) << r.Output;

  // Back on the reader and checked: it bears the number, and its record says so.
  ASSERT_EQ(sim.Ask("place " + away + " 0A0B0C02").rfind("ok", 0), 0u);
  r = RunTarvik(dir_.Path(), "check" + Settings);
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("number: 012/00001\n"), std::string::npos) << r.Output;
  r = RunProgram(BinPath("src/cli/tarvik"), {"journal", "list"});
  EXPECT_NE(r.Output.find("0A0B0C02  012/00001  подтверждено проверкой карты\n"), std::string::npos)
      << r.Output;
  r = RunProgram(BinPath("src/cli/tarvik"), {"journal", "list", "--json"});
  const std::string record = JsonRecordOf(r.Output, "0A0B0C02");
  EXPECT_NE(record.find("\"result_code\":\"done\""), std::string::npos) << r.Output;
  EXPECT_NE(record.find("\"settled_time\":\"20"), std::string::npos) << r.Output;
}

INSTANTIATE_TEST_SUITE_P(Stores, UnconfirmedCli, ::testing::Values("sqlite", "postgres"),
                         BackendName);

}  // namespace
}  // namespace tarvik::test
