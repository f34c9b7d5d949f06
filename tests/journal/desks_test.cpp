// `tarvik create --code next` from two desks at once, each a real program on its own
// simulated reader and COM port, against one register: every number lands on a card and
// in a complete record. Then what a desk sees of the register from the command line: the
// duplicate question, a register that is down, and a desk killed after its record.
#include <spawn.h>

#include <set>

#include "JournalFixture.h"
#include "sim/CardImage.h"
#include "sim/MifareCard.h"
#include "support/Programs.h"

namespace tarvik::test {
namespace {

const char* const Settings[] = {"--key", "A1.B2.C3.D4.E5.F6", "--work-sector",
                                "3",     "--format",          "1"};
constexpr int NumberBlockNo = 12;

// A tarvik started without waiting for it (posix_spawn: no fork of a test process).
class Running {
 public:
  Running(std::vector<std::string> args, const std::vector<std::string>& env) {
    args.insert(args.begin(), BinPath("src/cli/tarvik"));
    std::vector<std::string> envs;
    // The variables given replace those of the same name (getenv takes the first).
    const auto given = [&env](const std::string& var) {
      for (const std::string& g : env)
        if (var.compare(0, g.find('=') + 1, g, 0, g.find('=') + 1) == 0) return true;
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
      if (!given(*e)) envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  CommandResult Wait() {
    CommandResult r;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) r.Output.append(buffer, size_t(n));
    close(out_);
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_)
      r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// One desk: a simulator at COM `com` in a ports folder of its own, saving its card's image
// after every write.
struct Desk {
  Desk(int com, const std::string& uid, const std::string& journal) : Journal(journal) {
    Image = dir / "card.eml";
    std::string error;
    Started = Sim.Start({"--com", std::to_string(com), "--ports-dir", dir.Path(), "--card",
                         "fresh-1k", "--uid", uid, "--save", Image},
                        error);
    EXPECT_TRUE(Started) << error;
  }
  // A server started meanwhile holds the simulator's input open: it is told to go.
  ~Desk() { Sim.Ask("quit"); }
  std::vector<std::string> Env(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> env{"TARVIK_PORTS_DIR=" + dir.Path(), "TARVIK_JOURNAL=" + Journal,
                                 "TARVIK_KEYS_FILE=" + dir / "no-keys"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  Running Start(const std::string& job, std::vector<std::string> options,
                const std::vector<std::string>& env = {}) const {
    std::vector<std::string> args{job};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), std::begin(Settings), std::end(Settings));
    return Running(args, Env(env));
  }
  CommandResult Run(const std::string& job, std::vector<std::string> options,
                    const std::vector<std::string>& env = {}) const {
    return Start(job, std::move(options), env).Wait();
  }
  // The card on the reader as it is now.
  std::vector<uint8_t> Card() {
    const std::string file = dir / "now.eml";
    EXPECT_EQ(Sim.Ask("save " + file), "ok saved " + file);
    std::vector<uint8_t> memory;
    std::string error;
    EXPECT_TRUE(sim::LoadCardImage(file, memory, error)) << error;
    return memory;
  }
  // How many write commands the reader has heard.
  int Writes() {
    const std::string log = Sim.Ask("log");
    int n = 0;
    for (size_t at = log.find(" 82"); at != std::string::npos; at = log.find(" 82", at + 1))
      n += at + 3 == log.size() || log[at + 3] == ' ';
    return n;
  }

  TempDir dir;
  std::string Journal;
  std::string Image;
  SimProcess Sim;
  bool Started = false;
};

std::string Hex8(unsigned v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// The code in a Wiegand 26 number block: facility in byte 0, code in bytes 1 and 2.
int CodeOnCard(const std::vector<uint8_t>& memory, int facility) {
  const uint8_t* block = memory.data() + 16 * NumberBlockNo;
  if (block[0] != facility) return -1;
  return block[1] << 8 | block[2];
}

class TwoDesks : public RegisterBackendTest {};

TEST_P(TwoDesks, TwoSeriesOfAHundredCardsAtOnceGetTwoHundredNumbers) {
  constexpr int Cards = 100;
  Desk a(3, "A0000000", where_), b(4, "B0000000", where_);
  ASSERT_TRUE(a.Started && b.Started);
  std::map<std::string, int> onCards;  // UID -> code read from the card's memory
  std::set<int> codes;
  for (int i = 0; i < Cards; ++i) {
    // Both desks at the same moment, each on a fresh card.
    Running ra = a.Start("create", {"--facility", "7", "--code", "next"});
    Running rb = b.Start("create", {"--facility", "7", "--code", "next"});
    for (auto [desk, result, uid] :
         {std::tuple{&a, ra.Wait(), 0xA0000000u + i}, std::tuple{&b, rb.Wait(), 0xB0000000u + i}}) {
      ASSERT_EQ(result.Status, 0) << result.Output;
      std::vector<uint8_t> memory;
      std::string error;
      ASSERT_TRUE(sim::LoadCardImage(desk->Image, memory, error)) << error;
      const int code = CodeOnCard(memory, 7);
      ASSERT_GE(code, 0) << Hex8(uid);
      EXPECT_NE(result.Output.find("\ncode: " + std::to_string(code) + "\n"), std::string::npos)
          << result.Output;
      codes.insert(code);
      onCards[Hex8(uid)] = code;
      const std::string next = Hex8(uid + 1);
      ASSERT_EQ(desk->Sim.Ask("place fresh-1k " + next).rfind("ok placed", 0), 0u);
    }
  }
  EXPECT_EQ(codes.size(), 2u * Cards);
  EXPECT_EQ(*codes.rbegin(), 2 * Cards - 1);

  RegisterResult<std::vector<RegisterRecord>> all = Open()->List({});
  ASSERT_TRUE(all) << all.Error;
  ASSERT_EQ(all.Value->size(), 2u * Cards);
  for (const RegisterRecord& r : *all.Value) {
    EXPECT_TRUE(r.Completed && r.Outcome == "OK") << r.Uid << " " << r.Outcome;
    ASSERT_TRUE(r.Number.has_value());
    EXPECT_EQ(onCards.at(r.Uid), r.Number->Code) << r.Uid;
    EXPECT_EQ(r.After.Code, r.Number->Code) << r.Uid;
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoDesks, ::testing::Values("sqlite", "postgres"), BackendName);

class OneDesk : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string journal_ = dir_ / "journal.sqlite3";
};

TEST_F(OneDesk, ASecondIssueIsCancelledUnlessAllowedAndADeleteFreesTheNumber) {
  Desk desk(2, "1A2B3C4D", journal_);
  ASSERT_TRUE(desk.Started);
  const std::vector<std::string> number{"--facility", "12", "--code", "345"};
  ASSERT_EQ(desk.Run("create", number).Status, 0);
  const std::string first = desk.dir / "first.eml";
  ASSERT_EQ(desk.Sim.Ask("save " + first), "ok saved " + first);

  ASSERT_EQ(desk.Sim.Ask("place fresh-1k 55667788").rfind("ok placed", 0), 0u);
  const int writes = desk.Writes();
  CommandResult again = desk.Run("create", number);
  EXPECT_EQ(again.Status, 1) << again.Output;
  EXPECT_NE(again.Output.find("question: Номер 012/00345 уже выпущен: карта 1A2B3C4D, "),
            std::string::npos)
      << again.Output;
  EXPECT_NE(again.Output.find(". Выпустить ещё одну карту с этим номером? -> Cancel\n"),
            std::string::npos)
      << again.Output;
  EXPECT_EQ(desk.Writes(), writes);
  EXPECT_EQ(desk.Card(), sim::MifareCard::Fresh1K({0x55, 0x66, 0x77, 0x88}).Memory);

  CommandResult allowed =
      desk.Run("create", {"--facility", "12", "--code", "345", "--allow-duplicate", "--json"});
  EXPECT_EQ(allowed.Status, 0) << allowed.Output;
  EXPECT_NE(allowed.Output.find("\"type\":\"question\""), std::string::npos);
  EXPECT_NE(allowed.Output.find("\"answer\":\"OK\""), std::string::npos) << allowed.Output;
  EXPECT_EQ(CodeOnCard(desk.Card(), 12), 345);
  const std::string second = desk.dir / "second.eml";
  ASSERT_EQ(desk.Sim.Ask("save " + second), "ok saved " + second);

  // The first card comes back and is withdrawn: the number is still out on the second.
  ASSERT_EQ(desk.Sim.Ask("place " + first + " 1A2B3C4D").rfind("ok placed", 0), 0u);
  ASSERT_EQ(desk.Run("delete", {}).Status, 0);
  ASSERT_EQ(desk.Sim.Ask("place fresh-1k 99AABBCC").rfind("ok placed", 0), 0u);
  again = desk.Run("create", number);
  EXPECT_EQ(again.Status, 1) << again.Output;
  EXPECT_NE(again.Output.find("question: Номер 012/00345 уже выпущен: карта 55667788, "),
            std::string::npos)
      << again.Output;
  // Then the second one is withdrawn too.
  ASSERT_EQ(desk.Sim.Ask("place " + second + " 55667788").rfind("ok placed", 0), 0u);
  ASSERT_EQ(desk.Run("delete", {}).Status, 0);
  ASSERT_EQ(desk.Sim.Ask("place fresh-1k 99AABBCC").rfind("ok placed", 0), 0u);
  CommandResult reissued = desk.Run("create", number);
  EXPECT_EQ(reissued.Status, 0) << reissued.Output;
  EXPECT_EQ(reissued.Output.find("question:"), std::string::npos) << reissued.Output;
  EXPECT_EQ(CodeOnCard(desk.Card(), 12), 345);

  // Options the other jobs do not take.
  EXPECT_EQ(desk.Run("delete", {"--allow-duplicate"}).Status, 2);
  EXPECT_EQ(desk.Run("create", {"--mode", "1", "--code", "next"}).Status, 2);
}

TEST_F(OneDesk, KilledBetweenTheRecordAndTheCardTheRecordIsIncomplete) {
  Desk desk(2, "1A2B3C4D", journal_);
  ASSERT_TRUE(desk.Started);
  CommandResult killed =
      desk.Run("create", {"--facility", "3", "--code", "next"}, {"TARVIK_TEST_KILL_AFTER_BEGIN=1"});
  EXPECT_EQ(killed.Status, 128 + SIGKILL) << killed.Output;
  EXPECT_EQ(desk.Writes(), 0);
  CommandResult list = RunProgram(BinPath("src/cli/tarvik"), {"journal", "list"}, {},
                                  {{"TARVIK_JOURNAL", journal_}});
  EXPECT_NE(list.Output.find("create  1A2B3C4D  003/00000  не завершено\n"), std::string::npos)
      << list.Output;
  // Its code stays taken: the card may have been written when the power went.
  CommandResult next = desk.Run("create", {"--facility", "3", "--code", "next"});
  EXPECT_NE(next.Output.find("\ncode: 1\n"), std::string::npos) << next.Output;
}

// The server stopped under a desk: nothing is written, the register is named; back, it works.
TEST(DeskOnAStoppedServer, WritesNothingSaysWhyAndGoesOnWhenItIsBack) {
  TempDir parent;
  const std::string dir = parent / "pg";
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(parent.Path().c_str(), 0755), 0);
  }
  const std::string script = TARVIK_TEST_PG_SCRIPT;
  ASSERT_EQ(RunProgram("/bin/sh", {script, "init", dir}).Status, 0);
  struct Cleanup {
    std::string Script, Dir;
    ~Cleanup() { RunProgram("/bin/sh", {Script, "destroy", Dir}); }
  } cleanup{script, dir};
  const std::string uri = "postgresql://tarvik@/postgres?host=" + dir + "&connect_timeout=5";
  Desk desk(2, "1A2B3C4D", uri);
  ASSERT_TRUE(desk.Started);
  ASSERT_EQ(RunProgram("/bin/sh", {script, "stop", dir}).Status, 0);

  const std::pair<const char*, std::vector<std::string>> jobs[] = {
      {"create", {"--facility", "1", "--code", "2"}}, {"init-card", {"new"}}};
  for (const auto& [job, options] : jobs) {
    CommandResult r = desk.Run(job, options);
    EXPECT_EQ(r.Status, 1) << r.Output;
    EXPECT_NE(
        r.Output.find("error: Журнал карт недоступен (postgresql://tarvik@/postgres?host=" + dir),
        std::string::npos)
        << r.Output;
  }
  EXPECT_EQ(desk.Writes(), 0);
  EXPECT_EQ(desk.Card(), sim::MifareCard::Fresh1K({0x1A, 0x2B, 0x3C, 0x4D}).Memory);

  ASSERT_EQ(RunProgram("/bin/sh", {script, "start", dir}).Status, 0);
  CommandResult back = desk.Run("create", {"--facility", "1", "--code", "2"});
  EXPECT_EQ(back.Status, 0) << back.Output;
  EXPECT_EQ(CodeOnCard(desk.Card(), 1), 2);
}

}  // namespace
}  // namespace tarvik::test
