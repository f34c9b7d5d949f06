// The register filters and orders its records itself, and hands them on a page or one at a
// time: what a filter finds is what the listings show (any case, Cyrillic too), every order a
// column gives is the same read whole or in pages, and what a job's end or a later reading of
// the card changes is found by its new words.
#include <cstdint>
#include <utility>

#include "JournalFixture.h"

namespace tarvik::test {
namespace {

struct Fixture {
  const char* Uid;
  const char* Job;
  std::optional<int64_t> Code;  // none: a job that writes no number
  RegisterHolder Holder;
  RecordResult Result;
  const char* Message;
};

// Newest last. Holders in both cases and with "ё", a message with the characters SQL's LIKE
// would take for wildcards, a record with neither number nor holder.
const Fixture Records[] = {
    {"0A0B0C0D", "create", 1, {"Иванов Иван", "Склад", "0042", ""}, RecordResult::Done, ""},
    {"11223344",
     "create",
     2,
     {"ЁЛКИН Пётр", "ОХРАНА", "0043", "ночная смена"},
     RecordResult::Failed,
     "Ошибка записи"},
    {"55667788", "d-card", std::nullopt, {}, RecordResult::Done, "100%_готово"},
    {"99AABBCC", "create", 3, {"иванова анна", "склад", "", ""}, RecordResult::Incomplete, ""},
    {"DEADBEEF",
     "delete",
     1,
     {"Иванов Иван", "Склад", "0042", ""},
     RecordResult::Unconfirmed,
     "Карта убрана со считывателя"},
};

RegisterNumber NumberOf(int64_t code) {
  char block[40];
  std::snprintf(block, sizeof block, "0C%06llX000000000000000000000000",
                static_cast<unsigned long long>(code));
  return RegisterNumber{12, code, "00.00", "012/0000" + std::to_string(code), block};
}

void Fill(CardRegister& reg) {
  for (const Fixture& f : Records) {
    RegisterCard before;
    before.Kind = "Чистая карта";
    RegisterBegin begin{f.Job, f.Uid, before,
                        f.Code ? std::optional<RegisterNumber>(NumberOf(*f.Code)) : std::nullopt};
    begin.Holder = f.Holder;
    RegisterResult<RegisterStarted> r = reg.Begin(begin);
    ASSERT_TRUE(r) << r.Error;
    if (f.Result != RecordResult::Incomplete) {
      RegisterCard after;
      after.Kind = "Рабочая карта";
      ASSERT_EQ(reg.Complete(r.Value->Id, f.Result, f.Message, after), "");
    }
  }
}

std::vector<std::string> Uids(CardRegister& reg, const RegisterQuery& query) {
  std::vector<std::string> uids;
  const std::string error = reg.ForEach(query, [&uids](RegisterRecord& r) {
    uids.push_back(r.Uid);
    return true;
  });
  EXPECT_EQ(error, "");
  return uids;
}

// A register that can only list what it was given: the interface orders and pages it.
class Plain final : public CardRegister {
 public:
  explicit Plain(std::vector<RegisterRecord> all) : all_(std::move(all)) {}
  RegisterResult<std::vector<RegisterRecord>> List(const RegisterFilter&) override {
    return {all_, {}};
  }
  std::string Where() const override { return "plain"; }
  RegisterResult<RegisterStarted> Begin(const RegisterBegin&) override { return {}; }
  RegisterResult<RegisterStarted> BeginNextCode(RegisterBegin, const RegisterSeries&,
                                                const NumberMaker&) override {
    return {};
  }
  RegisterResult<int64_t> NextCode(const RegisterSeries&, const NumberMaker&) override {
    return {};
  }
  std::string Complete(int64_t, RecordResult, std::string_view, const RegisterCard&) override {
    return {};
  }
  RegisterResult<int> Settle(const RegisterSighting&) override { return {}; }
  RegisterResult<std::optional<RegisterIssue>> FindIssued(std::string_view) override { return {}; }
  RegisterResult<RegisterHolder> IssuedHolder(std::string_view, std::string_view) override {
    return {};
  }
  RegisterResult<std::optional<RegisterHolderCard>> FindHolderCard(const RegisterHolder&) override {
    return {};
  }

 private:
  std::vector<RegisterRecord> all_;
};

using RegisterQueries = RegisterBackendTest;

TEST_P(RegisterQueries, TheFilterFindsInAnyCaseWhatTheListingsShow) {
  auto reg = Open();
  Fill(*reg);
  const RegisterResult<std::vector<RegisterRecord>> all = reg->List({});
  ASSERT_TRUE(all) << all.Error;
  const int64_t middle = (*all.Value)[2].Id;  // the third begun
  struct Case {
    const char* Text;
    bool Holder;                    // RegisterFilter::Holder, not Text
    std::vector<std::string> Uids;  // newest first
  };
  const Case cases[] = {
      {"ИВАНОВ", false, {"DEADBEEF", "99AABBCC", "0A0B0C0D"}},
      {"ёлкин", false, {"11223344"}},
      {"Ночная", false, {"11223344"}},
      {"ошибка записи", false, {"11223344"}},
      {"не завершено", false, {"99AABBCC"}},
      {"не подтверждено", false, {"DEADBEEF"}},
      {"ok", false, {"0A0B0C0D"}},
      {"%_", false, {"55667788"}},
      {"%", false, {"55667788"}},
      {"_", false, {"55667788"}},
      {"0a0b", false, {"0A0B0C0D"}},
      {"012/00001", false, {"DEADBEEF", "0A0B0C0D"}},
      {"12 3", false, {"99AABBCC"}},  // facility and code, as the listings put them
      {"d-card", false, {"55667788"}},
      {"чистая карта", false, {"DEADBEEF", "99AABBCC", "55667788", "11223344", "0A0B0C0D"}},
      {"склад", true, {"DEADBEEF", "99AABBCC", "0A0B0C0D"}},
      {"0043", true, {"11223344"}},
      {"ночная", true, {}},  // the note is no part of the holder filter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    RegisterQuery query;
    (c.Holder ? query.Filter.Holder : query.Filter.Text) = c.Text;
    EXPECT_EQ(Uids(*reg, query), c.Uids);
    const RegisterResult<int64_t> count = reg->Count(query.Filter);
    ASSERT_TRUE(count) << count.Error;
    EXPECT_EQ(*count.Value, static_cast<int64_t>(c.Uids.size()));
    // Counted in parts, by the order the records were begun in, it comes to the same.
    int64_t parts = 0;
    for (const auto& [after, upTo] :
         {std::pair<int64_t, int64_t>{0, middle}, {middle, INT64_MAX}}) {
      RegisterFilter part = query.Filter;
      part.AfterId = after;
      part.UpToId = upTo;
      const RegisterResult<int64_t> n = reg->Count(part);
      ASSERT_TRUE(n) << n.Error;
      parts += *n.Value;
    }
    EXPECT_EQ(parts, *count.Value);
  }
}

// Every column's order, both ways, is the same read in pages of two as read whole, and the
// same as a register ordering the whole list itself would give.
TEST_P(RegisterQueries, EveryOrderReadsTheSameInPages) {
  auto reg = Open();
  Fill(*reg);
  const RegisterResult<std::vector<RegisterRecord>> all = reg->List({});
  ASSERT_TRUE(all) << all.Error;
  Plain plain(*all.Value);
  RegisterFilter lastTwo;
  lastTwo.AfterId = (*all.Value)[2].Id;
  lastTwo.UpToId = (*all.Value)[0].Id;
  EXPECT_EQ(*plain.Count(lastTwo).Value, 2);
  for (int column = 0; column <= static_cast<int>(RegisterColumn::Result); ++column) {
    for (const bool ascending : {true, false}) {
      SCOPED_TRACE(std::to_string(column) + (ascending ? " ascending" : " descending"));
      RegisterQuery whole;
      whole.Order = {static_cast<RegisterColumn>(column), ascending};
      const std::vector<std::string> expected = Uids(*reg, whole);
      EXPECT_EQ(expected, Uids(plain, whole));
      std::vector<std::string> paged;
      for (RegisterQuery page = whole; page.Offset < 6; page.Offset += 2) {
        page.Limit = 2;
        for (const std::string& uid : Uids(*reg, page)) paged.push_back(uid);
      }
      EXPECT_EQ(paged, expected);
    }
  }
  RegisterQuery byHolder;
  byHolder.Order = {RegisterColumn::Holder, true};
  EXPECT_EQ(Uids(*reg, byHolder),
            (std::vector<std::string>{"55667788", "11223344", "0A0B0C0D", "DEADBEEF", "99AABBCC"}));
  RegisterQuery byResult;
  byResult.Order = {RegisterColumn::Result, false};
  EXPECT_EQ(Uids(*reg, byResult).front(), "DEADBEEF");  // unconfirmed, the highest code
}

// A job's end and a later reading of the card change what a record says: the filter finds
// it by the new words, not the old.
TEST_P(RegisterQueries, TheFilterFollowsACompleteAndASettle) {
  auto reg = Open();
  RegisterCard clean;
  clean.Kind = "Чистая карта";
  RegisterBegin begin{register_job::Create, "CAFE0001", clean, NumberOf(7)};
  RegisterResult<RegisterStarted> r = reg->Begin(begin);
  ASSERT_TRUE(r) << r.Error;
  auto found = [&](const char* text) {
    RegisterQuery query;
    query.Filter.Text = text;
    return Uids(*reg, query).size();
  };
  EXPECT_EQ(found("НЕ ЗАВЕРШЕНО"), 1u);
  RegisterCard after;
  after.Kind = "Рабочая карта";
  ASSERT_EQ(reg->Complete(r.Value->Id, RecordResult::Unconfirmed, "", after), "");
  EXPECT_EQ(found("не завершено"), 0u);
  EXPECT_EQ(found("НЕ ПОДТВЕРЖДЕНО"), 1u);
  EXPECT_EQ(found("рабочая"), 1u);
  // The card read later bears the number: the create is settled as done.
  begin.Before.WorkSector = 1;
  r = reg->Begin(RegisterBegin{register_job::Create, "CAFE0002", begin.Before, NumberOf(8)});
  ASSERT_TRUE(r) << r.Error;
  ASSERT_EQ(reg->Complete(r.Value->Id, RecordResult::Unconfirmed, "", after), "");
  const RegisterResult<int> settled =
      reg->Settle(RegisterSighting{"CAFE0002", 1, NumberOf(8).Block});
  ASSERT_TRUE(settled) << settled.Error;
  ASSERT_EQ(*settled.Value, 1);
  RegisterQuery query;
  query.Filter.Text = "ПОДТВЕРЖДЕНО ПРОВЕРКОЙ";
  EXPECT_EQ(Uids(*reg, query), std::vector<std::string>{"CAFE0002"});
  EXPECT_EQ(found("не подтверждено"), 1u);  // CAFE0001, whose card was not read
}

// A register of the schema before the folded texts were kept: brought up to date on opening,
// its records are found by the filter as before.
TEST_P(RegisterQueries, ARegisterOfThePreviousSchemaIsFoundAfterItsUpdate) {
  {
    auto reg = Open();
    Fill(*reg);
  }
  ASSERT_EQ(RunSql(where_, {"DROP INDEX card_records_number", "DROP INDEX card_records_uid",
                            "DROP INDEX card_records_time",
                            "ALTER TABLE card_records DROP COLUMN search_text",
                            "ALTER TABLE card_records DROP COLUMN holder_search",
                            "UPDATE register_meta SET value = '5' WHERE name = 'schema_version'"}),
            "");
  auto reg = Open();
  RegisterQuery query;
  query.Filter.Text = "ИВАНОВ";
  EXPECT_EQ(Uids(*reg, query), (std::vector<std::string>{"DEADBEEF", "99AABBCC", "0A0B0C0D"}));
  query.Filter = {};
  query.Filter.Holder = "ЁЛКИН";
  EXPECT_EQ(Uids(*reg, query), std::vector<std::string>{"11223344"});
}

INSTANTIATE_TEST_SUITE_P(Stores, RegisterQueries, ::testing::Values("sqlite", "postgres"),
                         BackendName);

}  // namespace
}  // namespace tarvik::test
