// The register on both stores: records round trip, the duplicate question's answer, the
// next free code, migration from the first schema, and records left incomplete.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <set>

#include "JournalFixture.h"
#include "version/Version.h"

namespace tarvik::test {
namespace {

RegisterCard Clean() { return RegisterCard{"Чистая карта", false, 0, 0, "", "", -1}; }
RegisterCard Work(int64_t facility, int64_t code) {
  return RegisterCard{"Рабочая карта",
                      true,
                      facility,
                      code,
                      "00.00.00.00.00.00.00.00",
                      std::to_string(facility) + ":" + std::to_string(code),
                      3};
}
std::string BlockOf(int64_t facility, int64_t code) {
  char block[40];
  std::snprintf(block, sizeof block, "%08llx%08llx0000000000000000",
                static_cast<unsigned long long>(facility), static_cast<unsigned long long>(code));
  return block;
}
RegisterNumber Number(int64_t facility, int64_t code) {
  RegisterNumber n{facility, code, "00.00.00.00.00.00.00.00",
                   std::to_string(facility) + ":" + std::to_string(code), BlockOf(facility, code)};
  n.Series = BlockOf(facility, 0);
  return n;
}
RegisterSeries SeriesOf(int64_t facility) { return {facility, BlockOf(facility, 0)}; }
RegisterResult<RegisterNumber> Made(int64_t facility, int64_t code) {
  return {Number(facility, code), {}};
}
RegisterBegin Create(const std::string& uid, int64_t facility, int64_t code) {
  return RegisterBegin{register_job::Create, uid, Clean(), Number(facility, code)};
}

int64_t Started(CardRegister& reg, const RegisterBegin& b) {
  RegisterResult<RegisterStarted> r = reg.Begin(b);
  EXPECT_TRUE(r) << r.Error;
  return r ? r.Value->Id : -1;
}

// How a job ended: its result and the message it showed.
struct Ended {
  RecordResult Result;
  std::string Message;
};
const Ended Ok{RecordResult::Done, "OK"};
const Ended WriteError{RecordResult::Failed, "Ошибка записи"};

void Done(CardRegister& reg, int64_t id, const Ended& outcome, const RegisterCard& after) {
  EXPECT_EQ(reg.Complete(id, outcome.Result, outcome.Message, after), "");
}

std::vector<RegisterRecord> All(CardRegister& reg, const RegisterFilter& f = {}) {
  RegisterResult<std::vector<RegisterRecord>> r = reg.List(f);
  EXPECT_TRUE(r) << r.Error;
  return r ? *r.Value : std::vector<RegisterRecord>{};
}

using RegisterTest = RegisterBackendTest;

TEST_P(RegisterTest, RecordsRoundTripNewestFirstAndFilter) {
  auto reg = Open();
  const int64_t created = Started(*reg, Create("1A2B3C4D", 12, 345));
  Done(*reg, created, Ok, Work(12, 345));
  const int64_t deleted = Started(
      *reg, RegisterBegin{register_job::Delete, "1A2B3C4D", Work(12, 345), Number(12, 345)});
  Done(*reg, deleted, {RecordResult::Refused, "Карта не найдена"}, Work(12, 345));
  const int64_t dcard =
      Started(*reg, RegisterBegin{register_job::DCard, "0badcafe", Clean(), std::nullopt});

  // A second program reads what the first wrote.
  auto reader = Open();
  const std::vector<RegisterRecord> all = All(*reader);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].Id, dcard);
  EXPECT_EQ(all[2].Id, created);

  const RegisterRecord& c = all[2];
  EXPECT_EQ(c.Job, "create");
  EXPECT_EQ(c.Uid, "1A2B3C4D");
  EXPECT_EQ(c.Station, journal::StationName());
  EXPECT_EQ(c.User, journal::LoginName());
  EXPECT_EQ(c.Version, std::string(VersionText()));
  EXPECT_EQ(c.TimeUtc.size(), 24u) << c.TimeUtc;  // 2026-12-15T10:22:05.123Z
  EXPECT_EQ(c.TimeUtc.back(), 'Z');
  ASSERT_TRUE(c.Number.has_value());
  EXPECT_EQ(c.Number->Number, "12:345");
  EXPECT_EQ(c.Number->Code, 345);
  EXPECT_EQ(c.Number->Block, "0000000C000001590000000000000000");  // kept in upper case
  EXPECT_EQ(c.Before.Kind, "Чистая карта");
  EXPECT_FALSE(c.Before.HasNumber);
  EXPECT_EQ(c.Before.WorkSector, -1);
  EXPECT_EQ(c.After.Kind, "Рабочая карта");
  EXPECT_TRUE(c.After.HasNumber);
  EXPECT_EQ(c.After.Facility, 12);
  EXPECT_EQ(c.After.WorkSector, 3);
  EXPECT_TRUE(c.Completed);
  EXPECT_EQ(c.Outcome, "OK");
  EXPECT_EQ(all[1].Outcome, "Карта не найдена");
  EXPECT_FALSE(all[0].Completed);
  EXPECT_EQ(all[0].Outcome, "не завершено");
  EXPECT_FALSE(all[0].Number.has_value());

  struct Case {
    RegisterFilter Filter;  // number, uid, since, text
    std::vector<int64_t> Ids;
  };
  const Case cases[] = {
      {{"12:345", "", "", ""}, {deleted, created}},
      {{"12:34", "", "", ""}, {}},
      {{"", "0BADCAFE", "", ""}, {dcard}},
      {{"", "1a2b3c4d", "", ""}, {deleted, created}},
      {{"", "", "2000-01-01", ""}, {dcard, deleted, created}},
      {{"", "", "2999-01-01", ""}, {}},
      {{"", "", "", "НЕ ЗАВЕРШЕНО"}, {dcard}},  // any case, Cyrillic too
      {{"", "", "", "карта не"}, {deleted}},
      {{"", "1A2B3C4D", "", "create"}, {created}},
  };
  for (const Case& k : cases) {
    std::vector<int64_t> ids;
    for (const RegisterRecord& r : All(*reader, k.Filter)) ids.push_back(r.Id);
    EXPECT_EQ(ids, k.Ids) << k.Filter.Number << "|" << k.Filter.Uid << "|" << k.Filter.Since << "|"
                          << k.Filter.Text;
  }
}

TEST_P(RegisterTest, ARecordIsCompletedOnceAndNeverTwice) {
  auto reg = Open();
  const int64_t id = Started(*reg, Create("01020304", 1, 1));
  Done(*reg, id, Ok, Work(1, 1));
  const std::string again = reg->Complete(id, RecordResult::Failed, "Ошибка записи", Clean());
  EXPECT_NE(again.find("уже завершена"), std::string::npos) << again;
  EXPECT_NE(reg->Complete(id + 100, RecordResult::Done, "OK", Clean()), "");
  EXPECT_EQ(All(*reg)[0].Outcome, "OK");
}

TEST_P(RegisterTest, ANumberIsOutUntilItsCardIsDeleted) {
  auto reg = Open();
  const std::string block = Number(12, 345).Block;
  auto issued = [&]() -> std::optional<RegisterIssue> {
    RegisterResult<std::optional<RegisterIssue>> r = reg->FindIssued(block);
    EXPECT_TRUE(r) << r.Error;
    return r ? *r.Value : std::nullopt;
  };
  EXPECT_FALSE(issued());

  // A create that failed issued nothing; one still running (or cut off) may have.
  Done(*reg, Started(*reg, Create("AAAA0001", 12, 345)), WriteError, Clean());
  EXPECT_FALSE(issued());
  const int64_t running = Started(*reg, Create("AAAA0002", 12, 345));
  ASSERT_TRUE(issued());
  EXPECT_EQ(issued()->Uid, "AAAA0002");
  Done(*reg, running, Ok, Work(12, 345));

  std::optional<RegisterIssue> out = issued();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Station, journal::StationName());
  EXPECT_EQ(out->TimeUtc.substr(0, 2), "20");
  // Lower-case hex is the same block.
  std::string lower = block;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(ch));
  EXPECT_TRUE(reg->FindIssued(lower).Value.value());
  EXPECT_FALSE(reg->FindIssued(Number(12, 346).Block).Value.value());

  // A delete that failed withdraws nothing; one that went through does.
  const RegisterBegin del{register_job::Delete, "AAAA0002", Work(12, 345), Number(12, 345)};
  Done(*reg, Started(*reg, del), WriteError, Work(12, 345));
  EXPECT_TRUE(issued());
  Done(*reg, Started(*reg, del), Ok, Clean());
  EXPECT_FALSE(issued());

  Done(*reg, Started(*reg, Create("AAAA0003", 12, 345)), Ok, Work(12, 345));
  ASSERT_TRUE(issued());
  EXPECT_EQ(issued()->Uid, "AAAA0003");
}

TEST_P(RegisterTest, NextCodeIsOnePastTheHighestOfTheFacility) {
  auto reg = Open();
  auto next = [&](int64_t facility) -> int64_t {
    RegisterResult<RegisterStarted> r =
        reg->BeginNextCode(RegisterBegin{register_job::Create, "11223344", Clean(), std::nullopt},
                           SeriesOf(facility), [&](int64_t code) { return Made(facility, code); });
    EXPECT_TRUE(r) << r.Error;
    return r ? r.Value->Number.Code : -1;
  };
  EXPECT_EQ(next(7), 0);  // none on record
  EXPECT_EQ(next(7), 1);  // the first is still incomplete: its code stays taken
  Done(*reg, Started(*reg, Create("1", 7, 40)), Ok, Work(7, 40));
  EXPECT_EQ(next(7), 41);
  EXPECT_EQ(next(8), 0);  // each facility counts on its own
  // A create that failed gives its code back.
  Done(*reg, Started(*reg, Create("1", 9, 10)), Ok, Work(9, 10));
  Done(*reg, Started(*reg, Create("1", 9, 11)), WriteError, Clean());
  EXPECT_EQ(next(9), 11);
  // Negative facilities are numbers like the others.
  Done(*reg, Started(*reg, Create("1", -5, 3)), Ok, Work(-5, 3));
  EXPECT_EQ(next(-5), 4);

  // The record holds the number the maker made from the code.
  const RegisterRecord last = All(*reg)[0];
  ASSERT_TRUE(last.Number);
  EXPECT_EQ(last.Number->Code, 4);
  EXPECT_EQ(last.Job, "create");
  EXPECT_FALSE(last.Completed);

  // A code the format cannot hold: the maker's text, and no record.
  const size_t before = All(*reg).size();
  RegisterResult<RegisterStarted> refused = reg->BeginNextCode(
      RegisterBegin{register_job::Create, "1", Clean(), std::nullopt}, SeriesOf(7), [](int64_t) {
        return RegisterResult<RegisterNumber>{std::nullopt, "Код слишком велик"};
      });
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Error, "Код слишком велик");
  EXPECT_EQ(All(*reg).size(), before);
  EXPECT_EQ(next(7), 42);  // and the register still takes records
}

// Each card counts on its own: a number stays out while any card that got it has not been
// withdrawn, whichever was issued last, and withdrawing a card that never had it changes
// nothing. The holder asked for is that of the card in hand.
TEST_P(RegisterTest, ANumberIsOutWhileAnyOfItsCardsIs) {
  auto reg = Open();
  const RegisterNumber n = Number(30, 1);
  struct Step {
    std::string_view Job;
    const char* Uid;
    RecordResult Result;
    const char* OutOn;  // FindIssued's card afterwards; empty: the number is free
  };
  const Step steps[] = {
      {register_job::Create, "A1", RecordResult::Done, "A1"},
      {register_job::Create, "B2", RecordResult::Done, "B2"},  // --allow-duplicate
      {register_job::Delete, "A1", RecordResult::Done, "B2"},
      {register_job::Delete, "C3", RecordResult::Done, "B2"},  // a card never on record
      {register_job::Create, "A1", RecordResult::Done, "A1"},
      {register_job::Create, "A1", RecordResult::Done, "A1"},  // the same card again
      {register_job::Delete, "A1", RecordResult::Done, "B2"},
      {register_job::Delete, "B2", RecordResult::Failed, "B2"},
      {register_job::Delete, "B2", RecordResult::Unconfirmed, "B2"},
      {register_job::Delete, "b2", RecordResult::Done, ""},  // any case
      {register_job::Create, "C3", RecordResult::Unconfirmed, "C3"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.Job) + " " + step.Uid);
    RegisterBegin begin{step.Job, step.Uid, Clean(), n};
    begin.Holder.Name = step.Uid;
    Done(*reg, Started(*reg, begin), {step.Result, ""}, Clean());
    RegisterResult<std::optional<RegisterIssue>> out = reg->FindIssued(n.Block);
    ASSERT_TRUE(out) << out.Error;
    EXPECT_EQ(*out.Value ? (*out.Value)->Uid : "", step.OutOn);
    if (step.Job == register_job::Create) continue;
    // The holders of the cards still out can be found by their name.
    RegisterResult<std::optional<RegisterHolderCard>> held =
        reg->FindHolderCard(RegisterHolder{"B2", "", "", ""});
    ASSERT_TRUE(held) << held.Error;
    EXPECT_EQ(held.Value->has_value(), std::string_view(step.OutOn) == "B2");
  }
  // Two cards out with one number: a delete names the holder of the card it deletes.
  Done(*reg, Started(*reg, RegisterBegin{register_job::Create, "D4", Clean(), n, {"D4"}}), Ok,
       Clean());
  const std::pair<const char*, const char*> cards[] = {{"C3", "C3"}, {"D4", "D4"}, {"d4", "D4"}};
  for (const auto& [uid, name] : cards) {
    RegisterResult<RegisterHolder> holder = reg->IssuedHolder(n.Block, uid);
    ASSERT_TRUE(holder) << holder.Error;
    EXPECT_EQ(holder.Value->Name, name) << uid;
  }
}

// The next code goes by the blocks the cards get: settings that give the same blocks count
// together however their facility was typed, and a code whose block another setting put
// out on a card is passed over.
TEST_P(RegisterTest, NextCodeGoesByTheNumberBlocks) {
  auto reg = Open();
  // Facility 261 gives the blocks of 5 where the interface keeps eight bits of it.
  const auto next = [&](int64_t typed) -> int64_t {
    RegisterResult<RegisterStarted> r =
        reg->BeginNextCode(RegisterBegin{register_job::Create, "11223344", Clean(), std::nullopt},
                           {typed, BlockOf(5, 0)}, [typed](int64_t code) {
                             RegisterResult<RegisterNumber> made = Made(5, code);
                             made.Value->Facility = typed;
                             return made;
                           });
    EXPECT_TRUE(r) << r.Error;
    return r ? r.Value->Number.Code : -1;
  };
  EXPECT_EQ(next(5), 0);
  EXPECT_EQ(next(261), 1);
  EXPECT_EQ(next(-251), 2);
  // One past the highest of the series: a code withdrawn since is not given again.
  Done(*reg, Started(*reg, RegisterBegin{register_job::Delete, "11223344", Clean(), Number(5, 2)}),
       Ok, Clean());
  EXPECT_EQ(next(5), 3);
  // Code 4's block, put out by another setting (a mask that adds 4 to code 0).
  RegisterNumber masked = Number(5, 4);
  masked.Code = 0;
  masked.Series = BlockOf(5, 4);
  Done(*reg, Started(*reg, RegisterBegin{register_job::Create, "55", Clean(), masked}), Ok,
       Clean());
  const auto offered = [&] {
    return reg->NextCode({5, BlockOf(5, 0)}, [](int64_t code) { return Made(5, code); });
  };
  EXPECT_EQ(offered().Value, 5);
  EXPECT_EQ(next(261), 5);
  // Records of older programs keep no series: they count by the facility typed.
  ASSERT_EQ(RunSql(where_, {"UPDATE card_records SET number_series = NULL WHERE code = 5"}), "");
  EXPECT_EQ(reg->NextCode({261, BlockOf(6, 0)}, [](int64_t code) { return Made(6, code); }).Value,
            6);
}

#ifndef _WIN32
// A desk as a program of its own: journal_reserver, started with fork and exec. The tests
// that start desks run on POSIX only.
struct Desk {
  pid_t Pid = -1;
  int In = -1;
  int Out = -1;
  std::string Output;

  bool Start(const std::string& where, const char* facility, const char* count) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    const std::string exe = TARVIK_TEST_RESERVER;
    Pid = fork();
    if (Pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      execl(exe.c_str(), exe.c_str(), where.c_str(), facility, count, "desk", nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    In = in[1];
    Out = out[0];
    return Pid > 0;
  }
  // Reads until `text` has been said, or to the end when it is empty.
  void ReadUntil(const std::string& text) {
    char buffer[4096];
    ssize_t n;
    while ((text.empty() || Output.find(text) == std::string::npos) &&
           (n = read(Out, buffer, sizeof buffer)) > 0)
      Output.append(buffer, static_cast<size_t>(n));
  }
  void Go(bool thenClose) {
    (void)!write(In, "go\n", 3);
    if (thenClose) {
      close(In);
      In = -1;
    }
  }
  int Wait() {
    int status = 0;
    waitpid(Pid, &status, 0);
    if (In >= 0) close(In);
    close(Out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Two programs, 100 reservations each, at the same time: 200 different codes, 200 complete
// records.
TEST_P(RegisterTest, TwoProgramsReservingAtOnceGetDistinctCodes) {
  auto reg = Open();
  ASSERT_EQ(reg->Open(), "");  // the schema exists before the race, as at a desk in use
  std::vector<Desk> children(2);
  for (Desk& c : children) ASSERT_TRUE(c.Start(where_, "77", "100"));
  for (Desk& c : children) c.ReadUntil("ready\n");
  for (Desk& c : children) c.Go(true);
  for (Desk& c : children) {
    c.ReadUntil("");
    EXPECT_EQ(c.Wait(), 0) << c.Output;
  }
  const std::vector<RegisterRecord> records = All(*reg);
  ASSERT_EQ(records.size(), 200u);
  std::set<int64_t> codes;
  for (const RegisterRecord& r : records) {
    EXPECT_TRUE(r.Completed);
    EXPECT_EQ(r.Outcome, "OK");
    ASSERT_TRUE(r.Number);
    EXPECT_EQ(r.Number->Facility, 77);
    codes.insert(r.Number->Code);
  }
  EXPECT_EQ(codes.size(), 200u);
  EXPECT_EQ(*codes.begin(), 0);
  EXPECT_EQ(*codes.rbegin(), 199);
}

// Killed between the record and the card: the record stays, incomplete, and its number
// counts as possibly issued.
TEST_P(RegisterTest, ADeskKilledAfterTheRecordLeavesItIncomplete) {
  ASSERT_EQ(Open()->Open(), "");
  Desk desk;
  ASSERT_TRUE(desk.Start(where_, "5", "hang"));
  desk.ReadUntil("ready\n");
  desk.Go(false);
  desk.ReadUntil("begun\n");
  ASSERT_NE(desk.Output.find("begun"), std::string::npos) << desk.Output;
  kill(desk.Pid, SIGKILL);
  EXPECT_EQ(desk.Wait(), 128 + SIGKILL);

  auto reg = Open();
  const std::vector<RegisterRecord> all = All(*reg);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_FALSE(all[0].Completed);
  EXPECT_EQ(all[0].Outcome, "не завершено");
  RegisterResult<std::optional<RegisterIssue>> issued = reg->FindIssued("0");
  ASSERT_TRUE(issued) << issued.Error;
  EXPECT_TRUE(issued.Value->has_value());
}
#endif

// The first schema, as the first program that kept a register wrote it.
std::vector<std::string> SchemaVersion1(bool postgres) {
  return {
      "CREATE TABLE register_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
      "INSERT INTO register_meta VALUES ('schema_version', '1')",
      std::string("CREATE TABLE card_records (id ") +
          (postgres ? "BIGSERIAL PRIMARY KEY" : "INTEGER PRIMARY KEY AUTOINCREMENT") +
          ", time_utc TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL,"
          " job TEXT NOT NULL, uid TEXT NOT NULL,"
          " facility BIGINT, code BIGINT, mask TEXT, number TEXT,"
          " before_kind TEXT, before_facility BIGINT, before_code BIGINT, before_mask TEXT,"
          " before_number TEXT, before_sector INTEGER,"
          " after_kind TEXT, after_facility BIGINT, after_code BIGINT, after_mask TEXT,"
          " after_number TEXT, after_sector INTEGER,"
          " outcome TEXT, version TEXT NOT NULL)",
      "INSERT INTO card_records (time_utc, station, user_name, job, uid, facility, code, mask,"
      " number, before_kind, after_kind, after_facility, after_code, after_mask, after_number,"
      " after_sector, outcome, version) VALUES ('2026-01-02T03:04:05.000Z', 'desk-1', 'anna',"
      " 'create', '1A2B3C4D', 12, 345, '00', '12:345', 'Чистая карта', 'Рабочая карта', 12, 345,"
      " '00', '12:345', 3, 'OK', '0.0.9')",
      "INSERT INTO card_records (time_utc, station, user_name, job, uid, before_kind, version)"
      " VALUES ('2026-01-02T03:05:00.000Z', 'desk-1', 'anna', 'd-card', '99', 'Чистая карта',"
      " '0.0.9')",
  };
}

TEST_P(RegisterTest, ARegisterOfTheFirstSchemaOpensAndTakesNewRecords) {
  ASSERT_EQ(RunSql(where_, SchemaVersion1(GetParam() == "postgres")), "");
  auto reg = Open();
  std::vector<RegisterRecord> old = All(*reg);
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].Outcome, "не завершено");
  EXPECT_EQ(old[1].Station, "desk-1");
  EXPECT_EQ(old[1].Version, "0.0.9");
  ASSERT_TRUE(old[1].Number);
  EXPECT_EQ(old[1].Number->Number, "12:345");
  EXPECT_EQ(old[1].Number->Block, "");
  EXPECT_EQ(old[1].After.WorkSector, 3);

  // New records hold the number block, and the old codes count for the next one.
  RegisterResult<RegisterStarted> next =
      reg->BeginNextCode(RegisterBegin{register_job::Create, "55", Clean(), std::nullopt},
                         SeriesOf(12), [](int64_t code) { return Made(12, code); });
  ASSERT_TRUE(next) << next.Error;
  EXPECT_EQ(next.Value->Number.Code, 346);
  Done(*reg, next.Value->Id, Ok, Work(12, 346));
  EXPECT_TRUE(reg->FindIssued(Number(12, 346).Block).Value.value());
  EXPECT_EQ(All(*reg).size(), 3u);

  // The schema is now the current one, and a second open leaves it so.
  std::string version;
  EXPECT_EQ(
      RunSql(where_, {"SELECT value FROM register_meta WHERE name = 'schema_version'"}, &version),
      "");
  EXPECT_EQ(version, std::to_string(journal::SchemaVersion));
  auto again = Open();
  EXPECT_EQ(again->Open(), "");
  EXPECT_EQ(All(*again).size(), 3u);
}

TEST_P(RegisterTest, ARegisterOfANewerSchemaIsListedAndNotWritten) {
  auto reg = Open();
  ASSERT_TRUE(reg->Begin(Create("1", 1, 1)));
  ASSERT_EQ(RunSql(where_, {"UPDATE register_meta SET value = '99' WHERE name = 'schema_version'"}),
            "");
  auto newer = Open();
  const auto begin = [&] { return newer->Begin(Create("2", 1, 2)); };
  const auto next = [&] {
    return newer->BeginNextCode(Create("3", 1, 0), SeriesOf(1),
                                [](int64_t code) { return Made(1, code); });
  };
  for (const auto& call : {std::function(begin), std::function(next)}) {
    RegisterResult<RegisterStarted> r = call();
    ASSERT_FALSE(r);
    EXPECT_NE(r.Error.find("newer version"), std::string::npos) << r.Error;
    EXPECT_NE(r.Error.find(newer->Where()), std::string::npos) << r.Error;
  }
  // An older program still reads it: the records and their next code.
  RegisterResult<std::vector<RegisterRecord>> all = newer->List({});
  ASSERT_TRUE(all) << all.Error;
  EXPECT_EQ(all.Value->size(), 1u);
  EXPECT_EQ(newer->NextCode(SeriesOf(1), [](int64_t code) { return Made(1, code); }).Value, 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, RegisterTest, ::testing::Values("sqlite", "postgres"),
                         BackendName);

}  // namespace
}  // namespace tarvik::test
