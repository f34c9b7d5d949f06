// The register answers by codes, not texts (since schema 3). Registers of the older schemas,
// kept as files such as the old programs left, are brought up to the current one with every
// record kept and every answer as it should be.
#include <filesystem>

#include "JournalFixture.h"

namespace tarvik::test {
namespace {

std::string OldRegisters() { return TARVIK_TEST_OLD_REGISTERS; }

RegisterNumber NumberOf(int64_t code) {
  char block[40];
  std::snprintf(block, sizeof block, "0C%06llX000000000000000000000000",
                static_cast<unsigned long long>(code));
  return RegisterNumber{12, code, "00.00", "012/" + std::to_string(code), block};
}

RegisterCard Card(int kind) {
  RegisterCard c;
  c.Kind = "?";  // the status text says nothing the register goes by
  c.KindCode = kind;
  return c;
}

std::optional<std::string> IssuedTo(CardRegister& reg, const std::string& block) {
  RegisterResult<std::optional<RegisterIssue>> r = reg.FindIssued(block);
  EXPECT_TRUE(r) << r.Error;
  if (!r || !*r.Value) return std::nullopt;
  return (*r.Value)->Uid;
}

// Records of these tests keep no series: they count by their facility.
int64_t Next(CardRegister& reg, int64_t facility) {
  RegisterResult<int64_t> r = reg.NextCode({facility, {}}, [](int64_t code) {
    return RegisterResult<RegisterNumber>{NumberOf(code), {}};
  });
  EXPECT_TRUE(r) << r.Error;
  return r ? *r.Value : -1;
}

std::vector<RegisterRecord> All(CardRegister& reg) {
  RegisterResult<std::vector<RegisterRecord>> r = reg.List({});
  EXPECT_TRUE(r) << r.Error;
  return r ? *r.Value : std::vector<RegisterRecord>{};
}

RegisterRecord Newest(CardRegister& reg) {
  const std::vector<RegisterRecord> all = All(reg);
  return all.empty() ? RegisterRecord{} : all.front();
}

using CodeTest = RegisterBackendTest;

// What the operator was shown is not what the register goes by: a create done with any
// message (or none) puts its number out, one that failed with "OK" as its message does not;
// likewise for the delete that withdraws a number.
TEST_P(CodeTest, TheMessageShownDoesNotChangeTheAnswers) {
  auto reg = Open();
  struct Case {
    RecordResult Result;
    const char* Message;
    bool Issued;
    const char* Shown;  // in the listings
  };
  const Case cases[] = {
      {RecordResult::Done, "OK", true, "OK"},
      {RecordResult::Done, "Карта выпущена", true, "Карта выпущена"},
      {RecordResult::Done, "", true, "OK"},
      {RecordResult::Unconfirmed, "не подтверждено", true, "не подтверждено"},
      {RecordResult::Refused, "OK", false, "OK"},
      {RecordResult::NothingToDo, "", false, "nothing to do"},
      {RecordResult::Failed, "", false, "failed"},
      // The highest code: were "OK" taken for done, it would count for the next code.
      {RecordResult::Failed, "OK", false, "OK"},
  };
  int64_t code = 0;
  int64_t next = 0;
  for (const Case& c : cases) {
    ++code;
    const RegisterNumber n = NumberOf(code);
    const std::string uid = "C" + std::to_string(code);
    RegisterResult<RegisterStarted> s =
        reg->Begin(RegisterBegin{register_job::Create, uid, Card(register_kind::Transport), n});
    ASSERT_TRUE(s) << s.Error;
    ASSERT_EQ(reg->Complete(s.Value->Id, c.Result, c.Message, Card(register_kind::SystemKey)), "");
    if (c.Issued) next = code + 1;
    EXPECT_EQ(IssuedTo(*reg, n.Block), c.Issued ? std::optional(uid) : std::nullopt) << c.Message;
    const RegisterRecord r = Newest(*reg);
    EXPECT_EQ(r.Result, c.Result);
    EXPECT_EQ(r.Message, c.Message);
    EXPECT_EQ(r.Outcome, c.Shown);
  }
  EXPECT_EQ(Next(*reg, 12), next);

  // Deletes: one done with a message of its own withdraws the number; one that failed with
  // "OK" shown does not.
  auto remove = [&](int64_t c, RecordResult result, const char* message) {
    RegisterResult<RegisterStarted> s = reg->Begin(
        RegisterBegin{register_job::Delete, "C" + std::to_string(c), Card(2), NumberOf(c)});
    ASSERT_TRUE(s) << s.Error;
    ASSERT_EQ(reg->Complete(s.Value->Id, result, message, Card(register_kind::Transport)), "");
  };
  remove(1, RecordResult::Failed, "OK");
  remove(2, RecordResult::Done, "Номер снят с карты");
  EXPECT_EQ(IssuedTo(*reg, NumberOf(1).Block), "C1");
  EXPECT_EQ(IssuedTo(*reg, NumberOf(2).Block), std::nullopt);

  // Kind codes round trip; a record is never completed as incomplete.
  const RegisterRecord last = Newest(*reg);
  EXPECT_EQ(last.Before.KindCode, 2);
  EXPECT_EQ(last.After.KindCode, register_kind::Transport);
  RegisterResult<RegisterStarted> s =
      reg->Begin(RegisterBegin{register_job::DCard, "D1", Card(register_kind::NoCard), {}});
  ASSERT_TRUE(s) << s.Error;
  EXPECT_NE(reg->Complete(s.Value->Id, RecordResult::Incomplete, "", {}), "");
  EXPECT_EQ(reg->Complete(s.Value->Id, RecordResult::Done, "", {}), "");
  const RegisterRecord d = Newest(*reg);
  EXPECT_EQ(d.Before.KindCode, register_kind::NoCard);
  EXPECT_EQ(d.After.KindCode, std::nullopt);  // not identified after the job
}

INSTANTIATE_TEST_SUITE_P(Stores, CodeTest, ::testing::Values("sqlite", "postgres"), BackendName);

// The SQL of an old register, as statements; for PostgreSQL its key column is spelled so.
std::vector<std::string> OldSql(int schema, bool postgres) {
  std::string text = ReadAll(OldRegisters() + "/schema" + std::to_string(schema) + ".sql");
  EXPECT_FALSE(text.empty());
  if (postgres) {
    const std::string key = "INTEGER PRIMARY KEY AUTOINCREMENT";
    text.replace(text.find(key), key.size(), "BIGSERIAL PRIMARY KEY");
  }
  std::vector<std::string> statements;
  for (size_t at = 0, end; (end = text.find(";\n", at)) != std::string::npos; at = end + 2)
    statements.push_back(text.substr(at, end - at));
  return statements;
}

struct OldRecord {
  const char* Job;
  RecordResult Result;
  const char* Outcome;  // as the old program showed it, and this one still does
  std::optional<int> Before;
  std::optional<int> After;
};

struct OldRegister {
  int Schema;
  std::vector<OldRecord> Records;  // by id, from 1
  // Blocks and the UID each is out on (empty: not out), and next codes by facility.
  std::vector<std::pair<std::string, std::string>> Issued;
  std::vector<std::pair<int64_t, int64_t>> NextCodes;
  const char* Version;  // of the program that wrote it
  const char* Month;    // of its first record, "2026-01-"
};

constexpr std::optional<int> None = std::nullopt;
const int Clean = register_kind::Transport, Work = register_kind::SystemKey;

const OldRegister OldRegisters1{
    1,
    {
        {"create", RecordResult::Done, "OK", Clean, Work},
        {"create", RecordResult::Failed, "Ошибка записи", Clean, Clean},
        {"create", RecordResult::Incomplete, "не завершено", Clean, None},
        {"create", RecordResult::Unconfirmed, "не подтверждено", Clean, Work},
        {"d-card", RecordResult::Done, "OK", Clean, register_kind::DCard},
        {"delete", RecordResult::Refused, "Неизвестная карта", 0, 0},
        {"program-card", RecordResult::Refused, "!!! Это карта D !!!", register_kind::DCard,
         register_kind::DCard},
        {"init-card-new", RecordResult::Refused, "refused", register_kind::NoCard,
         register_kind::NoCard},
    },
    {},  // schema 1 kept no number blocks
    // 12: 345 done, 346 failed, 347 incomplete. 13: the unconfirmed 5 keeps its code taken,
    // where the old program gave it out again (0).
    {{12, 348}, {13, 6}, {14, 0}},
    "0.0.9",
    "2026-01-",
};

const OldRegister OldRegisters2{
    2,
    {
        {"create", RecordResult::Done, "OK", Clean, Work},
        {"delete", RecordResult::Done, "OK", Work, Clean},
        {"create", RecordResult::Done, "OK", Clean, Work},
        {"delete", RecordResult::Failed, "Ошибка записи", Work, Work},
        {"create", RecordResult::Failed, "Ошибка записи", Clean, Clean},
        {"create", RecordResult::Incomplete, "не завершено", Clean, None},
        {"create", RecordResult::Unconfirmed, "не подтверждено", Clean, Work},
        {"init-card-new", RecordResult::Done, "OK", Clean, Clean},
        {"init-card-system", RecordResult::Refused, "!!! Это карта программирования !!!",
         register_kind::Programming, register_kind::Programming},
        {"init-card-system", RecordResult::Done, "OK", Clean, Work},
        {"create", RecordResult::NothingToDo, "Не требуется", Clean, Clean},
        {"delete", RecordResult::Done, "Карта уже чистая", Clean, Clean},
    },
    {
        {"0C015900000000000000000000000000", ""},          // issued, then withdrawn
        {"0C015A00000000000000000000000000", "A0000002"},  // its delete failed
        {"0C015B00000000000000000000000000", ""},          // the create failed
        {"0C015C00000000000000000000000000", "A0000004"},  // never completed
        // Unconfirmed: taken as out, where the old program took it as not.
        {"0C015D00000000000000000000000000", "A0000005"},
    },
    {{12, 350}, {13, 0}},  // 349, unconfirmed, stays taken (the old program said 349)
    "0.1.0",
    "2026-02-",
};

const OldRegister OldRegisters3{
    3,
    {
        {"create", RecordResult::Done, "OK", Clean, Work},
        {"delete", RecordResult::Done, "OK", Work, Clean},
        {"create", RecordResult::Done, "OK", Clean, Work},
        {"create", RecordResult::Incomplete, "не завершено", Clean, None},
        {"init-card-new", RecordResult::Refused, "!!! Это карта программирования !!!",
         register_kind::Programming, register_kind::Programming},
    },
    {
        {"0C015900000000000000000000000000", ""},          // issued, then withdrawn
        {"0C015A00000000000000000000000000", "A0000003"},  // out
        {"0C015B00000000000000000000000000", "A0000004"},  // never completed
    },
    {{12, 348}, {13, 0}},
    "0.2.0",
    "2026-03-",
};

const OldRegister OldRegisters4{
    4,
    {
        {"create", RecordResult::Done, "OK", Clean, Work},
        {"create", RecordResult::Done, "OK", Clean, Work},
        {"delete", RecordResult::Done, "OK", Work, Clean},
        {"create", RecordResult::Failed, "Ошибка записи", Clean, Clean},
        {"create", RecordResult::Incomplete, "не завершено", Clean, None},
    },
    {
        // Withdrawn from one of its two cards: still out on the other.
        {"0C015900000000000000000000000000", "A0000002"},
        {"0C015A00000000000000000000000000", ""},          // the create failed
        {"0C015B00000000000000000000000000", "A0000004"},  // never completed
    },
    {{12, 348}, {13, 0}},
    "0.3.0",
    "2026-04-",
};

// Parameter: the store, and the schema of the old register.
class OldSchema : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(OldSchema, KeepsRecordsAndAnswers) {
  const auto& [store, schema] = GetParam();
  const OldRegister& old = schema == 1   ? OldRegisters1
                           : schema == 2 ? OldRegisters2
                           : schema == 3 ? OldRegisters3
                                         : OldRegisters4;
  TempDir dir;
  std::string where;
  if (store == "sqlite") {
    // A copy: the checked-in file stays at its schema.
    where = dir / "journal.sqlite3";
    std::filesystem::copy_file(OldRegisters() + "/schema" + std::to_string(schema) + ".sqlite3",
                               where);
  } else {
    ASSERT_TRUE(HavePgServer()) << "no PostgreSQL: run through ctest";
    where = FreshPgDatabase(TestDatabaseName());
    ASSERT_EQ(RunSql(where, OldSql(schema, true)), "");
  }
  journal::Location loc;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(where, loc, error)) << error;
  auto reg = std::make_unique<journal::SqlRegister>(loc);

  RegisterResult<std::vector<RegisterRecord>> listed = reg->List({});
  ASSERT_TRUE(listed) << listed.Error;
  std::vector<RegisterRecord> records(listed.Value->rbegin(), listed.Value->rend());
  ASSERT_EQ(records.size(), old.Records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const RegisterRecord& r = records[i];
    const OldRecord& o = old.Records[i];
    SCOPED_TRACE(r.Id);
    EXPECT_EQ(r.Id, static_cast<int64_t>(i + 1));
    EXPECT_EQ(r.Job, o.Job);
    EXPECT_EQ(r.Result, o.Result);
    EXPECT_EQ(r.Completed, o.Result != RecordResult::Incomplete);
    EXPECT_EQ(r.Outcome, o.Outcome);
    EXPECT_EQ(r.Before.KindCode, o.Before);
    EXPECT_EQ(r.After.KindCode, o.After);
    EXPECT_EQ(r.Station.substr(0, 5), "desk-");
    EXPECT_EQ(r.Version, old.Version);
    EXPECT_TRUE(r.Holder.Empty());
  }
  // The texts and numbers themselves, on one record.
  const RegisterRecord& first = records[0];
  EXPECT_EQ(first.TimeUtc.substr(0, 8), old.Month);
  EXPECT_EQ(first.User, "anna");
  EXPECT_EQ(first.Before.Kind, "Clean card");
  EXPECT_EQ(first.After.Kind, "Рабочая карта 12:345");
  EXPECT_EQ(first.After.Number, "012/00345");
  EXPECT_EQ(first.After.WorkSector, 3);
  ASSERT_TRUE(first.Number);
  EXPECT_EQ(first.Number->Number, "012/00345");
  EXPECT_EQ(first.Number->Block, schema == 1 ? "" : "0C015900000000000000000000000000");

  // The filter finds the old records too, in any case: their folded texts were made as the
  // register was brought up to date.
  RegisterFilter byText;
  byText.Text = "РАБОЧАЯ КАРТА 12:345";
  const RegisterResult<std::vector<RegisterRecord>> found = reg->List(byText);
  ASSERT_TRUE(found) << found.Error;
  ASSERT_FALSE(found.Value->empty());
  EXPECT_EQ(found.Value->back().Id, 1);

  for (const auto& [block, uid] : old.Issued)
    EXPECT_EQ(IssuedTo(*reg, block).value_or(""), uid) << block;
  for (const auto& [facility, next] : old.NextCodes)
    EXPECT_EQ(Next(*reg, facility), next) << facility;

  std::string version;
  ASSERT_EQ(
      RunSql(where, {"SELECT value FROM register_meta WHERE name = 'schema_version'"}, &version),
      "");
  EXPECT_EQ(version, std::to_string(journal::SchemaVersion));

  // It takes new records, and a second program opening it finds the same.
  // New records carry their holder.
  const RegisterHolder holder{"Пётр \"Петя\"; =Петров", "Склад", "0042", "ночная смена"};
  RegisterBegin begin{register_job::Create, "NEW1", Card(Clean), NumberOf(900)};
  begin.Holder = holder;
  RegisterResult<RegisterStarted> s = reg->Begin(begin);
  ASSERT_TRUE(s) << s.Error;
  ASSERT_EQ(reg->Complete(s.Value->Id, RecordResult::Done, "", Card(Work)), "");
  auto again = std::make_unique<journal::SqlRegister>(loc);
  EXPECT_EQ(IssuedTo(*again, NumberOf(900).Block), "NEW1");
  const std::vector<RegisterRecord> now = All(*again);
  ASSERT_EQ(now.size(), old.Records.size() + 1);
  EXPECT_EQ(now.front().Holder.Name, holder.Name);
  EXPECT_EQ(now.front().Holder.Note, holder.Note);
  const RegisterResult<RegisterHolder> out = again->IssuedHolder(NumberOf(900).Block, "");
  ASSERT_TRUE(out) << out.Error;
  EXPECT_EQ(out.Value->PersonnelNo, "0042");
}

std::string OldRegisterName(const ::testing::TestParamInfo<std::tuple<std::string, int>>& info) {
  return std::get<0>(info.param) + "_schema" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Stores, OldSchema,
                         ::testing::Combine(::testing::Values("sqlite", "postgres"),
                                            ::testing::Values(1, 2, 3, 4)),
                         OldRegisterName);

}  // namespace
}  // namespace tarvik::test
