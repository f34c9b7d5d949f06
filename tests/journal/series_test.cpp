// `tarvik create --count N` as an operator runs it: the real program against
// tarvik-reader-sim's stack of cards on a pseudo-terminal, with a quick operator swapping
// them, and a real register file. Each card on the stack is checked byte for byte
// afterwards: fully made, or untouched, and the register says which.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "JournalFixture.h"
#include "sim/CardImage.h"
#include "sim/MifareCard.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

const std::vector<std::string> Settings{"--key",         "A1.B2.C3.D4.E5.F6",
                                        "--work-sector", "3",
                                        "--format",      "1",
                                        "--facility",    "12",
                                        "--code",        "345"};

std::string NumberText(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "012/%05d", code);
  return text;
}

class SeriesCli : public ::testing::Test {
 protected:
  // The quick operator takes a card away `swapMs` after the program releases it. The job
  // reads the card back right after the release: faster swaps would take the card away
  // under that reading on a busy machine, and the job would rightly not call it made.
  void StartSim(int cards, int swapMs = 150) {
    std::string error;
    ASSERT_TRUE(Sim.Start(
        {"--com", "2", "--ports-dir", Dir.Path(), "--stack", std::to_string(cards), "--auto-swap",
         std::to_string(swapMs), "--uid", "04001000", "--save-dir", Dir / "cards"},
        error))
        << error;
  }

  std::vector<std::string> Args(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"create"};
    args.insert(args.end(), Settings.begin(), Settings.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Env Environment() { return {{"TARVIK_PORTS_DIR", Dir.Path()}, {"TARVIK_JOURNAL", Journal}}; }

  // A series that waits for a card that never comes would wait for ever: bounded here.
  CommandResult Create(const std::vector<std::string>& extra) {
    std::vector<std::string> args = Args(extra);
    args.insert(args.begin(), {"300", BinPath("src/cli/tarvik")});
    return RunProgram("/usr/bin/timeout", args, {}, Environment());
  }

  // The progress lines, checked for form and order: card K of N, its number and UID.
  std::vector<std::pair<std::string, std::string>> Progress(const std::string& output, int n) {
    std::vector<std::pair<std::string, std::string>> made;
    const std::regex line("progress: (\\d+)/(\\d+) number: (\\S+) uid: ([0-9A-F]{8})");
    std::stringstream lines(output);
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      if (!std::regex_match(l, m, line)) {
        EXPECT_EQ(l.rfind("progress", 0), std::string::npos) << l;
        continue;
      }
      EXPECT_EQ(std::stoi(m[1]), static_cast<int>(made.size()) + 1) << l;
      EXPECT_EQ(std::stoi(m[2]), n) << l;
      made.emplace_back(m[3], m[4]);
    }
    return made;
  }

  // Every card of the stack by UID, as the simulator saved it when it ended.
  std::map<std::string, std::vector<uint8_t>> Cards() {
    EXPECT_EQ(Sim.Stop(), 0);
    std::map<std::string, std::vector<uint8_t>> cards;
    for (const auto& entry : std::filesystem::directory_iterator(Dir / "cards")) {
      const std::string name = entry.path().stem().string();  // NNN-UID
      std::vector<uint8_t> memory;
      std::string error;
      EXPECT_TRUE(sim::LoadCardImage(entry.path().string(), memory, error)) << error;
      cards[name.substr(name.find('-') + 1)] = memory;
    }
    return cards;
  }

  static bool Untouched(const std::string& uid, const std::vector<uint8_t>& memory) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < uid.size(); i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoi(uid.substr(i, 2), nullptr, 16)));
    return memory == sim::MifareCard::Fresh1K(bytes).Memory;
  }
  static bool Made(const std::vector<uint8_t>& memory, int code) {
    const std::vector<uint8_t> number{0x0C,
                                      static_cast<uint8_t>(code >> 8),
                                      static_cast<uint8_t>(code & 0xFF),
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0};
    const std::vector<uint8_t> trailer{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xFF, 0x07,
                                       0x80, 0xDD, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
    return std::equal(number.begin(), number.end(), memory.begin() + 16 * 12) &&
           std::equal(trailer.begin(), trailer.end(), memory.begin() + 16 * 15);
  }

  // The register's create records by UID, oldest first.
  std::vector<RegisterRecord> Records() {
    journal::Location where;
    std::string error;
    EXPECT_TRUE(journal::ParseLocation(Journal, where, error)) << error;
    journal::SqlRegister reg(where);
    RegisterResult<std::vector<RegisterRecord>> list = reg.List({});
    EXPECT_TRUE(list) << list.Error;
    std::vector<RegisterRecord> records = list.Value.value_or(std::vector<RegisterRecord>{});
    std::reverse(records.begin(), records.end());
    return records;
  }

  TempDir Dir;
  SimProcess Sim;
  std::string Journal = Dir / "journal.sqlite3";
};

TEST_F(SeriesCli, FiftyCardsEachMadeOnceWithConsecutiveNumbersAndRecords) {
  StartSim(50);
  const CommandResult r = Create({"--count", "50"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  const auto made = Progress(r.Output, 50);
  ASSERT_EQ(made.size(), 50u) << r.Output;
  EXPECT_NE(r.Output.find("info: Серия завершена. Сделано карт: 50 из 50, номера с 012/00345 по "
                          "012/00394\n"),
            std::string::npos)
      << r.Output;
  EXPECT_EQ(r.Output.find("card: "), std::string::npos) << r.Output;  // a line per card only

  const auto cards = Cards();
  ASSERT_EQ(cards.size(), 50u);
  std::set<std::string> uids;
  for (size_t i = 0; i < made.size(); ++i) {
    const auto& [number, uid] = made[i];
    EXPECT_EQ(number, NumberText(345 + static_cast<int>(i)));
    EXPECT_TRUE(uids.insert(uid).second) << uid;
    ASSERT_EQ(cards.count(uid), 1u) << uid;
    EXPECT_TRUE(Made(cards.at(uid), 345 + static_cast<int>(i))) << uid;
  }
  const std::vector<RegisterRecord> records = Records();
  ASSERT_EQ(records.size(), 50u);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_TRUE(records[i].Completed) << i;
    EXPECT_EQ(records[i].Outcome, "OK") << i;
    EXPECT_EQ(records[i].Uid, made[i].second) << i;
    ASSERT_TRUE(records[i].Number.has_value()) << i;
    EXPECT_EQ(records[i].Number->Number, made[i].first) << i;
  }
}

// Ctrl-C in the middle: the card being written is finished, the series ends, exit 1.
TEST_F(SeriesCli, CtrlCStopsAfterTheCardBeingWritten) {
  StartSim(30);
  const std::string log = Dir / "create.log";
  std::vector<std::string> argv = Args({"--count", "30"});
  argv.insert(argv.begin(), BinPath("src/cli/tarvik"));
  pid_t pid = Spawn(argv, Environment(), log);
  auto output = [&log] {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  for (int i = 0; i < 6000 && output().find("progress: 5/30") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(output().find("progress: 5/30"), std::string::npos) << output();
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << output();
  EXPECT_EQ(WEXITSTATUS(status), 1) << output();

  const std::string out = output();
  const auto made = Progress(out, 30);
  ASSERT_GE(made.size(), 5u);
  ASSERT_LT(made.size(), 30u);
  EXPECT_NE(
      out.find("info: Серия остановлена. Сделано карт: " + std::to_string(made.size()) + " из 30"),
      std::string::npos)
      << out;
  const auto cards = Cards();
  std::set<std::string> madeUids;
  for (size_t i = 0; i < made.size(); ++i) {
    madeUids.insert(made[i].second);
    EXPECT_TRUE(Made(cards.at(made[i].second), 345 + static_cast<int>(i))) << made[i].second;
  }
  for (const auto& [uid, memory] : cards)
    if (madeUids.count(uid) == 0) {
      EXPECT_TRUE(Untouched(uid, memory)) << uid;
    }
  const std::vector<RegisterRecord> records = Records();
  ASSERT_EQ(records.size(), made.size());
  for (const RegisterRecord& record : records) {
    EXPECT_TRUE(record.Completed) << record.Uid;
    EXPECT_EQ(record.Outcome, "OK") << record.Uid;
  }
}

// Another desk holds the register's lock as long as it likes; Ctrl-C ends the series' wait
// for it, and no card is written.
TEST_F(SeriesCli, CtrlCEndsAWaitForAnotherDesksLock) {
  ASSERT_TRUE(HavePgServer());
  Journal = FreshPgDatabase(TestDatabaseName());
  {
    journal::Location where;
    std::string error;
    ASSERT_TRUE(journal::ParseLocation(Journal, where, error)) << error;
    ASSERT_EQ(journal::SqlRegister(where).Open(), "");
  }
  LockHolder other(Journal);
  StartSim(3);
  const std::string log = Dir / "create.log";
  std::vector<std::string> argv = Args({"--count", "3"});
  argv.insert(argv.begin(), {"/usr/bin/timeout", "60", BinPath("src/cli/tarvik")});
  Env env = Environment();
  env.push_back({"TARVIK_TEST_REGISTER_WAIT_MS", "600000"});  // only Ctrl-C ends it
  pid_t pid = Spawn(argv, env, log);
  auto output = [&log] {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  // The program's insert is queued behind the lock on the server.
  std::string waiting = "0";
  for (int i = 0; i < 6000 && waiting == "0"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(RunSql(Journal, {"SELECT count(*) FROM pg_locks WHERE NOT granted"}, &waiting), "");
  }
  ASSERT_NE(waiting, "0") << output();
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << output();
  EXPECT_EQ(WEXITSTATUS(status), 1) << output();
  const std::string out = output();
  EXPECT_NE(out.find("info: Серия остановлена. Сделано карт: 0 из 3"), std::string::npos) << out;
  for (const auto& [uid, memory] : Cards()) EXPECT_TRUE(Untouched(uid, memory)) << uid;
}

// A write the reader acknowledges and never makes spoils the first card: passed over with
// --on-error skip, or the end of the series without a terminal to ask.
TEST_F(SeriesCli, AFailedCardIsPassedOverOrEndsTheSeries) {
  struct Case {
    const char* What;
    std::vector<std::string> Extra;
    int Status;
    size_t Made;
    const char* Answer;
  };
  const Case cases[] = {
      {"skip", {"--count", "4", "--on-error", "skip"}, 0, 4, "skip"},
      {"no terminal", {"--count", "4"}, 1, 0, "stop"},
      {"skip, the values after '='", {"--count=4", "--on-error=skip"}, 0, 4, "skip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(Dir / "cards");
    std::filesystem::remove(Journal);
    StartSim(5);
    ASSERT_EQ(Sim.Ask("fault hollow-write 0 12"), "ok fault hollow-write 0 12");
    const CommandResult r = Create(c.Extra);
    EXPECT_EQ(r.Status, c.Status) << r.Output;
    EXPECT_NE(r.Output.find("error: card 04001000: Ошибка записи\n"), std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find(std::string("question: skip, retry or stop? -> ") + c.Answer + "\n"),
              std::string::npos)
        << r.Output;
    const auto made = Progress(r.Output, 4);
    ASSERT_EQ(made.size(), c.Made) << r.Output;

    const auto cards = Cards();
    // The spoiled card: the trailer written, the number not; the register says so.
    EXPECT_FALSE(Made(cards.at("04001000"), 345));
    for (size_t i = 0; i < made.size(); ++i)
      EXPECT_TRUE(Made(cards.at(made[i].second), 345 + static_cast<int>(i))) << i;
    for (const auto& [uid, memory] : cards) {
      const bool wasMade =
          std::any_of(made.begin(), made.end(), [&uid](const auto& m) { return m.second == uid; });
      if (uid != "04001000" && !wasMade) {
        EXPECT_TRUE(Untouched(uid, memory)) << uid;
      }
    }
    const std::vector<RegisterRecord> records = Records();
    ASSERT_EQ(records.size(), c.Made + 1);
    EXPECT_EQ(records[0].Uid, "04001000");
    EXPECT_TRUE(records[0].Completed);
    EXPECT_EQ(records[0].Outcome, "Ошибка записи");
    for (size_t i = 1; i < records.size(); ++i) {
      EXPECT_EQ(records[i].Outcome, "OK") << i;
      EXPECT_EQ(records[i].Uid, made[i - 1].second) << i;
    }
  }
}

// A number already out on a card is asked about like any other create's; without a
// terminal the answer is Cancel, which pauses the series, and --on-error stop ends it with
// the card untouched.
TEST_F(SeriesCli, ANumberIssuedBeforePausesTheSeries) {
  StartSim(2);
  CommandResult r = Create({"--count", "2"});
  ASSERT_EQ(r.Status, 0) << r.Output;
  Cards();
  std::filesystem::remove_all(Dir / "cards");

  std::string error;
  ASSERT_TRUE(Sim.Start({"--com", "2", "--ports-dir", Dir.Path(), "--stack", "2", "--auto-swap",
                         "150", "--uid", "05001000", "--save-dir", Dir / "cards"},
                        error))
      << error;
  r = Create({"--count", "2", "--code", "346", "--on-error", "stop"});
  EXPECT_EQ(r.Status, 1) << r.Output;
  EXPECT_NE(r.Output.find("question: Номер 012/00346 уже выпущен: карта 04001001"),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("error: card 05001000: Запись отменена\n"), std::string::npos)
      << r.Output;
  EXPECT_TRUE(Progress(r.Output, 2).empty()) << r.Output;
  const auto cards = Cards();
  for (const auto& [uid, memory] : cards) EXPECT_TRUE(Untouched(uid, memory)) << uid;
}

TEST_F(SeriesCli, CountAndOnErrorAreCheckedBeforeTheReader) {
  struct Case {
    std::vector<std::string> Extra;
    const char* Says;
  };
  const Case cases[] = {
      {{"--count", "0"}, "tarvik: option --count: '0' is not a whole number from 1 to 10000\n"},
      {{"--count", "12x"}, "option --count: '12x' is not a whole number"},
      {{"--count=10001"}, "option --count: '10001' is not a whole number"},
      {{"--count"}, "tarvik: option --count needs a value\n"},
      {{"--count", "10001"}, "option --count: '10001'"},
      {{"--count", "3", "--on-error", "retry"},
       "tarvik: option --on-error: 'retry' is neither skip nor stop\n"},
      {{"--count", "3", "--on-error"}, "option --on-error needs a value"},
      {{"--count", "3", "--colour"}, "tarvik: unknown option --colour\n"},
      {{"--count", "3", "many"}, "tarvik: unexpected argument 'many'\n"},
  };
  for (const Case& c : cases) {
    const CommandResult r = Create(c.Extra);
    EXPECT_EQ(r.Status, 2) << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("reader:"), std::string::npos) << r.Output;
  }
}

// A facility the interface's 8 bits cut is asked about once for the whole series: --yes
// answers it and every card is made; without a terminal the answer is Cancel and no card is
// looked at.
TEST_F(SeriesCli, ACutNumberIsAskedOnceForTheSeries) {
  struct Case {
    const char* What;
    bool Yes;
    int Status;
    const char* Answer;
    size_t Made;
  };
  const Case cases[] = {{"--yes", true, 0, "OK", 3}, {"no terminal", false, 1, "Cancel", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all(Dir / "cards");
    std::filesystem::remove(Journal);
    StartSim(3);
    std::vector<std::string> args{"300",
                                  BinPath("src/cli/tarvik"),
                                  "create",
                                  "--key",
                                  "A1.B2.C3.D4.E5.F6",
                                  "--work-sector",
                                  "3",
                                  "--format",
                                  "1",
                                  "--facility",
                                  "300",
                                  "--code",
                                  "345",
                                  "--count",
                                  "3"};
    if (c.Yes) args.push_back("--yes");
    const CommandResult r = RunProgram("/usr/bin/timeout", args, {}, Environment());
    EXPECT_EQ(r.Status, c.Status) << r.Output;
    const std::string question = "question: На карту будет записан номер 044/00345, не 300/00345\n";
    size_t asked = 0;
    for (size_t at = r.Output.find(question); at != std::string::npos;
         at = r.Output.find(question, at + 1))
      ++asked;
    EXPECT_EQ(asked, 1u) << r.Output;
    EXPECT_NE(r.Output.find(std::string(" -> ") + c.Answer + "\n"), std::string::npos) << r.Output;
    EXPECT_EQ(Progress(r.Output, 3).size(), c.Made) << r.Output;
    for (const auto& [uid, memory] : Cards()) EXPECT_EQ(Untouched(uid, memory), c.Made == 0) << uid;
  }
}

}  // namespace
}  // namespace tarvik::test
